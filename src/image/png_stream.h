#pragma once

#include <png.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace cardioid {

// A tEXt chunk: its keyword and text.
struct PngText {
  std::string keyword;
  std::string text;
  bool operator==(const PngText&) const = default;
};

// Calls step, returning false instead when libpng jumps out of it on an
// error. Nothing in the caller's frame or step's may need destroying, so
// that the jump may pass them.
template <class Step>
bool CallPng(png_structp png, Step& step) {
  if (setjmp(png_jmpbuf(png))) return false;
  step();
  return true;
}

// The pixels of a PNG: PC colours (16 colours of the PC palette, four bits
// a pixel), 24-bit colours, or 48-bit colours (16 bits each of red, green
// and blue).
enum class PngPixels { PcColors, Rgb, Rgb16 };

// The bytes of a pixel in a row that PngStream takes.
std::size_t BytesPerPixel(PngPixels pixels);

// Writes a picture as a PNG row by row, so that no more than a row of it is
// ever held, the tEXt chunks before the image data. The bytes go to `sink` as libpng
// makes them; what the sink throws passes out of the call that wrote them.
class PngStream {
 public:
  using Sink = std::function<void(const uint8_t* data, std::size_t size)>;

  // `name` is the output's name in the message of a libpng error.
  PngStream(int width, int height, const std::vector<PngText>& texts, Sink sink, std::string name,
            PngPixels pixels = PngPixels::PcColors);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // The next row, `width` pixels: a colour 0 to 15 each, three bytes (red,
  // green, blue) each, or three 16-bit numbers each, most significant byte
  // first.
  void WriteRow(std::span<const uint8_t> colors);
  // After the last row.
  void Finish();

 private:
  static void Collect(png_structp png, png_bytep data, png_size_t size);
  static void Fail(png_structp png, png_const_charp message);
  // Runs the libpng calls of `step`; a libpng error in them is a file error.
  template <class Step>
  void Guarded(Step step);
  // Hands what libpng made so far to the sink.
  void Drain();

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::vector<uint8_t> pending_;
  std::string error_;
  Sink sink_;
  std::string name_;
};

}  // namespace cardioid
