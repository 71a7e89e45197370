// Console fonts read from PSF files, and the font a session is given.
#include "frontends/common/font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "frontends/common/cp437.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::Session;

// Glyph g of a test font: 16 rows that no other glyph has.
std::array<uint8_t, kGlyphHeight> Glyph(int g) {
  std::array<uint8_t, kGlyphHeight> rows{};
  for (int r = 0; r < kGlyphHeight; ++r) rows[r] = static_cast<uint8_t>(g * 7 + r * (g >> 8 | 1));
  rows[0] = static_cast<uint8_t>(g);
  rows[1] = static_cast<uint8_t>(g >> 8);
  return rows;
}

void AppendLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

void AppendGlyphs(std::string& out, int count) {
  for (int g = 0; g < count; ++g) {
    for (const uint8_t row : Glyph(g)) out += static_cast<char>(row);
  }
}

// In the tables below glyph g is drawn for CP437 character (g + 7) % 256,
// listed with a combining sequence that must be left alone.
constexpr int kShift = 7;

std::string Psf1(bool table) {
  std::string out = "\x36\x04";
  out += static_cast<char>(table ? 3 : 1);  // 512 glyphs, and a table
  out += static_cast<char>(kGlyphHeight);
  AppendGlyphs(out, 512);
  if (!table) return out;
  const auto add16 = [&out](uint32_t c) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  };
  for (int g = 0; g < 512; ++g) {
    if (g < 256) add16(Cp437ToUnicode(static_cast<uint8_t>((g + kShift) % 256)));
    add16(0xFFFE);
    add16(0x0041);  // "A" with a combining acute: a sequence, not "A"
    add16(0x0301);
    add16(0xFFFF);
  }
  return out;
}

std::string Psf2(bool table, int width = 8, int height = 16) {
  std::string out = "\x72\xB5\x4A\x86";
  AppendLe32(out, 0);
  AppendLe32(out, 32);
  AppendLe32(out, table ? 1 : 0);
  AppendLe32(out, 300);
  AppendLe32(out, static_cast<uint32_t>(height * ((width + 7) / 8)));
  AppendLe32(out, static_cast<uint32_t>(height));
  AppendLe32(out, static_cast<uint32_t>(width));
  if (width != 8 || height != 16) return out + std::string(300 * height * 2, '\0');
  AppendGlyphs(out, 300);
  if (!table) return out;
  for (int g = 0; g < 300; ++g) {
    if (g < 256) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>((g + kShift) % 256)));
    out +=
        "\xFE"
        "A\xCC\x81\xFF";
  }
  return out;
}

void WriteGzip(const std::string& path, const std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "wb");
  gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(file);
}

TEST(PsfFont, EveryFormGivesEachCp437CharacterItsGlyph) {
  struct Case {
    const char* name;
    std::string bytes;
    bool gzip;
    int shift;  // the CP437 character of glyph g is (g + shift) % 256
  };
  Session session;
  for (const Case& c :
       {Case{"psf1.psf", Psf1(false), false, 0}, Case{"psf1.psfu.gz", Psf1(true), true, kShift},
        Case{"psf2.psf.gz", Psf2(false), true, 0}, Case{"psf2.psfu", Psf2(true), false, kShift}}) {
    SCOPED_TRACE(c.name);
    const std::string path = session.Path(c.name).string();
    if (c.gzip) {
      WriteGzip(path, c.bytes);
    } else {
      session.WriteFile(c.name, c.bytes);
    }
    const auto font = ReadPsfFont(path);
    ASSERT_TRUE(std::holds_alternative<Font>(font)) << std::get<std::string>(font);
    int wrong = 0;
    for (int ch = 0; ch < 256; ++ch) {
      // CP437 0 and 32 are both a blank: the table gives the first of them.
      const int expected = (ch == 0 && c.shift != 0 ? 32 : ch) - c.shift;
      wrong += std::get<Font>(font)[ch] != Glyph((expected + 256) % 256);
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PsfFont, AFileThatIsNoUsableFontSaysWhy) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  Session session;
  for (const Case& c : {
           Case{"text.psf", "not a font at all", "it is not a PSF font"},
           Case{"wide.psf", Psf2(false, 9, 16), "its glyphs are 9 x 16 pixels, not 8 x 16"},
           Case{"short.psf", Psf1(false).substr(0, 1000), "it ends within its glyphs"},
           Case{"short2.psf", Psf2(false).substr(0, 1000), "it ends within its glyphs"},
       }) {
    session.WriteFile(c.name, c.bytes);
    const auto font = ReadPsfFont(session.Path(c.name).string());
    ASSERT_TRUE(std::holds_alternative<std::string>(font)) << c.name;
    EXPECT_EQ(std::get<std::string>(font), c.why) << c.name;
  }
  const auto missing = ReadPsfFont(session.Path("none.psf").string());
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");
}

// With --font the text screen of {png} is drawn in the font given: here one
// whose every glyph is solid, so every pixel is its cell's foreground.
TEST(PsfFont, ASessionDrawsInTheFontGiven) {
  Session session;
  std::string solid = "\x36\x04";
  solid += '\0';
  solid += static_cast<char>(kGlyphHeight);
  solid += std::string(256 * kGlyphHeight, '\xFF');
  session.WriteFile("solid.psf", solid);
  ASSERT_EQ(session.Run("{png menu.png}{screen menu.json}", {"--font=solid.psf"}).status, 0);
  const auto png = session.LoadPng("menu.png");
  const auto screen = session.LoadScreen("menu.json");
  int wrong = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      wrong += png.At(x, y) != testing::PcRgb(screen.Fg(y / 16 + 1, x / 8 + 1));
    }
  }
  EXPECT_EQ(wrong, 0);

  const auto bad = session.Run("q", {"--font", "none.psf"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "cardioid: cannot use the font 'none.psf': No such file or directory\n");
}

}  // namespace
}  // namespace cardioid
