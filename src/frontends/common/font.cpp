#include "frontends/common/font.h"

#include <zlib.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/program_exit.h"

namespace cardioid {

namespace {

constexpr const char* kFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

std::optional<Font> LoadPsf1(const char* path) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  uint8_t header[4];
  Font font{};
  const bool ok = gzread(file, header, 4) == 4 && header[0] == 0x36 && header[1] == 0x04 &&
                  header[3] == kGlyphHeight &&
                  gzread(file, font.data(), sizeof font) == static_cast<int>(sizeof font);
  gzclose(file);
  if (!ok) return std::nullopt;
  return font;
}

}  // namespace

const Font& ConsoleFont() {
  static const Font font = [] {
    auto loaded = LoadPsf1(kFontPath);
    if (!loaded) {
      throw ProgramExit{1, std::string("cardioid: cannot read the console font '") + kFontPath +
                               "' (install Debian's console-data package)"};
    }
    return *loaded;
  }();
  return font;
}

}  // namespace cardioid
