#include "frontends/sdl/monitor_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace cardioid {

void PrintTo(const PixelBox& b, std::ostream* os) {
  *os << b.width << " x " << b.height << " at " << b.x << ", " << b.y;
}

namespace {

TEST(FitMonitor, LargestFourByThreeCentredOrWholeMultiplesOnRequest) {
  struct Case {
    int width, height;
    bool integer;
    PixelBox expected;
  };
  for (const Case& c : {
           Case{640, 480, false, {0, 0, 640, 480}},
           Case{1270, 1000, false, {0, 23, 1270, 953}},
           Case{1366, 768, false, {171, 0, 1024, 768}},
           Case{1920, 1080, false, {240, 0, 1440, 1080}},
           Case{1279, 960, false, {0, 0, 1279, 959}},
           Case{500, 300, false, {50, 0, 400, 300}},
           Case{300, 600, false, {0, 187, 300, 225}},
           Case{1270, 1000, true, {315, 260, 640, 480}},
           Case{1400, 1100, true, {60, 70, 1280, 960}},
           Case{3840, 2160, true, {640, 120, 2560, 1920}},
           Case{500, 300, true, {50, 0, 400, 300}},
       }) {
    EXPECT_EQ(FitMonitor(c.width, c.height, c.integer), c.expected)
        << c.width << " x " << c.height << (c.integer ? " integer" : "");
  }
}

// A picture of pseudo-random PC colours, so every pixel differs from most of
// its neighbours.
Picture Noise(int height, uint32_t seed) {
  Picture p{640, height, std::vector<uint8_t>(640 * height * 3)};
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    seed = seed * 1103515245 + 12345;
    const int colour = (seed >> 16) % 16;
    p.rgb[i] = colour & 4 ? 0xAA : 0;
    p.rgb[i + 1] = colour & 2 ? 0xAA : 0;
    p.rgb[i + 2] = colour & 1 ? 0xAA : colour & 8 ? 0x55 : 0;
  }
  return p;
}

std::vector<uint32_t> Stretch(const Picture& p, int width, int height) {
  std::vector<uint32_t> out(static_cast<std::size_t>(width) * height);
  StretchedPicture(p.width, p.height, width, height)
      .Draw(p, {0, 0, width, height}, out.data(), width);
  return out;
}

// A picture whose every pixel tells where it is: its colour is
// column * 512 + row.
Picture Positions(int height) {
  Picture p{640, height, std::vector<uint8_t>(640 * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t v = static_cast<uint32_t>(x) << 9 | static_cast<uint32_t>(y);
      uint8_t* c = &p.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
      c[0] = static_cast<uint8_t>(v >> 16);
      c[1] = static_cast<uint8_t>(v >> 8);
      c[2] = static_cast<uint8_t>(v);
    }
  }
  return p;
}

// The picture pixel of each result pixel along one axis, read back from a
// stretched Positions picture; true when each result line is one picture
// line, all of them in order, each taking `dest / source` result lines
// rounded down or up.
bool SpreadEvenly(const std::vector<int>& lines, int source) {
  const int dest = static_cast<int>(lines.size());
  std::vector<int> count(source, 0);
  for (int d = 0; d < dest; ++d) {
    if (lines[d] < 0 || lines[d] >= source || (d > 0 && lines[d] < lines[d - 1])) return false;
    ++count[lines[d]];
  }
  for (const int n : count) {
    if (n < dest / source || n > (dest + source - 1) / source) return false;
  }
  return true;
}

// Nearest neighbour: every pixel of the result is a pixel of the picture,
// and the screen lines of each picture line are spread as evenly as whole
// pixels allow (2.4 lines for each of 200 rows on 480).
TEST(StretchedPicture, EveryPixelIsAPicturePixelAndLinesAreSpreadEvenly) {
  struct Case {
    int source_height, width, height;
  };
  for (const Case& c :
       {Case{200, 640, 480}, Case{200, 1270, 953}, Case{400, 1270, 953}, Case{200, 1920, 1440},
        Case{400, 1024, 768}, Case{200, 400, 300}, Case{400, 320, 240}}) {
    const Picture p = Positions(c.source_height);
    const std::vector<uint32_t> out = Stretch(p, c.width, c.height);
    std::vector<int> columns(c.width, -1);
    std::vector<int> rows(c.height, -1);
    bool consistent = true;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t v = out[static_cast<std::size_t>(y) * c.width + x];
        const int column = static_cast<int>(v >> 9);
        const int row = static_cast<int>(v & 511);
        if (columns[x] < 0) columns[x] = column;
        if (rows[y] < 0) rows[y] = row;
        consistent = consistent && columns[x] == column && rows[y] == row;
      }
    }
    EXPECT_TRUE(consistent);
    EXPECT_TRUE(SpreadEvenly(columns, 640)) << c.width << " x " << c.height;
    EXPECT_TRUE(SpreadEvenly(rows, c.source_height)) << c.width << " x " << c.height;
  }
}

// Redrawing only what a change reaches gives the same result as redrawing
// everything: what partial window updates rely on.
TEST(StretchedPicture, RedrawingTheReachOfAChangeEqualsRedrawingAll) {
  struct Case {
    int source_height, width, height;
    PixelBox changed;
  };
  for (const Case& c : {
           Case{400, 1280, 960, {8, 160, 8, 16}},     // one text cell
           Case{400, 1920, 1440, {0, 0, 8, 16}},      // the top left cell
           Case{400, 1280, 960, {632, 384, 8, 16}},   // the bottom right cell
           Case{400, 1270, 953, {312, 200, 16, 16}},  // no whole multiple
           Case{200, 1280, 960, {100, 0, 3, 200}},    // a few new columns
           Case{200, 1280, 960, {0, 199, 640, 1}},    // the bottom row
           Case{200, 400, 300, {639, 17, 1, 1}},      // a small window
       }) {
    const Picture before = Noise(c.source_height, 1);
    Picture after = before;
    const Picture other = Noise(c.source_height, 2);
    for (int y = c.changed.y; y < c.changed.y + c.changed.height; ++y) {
      for (int x = c.changed.x; x < c.changed.x + c.changed.width; ++x) {
        for (int k = 0; k < 3; ++k) {
          const std::size_t i = (static_cast<std::size_t>(y) * 640 + x) * 3 + k;
          after.rgb[i] = other.rgb[i] ^ 0xFF;
        }
      }
    }
    const StretchedPicture stretched(640, c.source_height, c.width, c.height);
    std::vector<uint32_t> out = Stretch(before, c.width, c.height);
    const PixelBox part = stretched.Reach(c.changed);
    stretched.Draw(after, part, &out[static_cast<std::size_t>(part.y) * c.width + part.x], c.width);
    EXPECT_EQ(out, Stretch(after, c.width, c.height))
        << c.width << " x " << c.height << " change at " << c.changed.x << ", " << c.changed.y;
  }
}

}  // namespace
}  // namespace cardioid
