/*
 * Finds a console font on disk, decodes it and keeps it for drawing. A path goes through
 * ReadBytes, which unpacks it into memory, then ParsePsf, which checks the header and has
 * Cp437Font copy the glyphs into CP437 order. Reasons for failure travel back as strings:
 * LoadFontFile turns one into a program exit, while FindFont collects them and tries the next
 * path. The result sits in the one slot behind ChosenFont, so a font loaded by LoadFontFile before
 * the first ConsoleFont call spares the search.
 */
#include "frontends/common/font.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "frontends/common/cp437.h"
#include "platform/program_exit.h"

namespace cardioid {

namespace {

// Where the console fonts are: console-data and console-setup (Debian,
// Ubuntu), kbd (Arch; Fedora under /usr/lib).
constexpr const char* kFontDirs[] = {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts",
                                     "/usr/lib/kbd/consolefonts"};
// The order is the order of preference within one directory, since FindFont takes the first file
// that parses.
constexpr const char* kFontNames[] = {"default8x16.psfu.gz", "default8x16.psfu",
                                      "default8x16.psf.gz", "default8x16.psf"};
// For a system that has none of those: console-setup's VGA font, then GNU
// Unifont's (psf-unifont, whose package asks nothing on install).
constexpr const char* kLastFonts[] = {"/usr/share/consolefonts/Uni2-VGA16.psf.gz",
                                      "/usr/share/consolefonts/Unifont-APL8x16.psf.gz"};

// Far more than any console font: a file larger than this is none.
constexpr std::size_t kMaxFontBytes = 8 << 20;

// Builds the value from the highest byte down, so the bytes 10 00 00 00 (hex) give 16 on a host of
// either byte order. The caller must make sure that four bytes exist at `at`.
uint32_t Le32(std::string_view bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The file's bytes, through gzip when it is compressed; empty with `why`
// set when it cannot be read.
std::optional<std::string> ReadBytes(const std::string& path, std::string& why) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  int n = 0;
  // The size is tested before each read, so bytes can pass the limit by one buffer at most.
  // Passing it is how the check below recognizes a file that is too large, without unpacking all
  // of it.
  while (bytes.size() <= kMaxFontBytes && (n = gzread(file, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  int code = 0;
  // The message belongs to the open gzFile, so it is copied into why before gzclose. For Z_ERRNO
  // the cause is in errno, which must also be read before the close can change it.
  if (n < 0) why = gzerror(file, &code);
  if (code == Z_ERRNO) why = std::strerror(errno);
  gzclose(file);
  if (n >= 0 && bytes.size() > kMaxFontBytes) why = "it is too large for a font";
  if (!why.empty()) return std::nullopt;
  return bytes;
}

// The Unicode characters of each glyph, from a PSF Unicode table.
using UnicodeTable = std::map<char32_t, int>;  // character: its first glyph

// PSF1's table: for each glyph 16-bit characters ended by 0xFFFF; after
// 0xFFFE come sequences of combining characters, which we do not use.
UnicodeTable Psf1Table(std::string_view table, int glyphs) {
  // The loops step two bytes at a time and need both to be there, so a table cut short yields the
  // characters read so far instead of an error.
  UnicodeTable characters;
  std::size_t at = 0;
  for (int glyph = 0; glyph < glyphs && at + 1 < table.size(); ++glyph) {
    bool sequences = false;
    for (; at + 1 < table.size(); at += 2) {
      const char32_t c = static_cast<uint8_t>(table[at]) | static_cast<uint8_t>(table[at + 1]) << 8;
      if (c == 0xFFFF) break;
      if (c == 0xFFFE) sequences = true;
      // emplace leaves an existing entry alone, so a character listed under two glyphs keeps the
      // first.
      if (!sequences) characters.emplace(c, glyph);
    }
    // Steps over the 0xFFFF that ended this glyph's list, so the next glyph starts at its own
    // first character.
    at += 2;
  }
  return characters;
}

// PSF2's table: UTF-8, each glyph's entry ended by 0xFF; 0xFE starts the
// sequences.
UnicodeTable Psf2Table(std::string_view table, int glyphs) {
  UnicodeTable characters;
  std::size_t at = 0;
  for (int glyph = 0; glyph < glyphs && at < table.size(); ++glyph) {
    // The bytes 0xFF and 0xFE never occur in UTF-8, so a plain byte search cannot hit the middle
    // of a character. A search that finds nothing gives npos, which min cuts back to the end of
    // the table or of the entry.
    const std::size_t end = std::min(table.find('\xFF', at), table.size());
    const std::size_t sequences = std::min(table.find('\xFE', at), end);
    const std::string_view singles = table.substr(at, sequences - at);
    for (std::size_t pos = 0; pos < singles.size();) {
      const auto c = NextUtf8(singles, pos);
      // Bad UTF-8 loses only the rest of this glyph's characters; the next entry is found from
      // end, not from pos.
      if (!c) break;
      characters.emplace(*c, glyph);
    }
    at = end + 1;
  }
  return characters;
}

// Copies one glyph for each of the 256 characters, through the table if there is one and by
// position if not. The font starts zeroed, so a character skipped here stays blank.
Font Cp437Font(std::string_view glyphs, int count, const UnicodeTable& table) {
  Font font{};
  for (int ch = 0; ch < 256; ++ch) {
    int glyph = ch;
    if (!table.empty()) {
      const auto found = table.find(Cp437ToUnicode(static_cast<uint8_t>(ch)));
      if (found == table.end()) continue;
      glyph = found->second;
    }
    // Guards the copy below: a PSF2 font may hold fewer than 256 glyphs, and without a table the
    // character code itself is the index.
    if (glyph >= count) continue;
    std::memcpy(font[ch].data(), glyphs.data() + static_cast<std::size_t>(glyph) * kGlyphHeight,
                kGlyphHeight);
  }
  return font;
}

// Tells the two formats apart by their leading bytes and checks each size before the bytes it
// covers are read. The views it passes on point into `bytes`, while the returned Font holds its
// own copy.
std::variant<Font, std::string> ParsePsf(std::string_view bytes) {
  constexpr std::string_view kPsf1 = "\x36\x04";
  constexpr std::string_view kPsf2 = "\x72\xB5\x4A\x86";
  constexpr uint8_t kPsf1Has512 = 1;
  constexpr uint8_t kPsf1HasTable = 2;
  constexpr uint32_t kPsf2HasTable = 1;
  const auto not_8x16 = [](uint32_t width, uint32_t height) {
    return "its glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, not 8 x 16";
  };
  if (bytes.starts_with(kPsf1) && bytes.size() >= 4) {
    const auto mode = static_cast<uint8_t>(bytes[2]);
    const auto height = static_cast<uint8_t>(bytes[3]);
    // A PSF1 header gives no width, because its glyphs are always 8 pixels wide.
    if (height != kGlyphHeight) return not_8x16(8, height);
    const int count = mode & kPsf1Has512 ? 512 : 256;
    const std::size_t size = static_cast<std::size_t>(count) * kGlyphHeight;
    // With 256 glyphs of 16 bytes after the 4-byte header, the file needs at least 4100 bytes.
    if (bytes.size() < 4 + size) return std::string("it ends within its glyphs");
    const std::string_view glyphs = bytes.substr(4, size);
    return Cp437Font(
        glyphs, count,
        mode & kPsf1HasTable ? Psf1Table(bytes.substr(4 + size), count) : UnicodeTable{});
  }
  if (bytes.starts_with(kPsf2) && bytes.size() >= 32) {
    const uint32_t header = Le32(bytes, 8);
    const uint32_t flags = Le32(bytes, 12);
    const uint32_t count = Le32(bytes, 16);
    const uint32_t glyph_bytes = Le32(bytes, 20);
    const uint32_t height = Le32(bytes, 24);
    const uint32_t width = Le32(bytes, 28);
    if (width != kGlyphWidth || height != kGlyphHeight || glyph_bytes != kGlyphHeight) {
      return not_8x16(width, height);
    }
    // The order of the tests matters: header must be known to lie within the file before it is
    // subtracted, or the unsigned difference would wrap. Dividing the space left, rather than
    // multiplying count, keeps a huge count from overflowing, and it bounds count for the cast to
    // int below.
    if (header < 32 || header > bytes.size() || count > (bytes.size() - header) / kGlyphHeight) {
      return std::string("it ends within its glyphs");
    }
    const std::size_t size = static_cast<std::size_t>(count) * kGlyphHeight;
    const std::string_view glyphs = bytes.substr(header, size);
    const int glyph_count = static_cast<int>(count);
    return Cp437Font(glyphs, glyph_count,
                     flags & kPsf2HasTable ? Psf2Table(bytes.substr(header + size), glyph_count)
                                           : UnicodeTable{});
  }
  return std::string("it is not a PSF font");
}

// The font LoadFontFile read, or the one found at first use.
std::optional<Font>& ChosenFont() {
  static std::optional<Font> font;
  return font;
}

// Tries every name in one directory before moving to the next, then the last resorts, and returns
// the first font that parses.
Font FindFont() {
  std::string tried;
  // Files that are there but cannot be used are named in the message.
  const auto attempt = [&tried](const std::string& path) -> std::optional<Font> {
    // A missing file is passed over in silence, as most of these paths are expected to be absent
    // on a given system.
    if (access(path.c_str(), F_OK) != 0) return std::nullopt;
    auto font = ReadPsfFont(path);
    if (auto* found = std::get_if<Font>(&font)) return *found;
    tried += "\n  " + path + ": " + std::get<std::string>(font);
    return std::nullopt;
  };
  for (const char* dir : kFontDirs) {
    for (const char* name : kFontNames) {
      if (auto font = attempt(std::string(dir) + "/" + name)) return *font;
    }
  }
  for (const char* path : kLastFonts) {
    if (auto font = attempt(path)) return *font;
  }
  const auto listed = [](const auto& paths) {
    std::string list;
    for (const char* path : paths) list += std::string(list.empty() ? "" : ", ") + path;
    return list;
  };
  throw ProgramExit{1, "cardioid: no 8 x 16 console font found: looked for " + listed(kFontNames) +
                           " in " + listed(kFontDirs) + ", and for " + listed(kLastFonts) + tried +
                           "\nInstall psf-unifont or console-data (Debian, Ubuntu) or kbd (Fedora, "
                           "Arch), or name an 8 x 16 PSF font with --font FILE."};
}

}  // namespace

std::variant<Font, std::string> ReadPsfFont(const std::string& path) {
  std::string why;
  const auto bytes = ReadBytes(path, why);
  if (!bytes) return why;
  return ParsePsf(*bytes);
}

void LoadFontFile(const std::string& path) {
  auto font = ReadPsfFont(path);
  if (const auto* why = std::get_if<std::string>(&font)) {
    throw ProgramExit{1, "cardioid: cannot use the font '" + Printable(path) + "': " + *why};
  }
  ChosenFont() = std::get<Font>(font);
}

const Font& ConsoleFont() {
  std::optional<Font>& font = ChosenFont();
  // The search runs only while the slot is empty; later calls return the same object.
  if (!font) font = FindFont();
  return *font;
}

}  // namespace cardioid
