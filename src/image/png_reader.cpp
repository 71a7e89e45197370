#include "image/png_reader.h"

#include <cerrno>

#include "platform/palette.h"

namespace cardioid {

PngReader::PngReader(const std::string& name, Reading reading) : name_(name), file_(name) {
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngReader::Fail, &PngReader::Warn);
  info_ = png_ ? png_create_info_struct(png_) : nullptr;
  if (info_ == nullptr) {
    png_destroy_read_struct(&png_, &info_, nullptr);
    FatalFileError("read", name_, ENOMEM);
  }
  // A file that is refused throws out of this constructor, past the
  // destructor.
  try {
    ReadHead(reading);
  } catch (...) {
    png_destroy_read_struct(&png_, &info_, nullptr);
    throw;
  }
}

PngReader::~PngReader() {
  png_destroy_read_struct(&png_, &info_, nullptr);
}

void PngReader::ReadHead(Reading reading) {
  auto step = [this] {
    png_set_read_fn(png_, this, &PngReader::Supply);
    // No limit of libpng's own on the size: the verbs that read a PNG say
    // themselves what size they take, and why not.
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_read_info(png_, info_);
  };
  const bool whole = CallPng(png_, step);
  if (file_error_) throw *file_error_;
  if (!whole && reading == Reading::Image) FatalFileError("read", name_, error_);
  // Stopped within the signature, it is no PNG at all; past it, the chunks
  // read so far are what the file says.
  if (!whole && (png_get_io_state(png_) & PNG_IO_MASK_LOC) == PNG_IO_SIGNATURE) {
    FatalFileError("read", name_, "not a PNG image");
  }
  TakeHead(whole);
  if (reading == Reading::Image) png_set_packing(png_);  // four bits in, one byte a pixel out
}

// What libpng read before the image data, or before it stopped.
void PngReader::TakeHead(bool whole) {
  width_ = static_cast<int>(png_get_image_width(png_, info_));
  height_ = static_cast<int>(png_get_image_height(png_, info_));
  png_textp text = nullptr;
  const int count = png_get_text(png_, info_, &text, nullptr);
  for (int i = 0; i < count; ++i) {
    texts_.push_back({text[i].key, std::string(text[i].text, text[i].text_length)});
  }
  if (!whole) return;
  png_colorp palette = nullptr;
  int colors = 0;
  const bool paletted = png_get_color_type(png_, info_) == PNG_COLOR_TYPE_PALETTE &&
                        png_get_bit_depth(png_, info_) == 4 &&
                        png_get_interlace_type(png_, info_) == PNG_INTERLACE_NONE &&
                        png_get_PLTE(png_, info_, &palette, &colors) != 0;
  bool pc_colors = paletted && colors == static_cast<int>(kPcPalette.size());
  for (int i = 0; pc_colors && i < colors; ++i) {
    const Rgb& pc = kPcPalette[i];
    pc_colors = palette[i].red == pc.r && palette[i].green == pc.g && palette[i].blue == pc.b;
  }
  const bool rgb = png_get_color_type(png_, info_) == PNG_COLOR_TYPE_RGB &&
                   png_get_interlace_type(png_, info_) == PNG_INTERLACE_NONE;
  const int depth = png_get_bit_depth(png_, info_);
  if (pc_colors) pixels_ = PngPixels::PcColors;
  if (rgb && depth == 8) pixels_ = PngPixels::Rgb;
  if (rgb && depth == 16) pixels_ = PngPixels::Rgb16;
}

std::optional<std::string> PngReader::Text(std::string_view keyword) const {
  png_textp text = nullptr;
  const int count = png_get_text(png_, info_, &text, nullptr);
  for (int i = 0; i < count; ++i) {
    if (text[i].compression == PNG_TEXT_COMPRESSION_NONE && keyword == text[i].key) {
      return std::string(text[i].text, text[i].text_length);
    }
  }
  return std::nullopt;
}

void PngReader::ReadRow(std::span<uint8_t> colors) {
  Guarded([&] { png_read_row(png_, colors.data(), nullptr); });
}

void PngReader::Finish() {
  Guarded([&] { png_read_end(png_, nullptr); });
  file_.Close();
}

template <class Step>
void PngReader::Guarded(Step step) {
  if (CallPng(png_, step)) return;
  if (file_error_) throw *file_error_;
  FatalFileError("read", name_, error_);
}

void PngReader::Supply(png_structp png, png_bytep data, png_size_t size) {
  auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
  // A file error is kept, and passed on once libpng is left behind.
  bool ended = false;
  try {
    for (png_size_t i = 0; i < size && !ended; ++i) {
      ended = self->file_.AtEnd();
      if (!ended) data[i] = self->file_.Next();
    }
  } catch (const ProgramExit& error) {
    self->file_error_ = error;
  }
  if (self->file_error_) png_error(png, "read error");
  if (ended) png_error(png, "it ends within the image");
}

void PngReader::Fail(png_structp png, png_const_charp message) {
  static_cast<PngReader*>(png_get_error_ptr(png))->error_ = message;
  png_longjmp(png, 1);
}

// What libpng passes over (a damaged text chunk, say) is not reported: a
// fault that matters is the one line of a refusal.
void PngReader::Warn(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace cardioid
