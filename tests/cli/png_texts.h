/*
 * Gives tests the text chunks of a PNG as a map, after libpng has read the whole picture; a file
 * that cannot be opened or decoded ends in an exception.
 */
#pragma once

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace cardioid::testing {

// The tEXt chunks of a PNG file, read by libpng, keyword to text.
inline std::map<std::string, std::string> PngTexts(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::map<std::string, std::string> texts;
  // libpng reports an error by jumping back to this point, so the structs and the file are
  // released here before the throw.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("cannot read PNG " + path.string());
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_textp text = nullptr;
  const int count = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < count; ++i) {
    if (text[i].compression != PNG_TEXT_COMPRESSION_NONE) throw std::runtime_error("not tEXt");
    // The text is copied because libpng frees its own on destroy. A repeated keyword keeps its
    // last text.
    texts[text[i].key] = std::string(text[i].text, text[i].text_length);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return texts;
}

}  // namespace cardioid::testing
