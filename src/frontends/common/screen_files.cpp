/*
 * Saves the PC's screen to files, as JSON text or as a PNG image. Both writers build their content
 * from the Pc, open the file through CreateFile and finish through CloseFile, so a failure at
 * either end becomes a fatal file error naming the path. The JSON holds three grids of the same
 * shape, made by Rows with a different cell writer for each.
 */
#include "frontends/common/screen_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "frontends/common/cp437.h"
#include "frontends/common/render.h"
#include "platform/program_exit.h"

namespace cardioid {

namespace {

constexpr char kHex[] = "0123456789abcdef";

template <typename CellText>
std::string Rows(const TextScreen& text, CellText cell_text) {
  std::string out = "[";
  for (int row = 1; row <= kTextRows; ++row) {
    // The comma goes before each row but the first, as JSON allows none after the last.
    out += row == 1 ? "\n    \"" : ",\n    \"";
    for (int col = 1; col <= kTextCols; ++col) cell_text(out, text.At(row, col));
    out += '"';
  }
  return out + "]";
}

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

FilePtr CreateFile(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) FatalFileError("create", path, errno);
  return file;
}

void CloseFile(FilePtr file, const std::string& path) {
  // The result of fwrite is not looked at where it is called: ferror remembers a write that failed
  // earlier, and fclose reports one that fails as the buffer is flushed. release() gives up
  // ownership, so the deleter cannot close the file a second time.
  if (std::ferror(file.get()) || std::fclose(file.release()) != 0) {
    FatalFileError("write", path, errno ? errno : EIO);
  }
}

}  // namespace

std::string ScreenJson(const Pc& pc) {
  const TextScreen& text = pc.text;
  std::string out = "{\"mode\": " + std::to_string(pc.video.Mode()) + ", \"cursor\": [" +
                    std::to_string(text.Row()) + ", " + std::to_string(text.Col()) +
                    "], \"fg\": " + std::to_string(text.Fg()) +
                    ", \"bg\": " + std::to_string(text.Bg()) +
                    ", \"beeps\": " + std::to_string(pc.Beeps()) + ",\n  \"text\": ";
  out += Rows(text, [](std::string& s, const Cell& c) {
    // These two would end or change the JSON string, so a backslash goes before them.
    if (c.ch == '"' || c.ch == '\\') s += '\\';
    AppendUtf8(s, Cp437ToUnicode(c.ch));
  });
  // One hex digit a cell, colour 14 as e; kHex has digits for 0 to 15 only.
  out += ",\n  \"fgs\": " + Rows(text, [](std::string& s, const Cell& c) { s += kHex[c.fg]; });
  out += ",\n  \"bgs\": " + Rows(text, [](std::string& s, const Cell& c) { s += kHex[c.bg]; });
  return out + "}\n";
}

void WriteScreenJson(const Pc& pc, const std::string& path) {
  FilePtr file = CreateFile(path);
  const std::string json = ScreenJson(pc);
  std::fwrite(json.data(), 1, json.size(), file.get());
  CloseFile(std::move(file), path);
}

void WriteScreenPng(const Pc& pc, const std::string& path) {
  const Picture picture = RenderScreen(pc);
  FilePtr file = CreateFile(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero. The null
  // test comes first because png_jmpbuf needs a valid png. The structures have no owner to free
  // them, so they are destroyed before the fatal error leaves the function.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    FatalFileError("write", path, EIO);
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, &picture.rgb[static_cast<std::size_t>(y) * picture.width * 3]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  CloseFile(std::move(file), path);
}

}  // namespace cardioid
