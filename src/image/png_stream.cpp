/*
 * Encodes a picture through libpng and hands the bytes to a sink: the header on construction, then
 * the rows from the top, then the ending in Finish. Output calls run through Guarded, since
 * CallPng sets the point that Fail jumps back to. Collect gathers the bytes in pending_, and Drain
 * passes them on once libpng has returned, so that an exception from the sink does not cross
 * libpng's C frames.
 */
#include "image/png_stream.h"

#include <cerrno>

#include "platform/palette.h"
#include "platform/program_exit.h"

namespace cardioid {

PngStream::PngStream(int width, int height, const std::vector<PngText>& texts, Sink sink,
                     std::string name, PngPixels pixels)
    : sink_(std::move(sink)), name_(std::move(name)) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngStream::Fail, nullptr);
  info_ = png_ ? png_create_info_struct(png_) : nullptr;
  if (info_ == nullptr) {
    png_destroy_write_struct(&png_, &info_);
    FatalFileError("write", name_, ENOMEM);
  }
  // Both vectors are built outside the guarded step, because a libpng error jumps out of it
  // without running destructors.
  std::vector<png_color> palette;
  for (const Rgb& c : kPcPalette) palette.push_back({c.r, c.g, c.b});
  std::vector<png_text> chunks;
  for (const PngText& t : texts) {
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(t.keyword.c_str());
    chunk.text = const_cast<char*>(t.text.c_str());
    chunk.text_length = t.text.size();
    chunks.push_back(chunk);
  }
  // The header goes to the sink at once, and a sink that cannot take it
  // throws out of this constructor, past the destructor.
  try {
    Guarded([&] {
      // The empty flush function is needed: given a null one, libpng uses its own, which treats
      // the I/O pointer, here this object, as a FILE.
      png_set_write_fn(png_, this, &PngStream::Collect, [](png_structp) {});
      const bool rgb = pixels != PngPixels::PcColors;
      const int depth = pixels == PngPixels::Rgb16 ? 16 : rgb ? 8 : 4;
      png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                   depth, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      if (!rgb) png_set_PLTE(png_, info_, palette.data(), static_cast<int>(palette.size()));
      png_set_text(png_, info_, chunks.data(), static_cast<int>(chunks.size()));
      // Filters do not help an image of palette indices; leaving them out is
      // faster. Gradients of 24-bit colour keep libpng's choice.
      if (!rgb) png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
      png_write_info(png_, info_);
      if (!rgb) png_set_packing(png_);  // one byte a pixel in, four bits out
    });
  } catch (...) {
    png_destroy_write_struct(&png_, &info_);
    throw;
  }
}

// PcColors counts a whole byte although the file holds four bits, since libpng does the packing.
std::size_t BytesPerPixel(PngPixels pixels) {
  switch (pixels) {
    case PngPixels::Rgb:
      return 3;
    case PngPixels::Rgb16:
      return 6;
    case PngPixels::PcColors:
      break;
  }
  return 1;
}

PngStream::~PngStream() {
  png_destroy_write_struct(&png_, &info_);
}

// libpng gets only a pointer and reads width times BytesPerPixel bytes from it, so the row must be
// that long: 1920 bytes for 640 pixels of Rgb.
void PngStream::WriteRow(std::span<const uint8_t> colors) {
  Guarded([&] { png_write_row(png_, colors.data()); });
}

void PngStream::Finish() {
  Guarded([&] { png_write_end(png_, nullptr); });
}

template <class Step>
void PngStream::Guarded(Step step) {
  if (!CallPng(png_, step)) FatalFileError("write", name_, error_);
  Drain();
}

void PngStream::Drain() {
  if (pending_.empty()) return;
  sink_(pending_.data(), pending_.size());
  pending_.clear();
}

void PngStream::Collect(png_structp png, png_bytep data, png_size_t size) {
  auto* self = static_cast<PngStream*>(png_get_io_ptr(png));
  self->pending_.insert(self->pending_.end(), data, data + size);
}

void PngStream::Fail(png_structp png, png_const_charp message) {
  // The message is copied before the jump, as its buffer may lie in a frame that the jump
  // discards. An error function must not return to libpng.
  static_cast<PngStream*>(png_get_error_ptr(png))->error_ = message;
  png_longjmp(png, 1);
}

}  // namespace cardioid
