#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace cardioid::testing {

// The PNG file at `path` read whole by libpng, its read and info structs
// handed to `take`, whose result it returns.
template <class Take>
auto ReadPng(const std::filesystem::path& path, Take take) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("cannot read PNG " + path.string());
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  auto taken = take(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return taken;
}

// The tEXt chunks of a PNG file, read by libpng, keyword to text.
inline std::map<std::string, std::string> PngTexts(const std::filesystem::path& path) {
  return ReadPng(path, [](png_structp png, png_infop info) {
    std::map<std::string, std::string> texts;
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i) {
      if (text[i].compression != PNG_TEXT_COMPRESSION_NONE) throw std::runtime_error("not tEXt");
      texts[text[i].key] = std::string(text[i].text, text[i].text_length);
    }
    return texts;
  });
}

// A PNG chunk of `type` holding `data`, with its length and CRC.
inline std::string PngChunk(const std::string& type, const std::string& data) {
  const auto big_endian = [](uint32_t v) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(v >> shift);
    return bytes;
  };
  const std::string typed = type + data;
  const auto crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  return big_endian(static_cast<uint32_t>(data.size())) + typed + big_endian(crc);
}

// The IHDR chunk's place: its 13 bytes of data follow the 8-byte signature
// and the 8-byte head.
inline constexpr std::size_t kIhdrData = 8 + 8;
inline constexpr std::size_t kAfterIhdr = kIhdrData + 13 + 4;

// A PNG with one more tEXt chunk, as a newer render may write, right after
// IHDR: the first of its keyword.
inline std::string WithText(const std::string& png, const std::string& keyword,
                            const std::string& text) {
  return png.substr(0, kAfterIhdr) + PngChunk("tEXt", keyword + '\0' + text) +
         png.substr(kAfterIhdr);
}

// A PNG whose IHDR says it is `width` pixels wide.
inline std::string WithWidth(const std::string& png, uint32_t width) {
  std::string data = png.substr(kIhdrData, 13);
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>(width >> (24 - 8 * i));
  return png.substr(0, kIhdrData - 8) + PngChunk("IHDR", data) + png.substr(kAfterIhdr);
}

// A PNG whose tEXt chunk `keyword` has a wrong CRC, so that a reader passes
// it over.
inline std::string WithBadCrc(std::string png, const std::string& keyword) {
  const std::size_t type = png.find("tEXt" + keyword + '\0');
  uint32_t length = 0;
  for (std::size_t i = type - 4; i < type; ++i) length = length << 8 | static_cast<uint8_t>(png[i]);
  png[type + 4 + length] ^= 1;
  return png;
}

}  // namespace cardioid::testing
