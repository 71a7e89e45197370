#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/png_stream.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"

namespace cardioid {

// Reads a PNG file row by row, so that no more than a row of it is ever
// held. Any error of the file or of its data is a file error naming it.
class PngReader {
 public:
  // Opens the file and reads what comes before the image data.
  explicit PngReader(const std::string& name);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Whether it is an image of the PC's 16 colours as PngStream writes
  // them: four bits a pixel, indices into the PC palette.
  bool InPcColors() const { return pc_colors_; }
  // Its text chunks before the image data, in the order they come.
  const std::vector<PngText>& Texts() const { return texts_; }

  // The next row, one colour index a pixel, Width() of them; only when
  // InPcColors.
  void ReadRow(std::span<uint8_t> colors);
  // After the last row: reads the rest of the file, which must be whole.
  void Finish();

 private:
  static void Supply(png_structp png, png_bytep data, png_size_t size);
  static void Fail(png_structp png, png_const_charp message);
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
  bool pc_colors_ = false;
  std::vector<PngText> texts_;
};

}  // namespace cardioid
