#include "frontends/sdl/monitor_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace cardioid {

void PrintTo(const PixelBox& b, std::ostream* os) {
  *os << b.width << " x " << b.height << " at " << b.x << ", " << b.y;
}

namespace {

TEST(FitMonitor, LargestWholeMultipleCentredElseLargestFourByThree) {
  struct Case {
    int width, height;
    PixelBox expected;
  };
  for (const Case& c : {
           Case{640, 480, {0, 0, 640, 480}},
           Case{1280, 960, {0, 0, 1280, 960}},
           Case{1279, 960, {319, 240, 640, 480}},
           Case{1400, 1100, {60, 70, 1280, 960}},
           Case{1920, 1080, {320, 60, 1280, 960}},
           Case{3840, 2160, {640, 120, 2560, 1920}},
           Case{2000, 481, {680, 0, 640, 480}},
           Case{500, 300, {50, 0, 400, 300}},
           Case{300, 600, {0, 187, 300, 225}},
       }) {
    EXPECT_EQ(FitMonitor(c.width, c.height), c.expected) << c.width << " x " << c.height;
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

uint32_t At(const Picture& p, int x, int y) {
  const uint8_t* c = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

std::vector<uint32_t> Stretch(const Picture& p, int width, int height) {
  std::vector<uint32_t> out(static_cast<std::size_t>(width) * height);
  StretchedPicture(p.width, p.height, width, height)
      .Draw(p, {0, 0, width, height}, out.data(), width);
  return out;
}

// The centre of each PC pixel keeps its colour exactly, so a screenshot can
// be sampled back to the PC's picture: from twice the monitor size for the
// text screen, at every size for the 200-row frame.
TEST(StretchedPicture, CentreOfEveryPixelKeepsItsColour) {
  struct Case {
    int source_height, width, height;
  };
  for (const Case& c : {Case{200, 640, 480}, Case{200, 1280, 960}, Case{200, 1920, 1440},
                        Case{200, 2560, 1920}, Case{400, 1280, 960}, Case{400, 1920, 1440},
                        Case{400, 2560, 1920}, Case{400, 3200, 2400}}) {
    const Picture p = Noise(c.source_height, 7);
    const std::vector<uint32_t> out = Stretch(p, c.width, c.height);
    int wrong = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const int dx = (2 * x + 1) * c.width / (2 * p.width);
        const int dy = (2 * y + 1) * c.height / (2 * p.height);
        wrong += out[static_cast<std::size_t>(dy) * c.width + dx] != At(p, x, y);
      }
    }
    EXPECT_EQ(wrong, 0) << c.source_height << " rows to " << c.width << " x " << c.height;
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
           Case{400, 1280, 960, {8, 160, 8, 16}},    // one text cell
           Case{400, 1920, 1440, {0, 0, 8, 16}},     // the top left cell
           Case{400, 1280, 960, {632, 384, 8, 16}},  // the bottom right cell
           Case{400, 640, 480, {312, 200, 16, 16}},  // blurred sizes too
           Case{200, 1280, 960, {100, 0, 3, 200}},   // a few new columns
           Case{200, 1280, 960, {0, 199, 640, 1}},   // the bottom row
           Case{200, 400, 300, {639, 17, 1, 1}},     // a small window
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
