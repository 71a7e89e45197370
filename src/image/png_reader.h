#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/png_stream.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"

namespace cardioid {

// Reads a PNG file: the chunks before its image data, then, where wanted,
// the image row by row, so that no more than a row of it is ever held.
class PngReader {
 public:
  enum class Reading {
    // The chunks before the image data, as far as they go: a file that
    // breaks off or goes wrong among them gives what came before. Only a
    // file that is not a PNG is refused, "not a PNG image".
    Chunks,
    // The image as well: any fault of the file or of its data is a file
    // error naming it.
    Image,
  };

  // Opens the file and reads what comes before the image data.
  PngReader(const std::string& name, Reading reading);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // The size, 0 x 0 when its header was not read.
  int Width() const { return width_; }
  int Height() const { return height_; }
  // What its pixels are, where they are as PngStream writes them: PC
  // colours (four bits a pixel, indices into the PC palette), 24-bit or
  // 48-bit colours; empty for any other image.
  std::optional<PngPixels> Pixels() const { return pixels_; }
  // Its text chunks before the image data, in the order they come.
  const std::vector<PngText>& Texts() const { return texts_; }
  // The text of its first tEXt chunk of `keyword`; empty where there is none.
  std::optional<std::string> Text(std::string_view keyword) const;

  // Reading::Image only. The next row, Width() pixels: one colour index each,
  // or BytesPerPixel bytes each for 24-bit and 48-bit colours (most
  // significant byte first); only when Pixels() is not empty.
  void ReadRow(std::span<uint8_t> colors);
  // After the last row: reads the rest of the file, which must be whole.
  void Finish();

 private:
  void ReadHead(Reading reading);
  void TakeHead(bool whole);
  static void Supply(png_structp png, png_bytep data, png_size_t size);
  static void Fail(png_structp png, png_const_charp message);
  static void Warn(png_structp png, png_const_charp message);
  template <class Step>
  void Guarded(Step step);

  std::string name_;
  InputFile file_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::string error_;
  std::optional<ProgramExit> file_error_;  // from reading the file itself
  int width_ = 0;
  int height_ = 0;
  std::optional<PngPixels> pixels_;
  std::vector<PngText> texts_;
};

}  // namespace cardioid
