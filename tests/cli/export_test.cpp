// cardioid export: a picture file as Display shows it, at any size, with its
// region; import brings the region back.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "cli/png_texts.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

const std::string kFullView = "wtest{Enter}-0.5,0,2.5{Enter}";
constexpr std::array<int, 17> kThresholds = {255, 253, 245, 215, 190, 160, 130, 100, 85,
                                             65,  40,  15,  8,   6,   4,   3,   1};
using Map = std::array<int, 16>;
constexpr Map kNormal = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr Map kChanged = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::string MapArgument(const Map& map) {
  std::string text;
  for (const int c : map) {
    if (!text.empty()) text += ',';
    text += std::to_string(c);
  }
  return text;
}

// The colour of an escape count, worked out from the description of the two
// methods and the screens: cutoff colours the band of counts from threshold
// j + 1 up to below threshold j with slot j and leaves 0 and 255 black;
// modular colours count n with slot 15 - n mod 16; CGA shows odd colours
// white and even ones black.
int ExpectedColor(int count, const std::string& method, const std::string& adapter,
                  const Map& map) {
  int color = 0;
  if (method == "modular") {
    color = map[15 - count % 16];
  } else {
    for (int j = 0; j < 16; ++j) {
      if (count >= kThresholds[j + 1] && count < kThresholds[j]) color = map[j];
    }
  }
  if (adapter == "cga") return color % 2 ? 15 : 0;
  return color;
}

// The counts of a 640 x 200 picture file, [x][y], -1 where it has none.
std::vector<std::array<int, 200>> Counts(const std::string& file) {
  std::vector<std::array<int, 200>> counts(640);
  for (auto& column : counts) column.fill(-1);
  long pixel = 0;
  for (std::size_t r = 0; r + 1 < file.size(); r += 2) {
    for (int n = 0; n < static_cast<uint8_t>(file[r]); ++n, ++pixel) {
      if (pixel < 640 * 200) counts[pixel / 200][pixel % 200] = static_cast<uint8_t>(file[r + 1]);
    }
  }
  return counts;
}

// Every pixel of the export at its size shows the PC pixel under its centre.
void ExpectExport(const Image& image, const std::vector<std::array<int, 200>>& counts,
                  const std::string& method, const std::string& adapter, const Map& map) {
  for (int y = 0; y < image.height; ++y) {
    const int pc_y = static_cast<int>((y + 0.5) * 200 / image.height);
    for (int x = 0; x < image.width; ++x) {
      const int pc_x = static_cast<int>((x + 0.5) * 640 / image.width);
      const int count = counts[pc_x][pc_y];
      const int color = count < 0 ? 0 : ExpectedColor(count, method, adapter, map);
      ASSERT_EQ(image.At(x, y), PcRgb(color)) << "pixel " << x << ", " << y << " (PC " << pc_x
                                              << ", " << pc_y << ", count " << count << ")";
    }
  }
}

TEST(Export, At640x200ItIsWhatDisplayShowsOnEveryAdapterMethodAndMap) {
  Session session;
  struct Look {
    std::string adapter, method, map;  // the export's options
    std::string keys;                  // the same set in the program before Display
  };
  const std::vector<Look> looks = {
      {"le", "cutoff", "normal", "olmc"},
      {"ega", "cutoff", "normal", "oemc"},
      {"cga", "cutoff", "normal", "ocmc"},
      {"le", "modular", "normal", "olmm"},
      {"ega", "modular", "normal", "oemm"},
      {"cga", "modular", "normal", "ocmm"},
      {"le", "cutoff", "rainbow", "olmcc{F10}{Enter}"},
      {"cga", "modular", "rainbow", "ocmmc{F10}{Enter}"},
      // Cutoff leaves counts 0 and 255 as the last lookup had them, and a
      // fresh program has them black: modular with this map would change that.
      {"le", "cutoff", MapArgument(kChanged), "olmcc{F9}{Up}{Enter}"},
      {"ega", "modular", MapArgument(kChanged), "oemmc{F9}{Up}{Enter}"},
  };
  std::string script = kFullView + "gx";
  for (std::size_t i = 0; i < looks.size(); ++i) {
    script += looks[i].keys + "d{png display" + std::to_string(i) + ".png}x";
  }
  ASSERT_EQ(session.Run(script + "q").status, 0);

  for (std::size_t i = 0; i < looks.size(); ++i) {
    const Look& look = looks[i];
    SCOPED_TRACE(look.adapter + " " + look.method + " " + look.map);
    const Result result =
        session.RunArgs({"export", "test", "--size", "640x200", "--adapter", look.adapter,
                         "--method", look.method, "--map", look.map, "-o", "export.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(session.LoadPng("export.png") ==
                session.LoadPng("display" + std::to_string(i) + ".png"));
  }
}

TEST(Export, EveryPixelIsTheColourOfItsCountInBlocksOfAnySize) {
  Session session;
  ASSERT_EQ(session.Run(kFullView + "gxq").status, 0);
  const auto counts = Counts(session.ReadFile("test.pic"));
  for (const char* size : {"640x200", "1280x960", "1000x700"}) {
    for (const char* adapter : {"le", "ega", "cga"}) {
      for (const char* method : {"cutoff", "modular"}) {
        SCOPED_TRACE(std::string(size) + " " + adapter + " " + method);
        const Result result =
            session.RunArgs({"export", "TEST", "--size", size, "--adapter", adapter, "--method",
                             method, "--map", MapArgument(kChanged), "-o", "blocks.png"});
        ASSERT_EQ(result.status, 0) << result.err;
        const Image image = session.LoadPng("blocks.png");
        EXPECT_EQ(std::to_string(image.width) + "x" + std::to_string(image.height), size);
        ExpectExport(image, counts, method, adapter, kChanged);
      }
    }
  }
  // The default: 640 x 480, the Leading Edge's cutoff colours in the normal map.
  ASSERT_EQ(session.RunArgs({"export", "test"}).status, 0);
  const Image image = session.LoadPng("test.png");
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  ExpectExport(image, counts, "cutoff", "le", kNormal);
}

TEST(Export, StoppedShortAndOddPicturesAreReadAsDisplayReadsThem) {
  Session session;
  // Two columns and a bit of count 20, a run of no pixels, an odd last byte.
  std::string stopped;
  for (int i = 0; i < 2; ++i) stopped += std::string{'\xC8', '\x14'};
  stopped += std::string{'\x05', '\x60', '\x00', '\x30', '\x07'};
  // More pixels than a picture: every pixel count 9, and then 17s.
  std::string overlong;
  for (int i = 0; i < 640 * 200 / 250; ++i) overlong += std::string{'\xFA', '\x09'};
  for (int i = 0; i < 400; ++i) overlong += std::string{'\xFF', '\x11'};
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"stopped", stopped}, {"overlong", overlong}, {"empty", ""}};
  std::string script;
  for (const auto& [name, bytes] : pictures) {
    session.WriteFile(name + ".pic", bytes);
    session.WriteFile(name + ".par", "-0.5\r\n0\r\n2.5\r\n");
    script += "w" + name + "{Enter}mmd{png " + name + "_display.png}x";
  }
  ASSERT_EQ(session.Run(script + "q").status, 0);
  for (const auto& [name, bytes] : pictures) {
    SCOPED_TRACE(name);
    const Result result = session.RunArgs(
        {"export", name, "--size", "640x200", "--method", "modular", "-o", name + ".png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(session.LoadPng(name + ".png") == session.LoadPng(name + "_display.png"));
    ExpectExport(session.LoadPng(name + ".png"), Counts(bytes), "modular", "le", kNormal);
  }
}

TEST(Export, ThePngCarriesTheRegionAndColoursAndImportWritesTheParameterFileBack) {
  Session session;
  ASSERT_EQ(session.Run(kFullView + "gxq").status, 0);
  const std::string written = session.ReadFile("test.par");
  ASSERT_EQ(session
                .RunArgs({"export", "test", "--adapter", "cga", "--method", "modular", "--map",
                          "rainbow", "-o", "out.png"})
                .status,
            0);
  const auto texts = PngTexts(session.Path("out.png"));
  EXPECT_EQ(texts, (std::map<std::string, std::string>{
                       {"Software", texts.at("Software")},
                       {"Cardioid-Region", "-.5,0,2.5"},
                       {"Cardioid-Method", "modular"},
                       {"Cardioid-Map", "0,8,1,9,3,11,2,10,6,14,4,12,5,13,7,15"},
                       {"Cardioid-Adapter", "cga"}}));
  EXPECT_TRUE(texts.at("Software").starts_with("Cardioid 0")) << texts.at("Software");

  const Result imported = session.RunArgs({"import", "out.png", "again"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(session.ReadFile("again.par"), written);
  // The region read back generates the same picture.
  ASSERT_EQ(session.Run("wagain{Enter}gxq").status, 0);
  EXPECT_EQ(session.ReadFile("again.pic"), session.ReadFile("test.pic"));

  // A parameter file in another hand gives the same region text.
  session.WriteFile("hand.pic", session.ReadFile("test.pic"));
  session.WriteFile("hand.par", "-0.50, 0.0, 2.50\r\n");
  ASSERT_EQ(session.RunArgs({"export", "hand"}).status, 0);
  EXPECT_EQ(PngTexts(session.Path("hand.png")).at("Cardioid-Region"), "-.5,0,2.5");

  // Without a parameter file there is no region, and nothing to import.
  session.WriteFile("bare.pic", session.ReadFile("test.pic"));
  ASSERT_EQ(session.RunArgs({"export", "bare"}).status, 0);
  EXPECT_FALSE(PngTexts(session.Path("bare.png")).contains("Cardioid-Region"));
  const Result refused = session.RunArgs({"import", "bare.png", "bare2"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "cardioid: cannot read 'bare.png': it holds no Cardioid-Region\n");
  EXPECT_FALSE(session.Exists("bare2.par"));
}

TEST(Export, ToStandardOutput) {
  Session session;
  ASSERT_EQ(session.Run(kFullView + "gxq").status, 0);
  ASSERT_EQ(session.RunArgs({"export", "test", "--size", "33x17"}).status, 0);
  const Result piped = session.RunArgs({"export", "test", "--size", "33x17", "-o", "-"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, session.ReadFile("test.png"));
}

// An output named on the command line is the host's path as spelled: it never
// reaches a file whose name differs from it in letter case only.
TEST(Export, TheOutputIsThePathAsSpelled) {
  Session session;
  ASSERT_EQ(session.Run(kFullView + "gxq").status, 0);
  session.WriteFile("out.png", "mine");
  ASSERT_EQ(session.RunArgs({"export", "test", "-o", "OUT.png"}).status, 0);
  EXPECT_EQ(session.ReadFile("out.png"), "mine");
  EXPECT_EQ(session.ReadFile("OUT.png").substr(1, 3), "PNG");
}

}  // namespace
}  // namespace cardioid::testing
