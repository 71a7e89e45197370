// Palettes: the stops of a palette file and of a GIMP gradient, each refused
// with its line and reason when malformed, the colour at any place, and the
// text a PNG holds read back to the same stops.
#include "image/palette.h"

#include <gtest/gtest.h>

#include <string>

namespace cardioid {
namespace {

std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

TEST(Palette, StopsBlendBetweenThemAndHoldTheirEndsBeyond) {
  const PaletteRead read = ParsePalette("\n0.25 #000000\r\n  0.75\t#ff8040  \n\n0.75 #0000ff\n");
  ASSERT_TRUE(read.palette) << read.line << ": " << read.reason;
  EXPECT_EQ(Hex(read.palette->At(0)), "#000000");
  EXPECT_EQ(Hex(read.palette->At(0.5)), "#804020");
  EXPECT_EQ(Hex(read.palette->At(0.7499)), "#ff8040");
  // Two stops at one place: a step to the later one.
  EXPECT_EQ(Hex(read.palette->At(0.75)), "#0000ff");
  EXPECT_EQ(Hex(read.palette->At(1)), "#0000ff");
}

TEST(Palette, AMalformedFileIsRefusedWithItsLineAndReason) {
  struct Case {
    std::string text;
    int line;
    std::string reason;
  };
  const Case cases[] = {
      {"0 #000000\n1.5 #ffffff\n", 2, "the position '1.5' is not a number from 0 to 1"},
      {"0 #000000\nnan #ffffff\n", 2, "the position 'nan' is not a number from 0 to 1"},
      {"0.5 #000000\n0.25 #ffffff\n", 2, "the position '0.25' is before the one above"},
      {"0 #000000\n1 ffffff\n", 2, "the colour 'ffffff' is not #rrggbb"},
      {"0 #000000\n1 #fffffg\n", 2, "the colour '#fffffg' is not #rrggbb"},
      {"0 #000000\n\n1 #ffffff red\n", 3, "it is not a position and a colour #rrggbb"},
      {"0 #000000\n", 0, "a palette needs two stops at least"},
      {"", 0, "a palette needs two stops at least"},
      {std::string(kMaxPaletteBytes + 1, '\n'), 0, "a palette file holds at most 1048576 bytes"},
      {"GIMP Gradient\nName: x\n", 0, "the gradient ends before its number of segments"},
      {"GIMP Gradient\n0\n", 2, "the number of segments is not a whole number from 1 to 256"},
      {"GIMP Gradient\nName: x\n2\n0 0.25 0.5 0 0 0 1 1 1 1 1 0 0\n", 0,
       "the gradient ends after 1 of its 2 segments"},
      {"GIMP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0\n", 3, "a segment is 13 or 15 numbers, not 12"},
      {"GIMP Gradient\n1\n0 0.5 1 0 0 2 1 1 1 1 1 0 0\n", 3, "the number '2' is not from 0 to 1"},
      {"GIMP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 6 0\n", 3, "the blend '6' is not 0 to 5"},
      {"GIMP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 3\n", 3,
       "the colour space '3' is not 0, 1 or 2"},
      {"GIMP Gradient\n1\n0 0.7 0.5 0 0 0 1 1 1 1 1 0 0\n", 3,
       "its left, middle and right are not in order"},
      {"GIMP Gradient\n2\n0 0.2 0.4 0 0 0 1 1 1 1 1 0 0\n0.5 0.7 1 0 0 0 1 1 1 1 1 0 0\n", 4,
       "the segment does not start where the one before ends"},
      {"GIMP Gradient\n1\n0 0.2 0.9 0 0 0 1 1 1 1 1 0 0\n", 0, "the segments do not end at 1"},
      {"GIMP Gradient\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n0 0.5 1 0 0 0 1 1 1 1 1 0 0\n", 4,
       "it follows the gradient's last segment"},
  };
  for (const Case& c : cases) {
    const PaletteRead read = ParsePalette(c.text);
    EXPECT_FALSE(read.palette) << c.text;
    EXPECT_EQ(read.line, c.line) << c.text;
    EXPECT_EQ(read.reason, c.reason) << c.text;
  }
}

TEST(Palette, AGimpGradientsSegmentsBlendAsGimpBlendsThem) {
  // A linear RGB segment with its middle off centre, a step, and a hue turn
  // from red to blue, counterclockwise through green (15 numbers: the two
  // colour kinds GIMP may add).
  const PaletteRead read = ParsePalette(
      "GIMP Gradient\nName: Test\n3\n"
      "0.000000 0.100000 0.500000 0 0 0 1 1 1 1 1 0 0\n"
      "0.500000 0.600000 0.700000 1 0 0 1 0 0 1 1 5 0\n"
      "0.700000 0.850000 1.000000 1 0 0 1 0 0 1 1 0 1 0 0\n");
  ASSERT_TRUE(read.palette) << read.line << ": " << read.reason;
  const Palette& p = *read.palette;
  EXPECT_EQ(Hex(p.At(0.1)), "#808080");  // the middle is half way
  EXPECT_EQ(Hex(p.At(0.05)), "#404040");
  EXPECT_EQ(Hex(p.At(0.3)), "#c0c0c0");
  EXPECT_EQ(Hex(p.At(0.59)), "#ff0000");  // before the step's middle
  EXPECT_EQ(Hex(p.At(0.6)), "#0000ff");
  EXPECT_EQ(Hex(p.At(0.85)), "#00ff00");  // half a turn from red to blue
  EXPECT_EQ(Hex(p.At(1)), "#0000ff");
}

TEST(Palette, ItsTextReadsBackToTheSameStops) {
  for (const char* name : {"ultra", "fire", "ice", "grey", "spectrum"}) {
    const std::optional<Palette> palette = BuiltInPalette(name);
    ASSERT_TRUE(palette) << name;
    const PaletteRead read = ParsePalette(PaletteText(*palette));
    ASSERT_TRUE(read.palette) << name << ": " << read.reason;
    EXPECT_EQ(*read.palette, *palette) << name;
    EXPECT_NE(std::string(kBuiltInPalettes).find(name), std::string::npos) << name;
  }
  const Palette sampled =
      *ParsePalette("GIMP Gradient\n1\n0 0.3 1 0.1 0.2 0.3 1 0.9 0.8 0.7 1 1 2\n").palette;
  EXPECT_EQ(sampled.Stops().size(), 17u);
  EXPECT_EQ(*ParsePalette(PaletteText(sampled)).palette, sampled);
  EXPECT_FALSE(BuiltInPalette("help"));
}

}  // namespace
}  // namespace cardioid
