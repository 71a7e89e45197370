/*
 * Runs the Display command in whole sessions and checks the pixels it puts on the screen. A
 * session generates a picture or is given a small one written by hand, shows it with "d", and
 * saves the screen as a PNG. Colors turns that image into PC colour numbers and Counts decodes the
 * picture file into screen order, so the two can be compared pixel by pixel. Files stay in the
 * session's directory between runs, so one run can prepare the picture for the next.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "support/session.h"

namespace cardioid {
namespace {

using testing::Image;
using testing::PcRgb;
using testing::Screen;
using testing::Session;

// Names the work file and answers the region question that follows for a new name.
const std::string kFullView = "wtest{Enter}-0.5,0,2.5{Enter}";

// The PC colour number of each pixel.
std::vector<int> Colors(const Image& image) {
  // The map is the inverse of PcRgb. A pixel outside the sixteen colours makes at() throw, so it
  // cannot pass unnoticed.
  std::map<uint32_t, int> number;
  for (int c = 0; c < 16; ++c) number[PcRgb(c)] = c;
  std::vector<int> colors;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) colors.push_back(number.at(image.At(x, y)));
  }
  return colors;
}

// The escape count of each pixel of a picture file, in screen order.
std::vector<int> Counts(const std::string& file) {
  // Pixels that no run covers keep -1. The modular test then expects colour 15 - (-1) = 16 there,
  // which matches nothing, so a gap in the file fails it.
  std::vector<int> counts(640 * 200, -1);
  int i = 0;
  for (std::size_t r = 0; r + 1 < file.size(); r += 2) {
    for (int n = 0; n < static_cast<uint8_t>(file[r]); ++n, ++i) {
      // Runs go down the columns, while the result is stored by rows: pixel 201 of the file is row
      // 1 of column 1, at index 641. The runs may add up to at most 128,000 pixels.
      counts[(i % 200) * 640 + i / 200] = static_cast<uint8_t>(file[r + 1]);
    }
  }
  return counts;
}

TEST(Display, ShowsWhatGenerateShowedAndOtherColoursAfterTheMethodCommand) {
  Session session;
  const auto result =
      session.Run(kFullView + "g{png generate.png}xd{png display.png}xmmd{png modular.png}x");
  ASSERT_EQ(result.status, 0) << result.err;
  const Image generated = session.LoadPng("generate.png");
  ASSERT_EQ(generated.width, 640);
  ASSERT_EQ(generated.height, 200);
  EXPECT_TRUE(session.LoadPng("display.png") == generated);

  // Modular with the map 0 to 15: count n shows colour 15 - n mod 16.
  const std::vector<int> counts = Counts(session.ReadFile("test.pic"));
  const std::vector<int> modular = Colors(session.LoadPng("modular.png"));
  for (std::size_t i = 0; i < counts.size(); ++i) {
    ASSERT_EQ(modular[i], 15 - counts[i] % 16) << "pixel " << i;
  }
  EXPECT_FALSE(session.LoadPng("modular.png") == generated);
}

TEST(Display, CgaShowsTheLowestBitEgaAndLeadingEdgeAllSixteen) {
  Session session;
  // The picture is generated once, on the adapter set at start, and only displayed again after
  // "oe" and "oc", so the three images come from the same counts.
  const auto result =
      session.Run(kFullView + "g{png le.png}{screen le.json}x" +
                  "oed{png ega.png}{screen ega.json}x" + "ocd{png cga.png}{screen cga.json}x");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.LoadScreen("le.json").mode, 16);
  EXPECT_EQ(session.LoadScreen("ega.json").mode, 14);
  EXPECT_EQ(session.LoadScreen("cga.json").mode, 6);

  const std::vector<int> le = Colors(session.LoadPng("le.png"));
  EXPECT_EQ(Colors(session.LoadPng("ega.png")), le);
  // With all sixteen colours present, the CGA check below meets both outcomes for real: 11 is odd
  // and turns white, 14 is even and turns black.
  EXPECT_EQ(std::set<int>(le.begin(), le.end()).size(), 16u);
  const std::vector<int> cga = Colors(session.LoadPng("cga.png"));
  for (std::size_t i = 0; i < le.size(); ++i) {
    ASSERT_EQ(cga[i], le[i] % 2 ? 15 : 0) << "pixel " << i;
  }
}

TEST(Display, AShortPictureLeavesTheRestBlackAndWaits) {
  Session session;
  session.WriteFile("test.par", " 0 \r\n 0 \r\n 1 \r\n");
  session.WriteFile("test.pic", std::string("\xC8\x01\xC8\x02", 4));  // 200 x 1, 200 x 2
  const auto result = session.Run("dtest{Enter}{png p.png}{screen s.json}");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<int> colors = Colors(session.LoadPng("p.png"));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(colors[y * 640 + x], x < 2 ? 15 : 0) << x << "," << y;  // counts 1, 2: white
    }
  }
  EXPECT_EQ(session.LoadScreen("s.json").mode, 16);
}

TEST(Display, AKeyStopsTheDrawingAndReachesTheMenu) {
  Session session;
  // This run leaves the parameter and picture files behind, so the next one gets no region
  // question after "wtest".
  ASSERT_EQ(session.Run(kFullView + "g{busy 40}x").status, 0);
  // The "q" stops Display part-way and then quits: nothing after it runs.
  const auto result = session.Run("wtest{Enter}d{busy 5}q{screen never.json}");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(session.Exists("never.json"));
}

// The region is new and nothing has been generated, so there is no test.pic. Equal dumps before
// and after "d" show that no message and no change of screen mode remains.
TEST(Display, WithoutAPictureFileItReturnsSilently) {
  Session session;
  const auto result = session.Run("wtest{Enter}5,5,1{Enter}{screen a.json}d{screen b.json}");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.ReadFile("a.json"), session.ReadFile("b.json"));
}

}  // namespace
}  // namespace cardioid
