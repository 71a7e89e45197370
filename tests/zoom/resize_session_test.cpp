#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "support/session.h"

namespace cardioid {
namespace {

using testing::Image;
using testing::PcRgb;
using testing::Screen;
using testing::Session;

// Runs of 10 pixels whose counts step by one down every column, so that
// neighbouring pixels mostly differ in colour.
std::string StripedPicture() {
  std::string bytes;
  for (int x = 0; x < 640; ++x) {
    for (int r = 0; r < 20; ++r) {
      bytes += static_cast<char>(10);
      bytes += static_cast<char>(2 + (x * 3 + r) % 250);
    }
  }
  return bytes;
}

// A work file "pic": the region cx = -0.5, cy = 0, Height = 2 and a picture.
void WriteWorkFile(const Session& session) {
  session.WriteFile("pic.par", "-.5 \r\n 0 \r\n 2 \r\n");
  session.WriteFile("pic.pic", StripedPicture());
}

std::string Repeat(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}

struct Box {
  int x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};

// The box whose outline makes `shown` differ from `picture`.
Box OutlineOf(const Image& picture, const Image& shown) {
  Box box{640, 200, -1, -1};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (picture.At(x, y) == shown.At(x, y)) continue;
      box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x), std::max(box.y2, y)};
    }
  }
  return box;
}

int ColorOf(uint32_t rgb) {
  for (int c = 0; c < 16; ++c)
    if (PcRgb(c) == rgb) return c;
  return -1;
}

// Pixels that are not the picture with the box's outline exclusive-ored
// with 15, its corners left alone. The two-colour screen shows its colours as
// 0 and 15, so its inversion is the same rule.
int WrongPixels(const Image& picture, const Image& shown, const Box& b) {
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
      const bool edge = inside && (x == b.x1 || x == b.x2 || y == b.y1 || y == b.y2);
      const bool corner = (x == b.x1 || x == b.x2) && (y == b.y1 || y == b.y2);
      const int old = ColorOf(picture.At(x, y));
      const int expected = edge && !corner ? old ^ 15 : old;
      wrong += ColorOf(shown.At(x, y)) != expected;
    }
  }
  return wrong;
}

TEST(ResizePicture, OutlineIsTheNegativeAndThePictureComesBackAfterEveryKey) {
  struct Case {
    const char* adapter_keys;
    int mode;
  };
  for (const Case& c : {Case{"", 16}, Case{"oe", 14}, Case{"oc", 6}}) {
    Session session;
    WriteWorkFile(session);
    const auto result = session.Run(std::string(c.adapter_keys) +
                                    "mmwpic{Enter}d{png picture.png}{screen d.json}x"
                                    "r{Enter}{png 0.png}{screen r.json}{Right}{png 1.png}"
                                    "{F10}{png 2.png}{Esc}{png 3.png}{F9}{png 4.png}{Enter}nq");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(session.LoadScreen("d.json").mode, c.mode);
    EXPECT_EQ(session.LoadScreen("r.json").mode, c.mode);
    const Image picture = session.LoadPng("picture.png");
    const Box boxes[] = {{0, 0, 15, 4}, {8, 0, 23, 4}, {8, 0, 39, 9}, {8, 0, 39, 9}, {8, 0, 23, 4}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(WrongPixels(picture, session.LoadPng(std::to_string(i) + ".png"), boxes[i]), 0)
          << "mode " << c.mode << " after key " << i;
    }
  }
}

TEST(ResizePicture, BoxKeysStopAtTheEdgesAndTheSmallestSize) {
  struct Case {
    const char* what;
    std::string keys;
    Box box;
  };
  const std::string fast = "{F8}";
  for (const Case& c : {
           Case{"start", "", {0, 0, 15, 4}},
           Case{"F9 on the smallest box", "{F9}", {0, 0, 15, 4}},
           Case{"moves at the top left edges", "{Left}{Up}", {0, 0, 15, 4}},
           Case{"normal Right", "{Right}", {8, 0, 23, 4}},
           Case{"slow Down", "{F7}{Down}", {0, 1, 15, 5}},
           Case{"fast Right and Down", "{F8}{Right}{Down}", {16, 10, 31, 14}},
           Case{"fast Left from 8", "{Right}{F8}{Left}", {8, 0, 23, 4}},
           Case{"normal Left from 8", "{Right}{F8}{Left}{F6}{Left}", {0, 0, 15, 4}},
           Case{
               "right edge, F10 blocked", fast + Repeat("{Right}", 40) + "{F10}", {624, 0, 639, 4}},
           Case{"bottom edge, F10 blocked",
                fast + Repeat("{Down}", 20) + "{F6}{Down}{Down}{F10}",
                {0, 195, 15, 199}},
           Case{"whole screen does not move",
                Repeat("{F10}", 40) + "{Right}{Down}{Left}{Up}",
                {0, 0, 639, 199}},
           Case{"keys without a meaning", "{Esc}{Home}x{F1}{Alt+X}5", {0, 0, 15, 4}},
       }) {
    Session session;
    WriteWorkFile(session);
    const auto result =
        session.Run("wpic{Enter}d{png picture.png}xr{Enter}" + c.keys + "{png box.png}{Enter}nq");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(OutlineOf(session.LoadPng("picture.png"), session.LoadPng("box.png")), c.box)
        << c.what;
  }
}

TEST(ResizePicture, HelpReadyAndConfirmation) {
  Session session;
  WriteWorkFile(session);
  const auto result = session.Run(
      "wpic{Enter}r{screen help.json}abc{screen typed.json}{Enter}{Enter}{screen confirm.json}"
      "x{F1}{Enter}{screen confirm2.json}n{screen menu.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen help = session.LoadScreen("help.json");
  struct Line {
    int row;
    std::string text;
  };
  for (const Line& line : {
           Line{5, "The resize function uses the following Keys:"},
           Line{7, "    The ARROW keys move the 'ZOOM Box' arround the screen"},
           Line{9, "    F10 makes the Box LARGER"},
           Line{10, "    F9  makes the Box SMALLER"},
           Line{12, "    F8  makes the Box move FAST"},
           Line{13, "    F7  makes the Box move SLOWLY"},
           Line{14, "    F6  makes the Box move at a NORMAL SPEED"},
           Line{16, "    <CR> or <RETURN> you have the box positioned & sized"},
           Line{20, "Ready"},
       }) {
    EXPECT_EQ(help.Line(line.row), line.text + std::string(80 - line.text.size(), ' '));
  }
  for (const int row : {1, 4, 6, 8, 11, 15, 17, 19, 21, 25})
    EXPECT_EQ(help.Line(row), std::string(80, ' ')) << row;
  EXPECT_EQ(help.mode, 3);
  EXPECT_EQ(help.row, 20);
  EXPECT_EQ(help.col, 6);
  EXPECT_EQ(session.LoadScreen("typed.json").Text(20, 1, 9), "Readyabc ");

  const Screen confirm = session.LoadScreen("confirm.json");
  EXPECT_EQ(confirm.mode, 3);
  for (const Line& line : {Line{5, "Enter Y to indicate you want to expand"},
                           Line{6, "  the marked portion of the previous display"},
                           Line{8, "Enter N to abort processing and return to Main menu"}}) {
    EXPECT_EQ(confirm.Line(line.row),
              std::string(9, ' ') + line.text + std::string(71 - line.text.size(), ' '));
    EXPECT_EQ(confirm.Fg(line.row, 10), 11);
  }
  for (const int row : {1, 4, 7, 9, 25}) EXPECT_EQ(confirm.Line(row), std::string(80, ' ')) << row;
  EXPECT_EQ(confirm.row, 9);
  EXPECT_EQ(confirm.col, 1);
  EXPECT_EQ(session.ReadFile("confirm.json"), session.ReadFile("confirm2.json"));

  // N: the work file, its files and the region are as they were.
  const Screen menu = session.LoadScreen("menu.json");
  EXPECT_EQ(menu.Text(1, 1, 16), "Work file : pic ");
  EXPECT_EQ(menu.Text(2, 13, 55), "(cx,cy) = (-0.500000 ,  0.000000 )  Height =   2.000000");
  EXPECT_EQ(session.ReadFile("pic.par"), "-.5 \r\n 0 \r\n 2 \r\n");
  EXPECT_EQ(session.ReadFile("pic.pic"), StripedPicture());
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(session.Dir()))
    files += entry.path().extension() != ".json";
  EXPECT_EQ(files, 2);
}

TEST(ResizePicture, AKeyWhileDrawingStopsThePictureAndActsOnTheBox) {
  Session session;
  WriteWorkFile(session);
  // 20 runs make column 0.
  const auto result = session.Run(
      "wpic{Enter}d{png picture.png}xr{Enter}{busy 20}{Right}{png partial.png}{Enter}n"
      "r{Enter}{busy 5}{Enter}{screen confirm.json}nq");
  ASSERT_EQ(result.status, 0) << result.err;
  const Image picture = session.LoadPng("picture.png");
  const Image partial = session.LoadPng("partial.png");
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool edge = x >= 8 && x <= 23 && y <= 4 && (x == 8 || x == 23 || y == 0 || y == 4);
      const bool corner = (x == 8 || x == 23) && (y == 0 || y == 4);
      const uint32_t expected = x == 0 ? picture.At(x, y) : PcRgb(edge && !corner ? 15 : 0);
      wrong += partial.At(x, y) != expected;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(session.LoadScreen("confirm.json").Text(5, 10, 5), "Enter");
}

TEST(ResizePicture, WithoutAPictureOrItsRegionNothingIsShown) {
  Session session;
  const auto result = session.Run("rnone{Enter}{screen a.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen a = session.LoadScreen("a.json");
  EXPECT_EQ(a.Text(1, 1, 17), "Work file : none ");
  EXPECT_EQ(a.Text(11, 1, 1), ">");
  EXPECT_FALSE(session.Exists("none.par"));

  // A picture whose parameter file is missing has no region to zoom into.
  Session orphan;
  orphan.WriteFile("lone.pic", StripedPicture());
  const auto lone = orphan.Run("dlone{Enter}r{screen menu.json}q");
  ASSERT_EQ(lone.status, 0) << lone.err;
  const Screen menu = orphan.LoadScreen("menu.json");
  EXPECT_EQ(menu.mode, 3);
  EXPECT_EQ(menu.Text(1, 1, 17), "Work file : lone ");
  EXPECT_EQ(menu.Text(11, 1, 1), ">");
  EXPECT_FALSE(orphan.Exists("lone.par"));
}

TEST(ResizePicture, AcceptedBoxBecomesTheNewRegionAndIsGenerated) {
  struct Case {
    const char* what;
    std::string keys;
    const char* par;
    const char* region_line;
  };
  for (const Case& c : {
           Case{"the start box", "", "-1.8 \r\n .975 \r\n 5E-002 \r\n",
                "(cx,cy) = (-1.800000 ,  0.975000 )  Height =   0.050000"},
           Case{"the whole screen", Repeat("{F10}", 39), "-.5 \r\n 0 \r\n 2 \r\n",
                "(cx,cy) = (-0.500000 ,  0.000000 )  Height =   2.000000"},
           Case{"(320, 100) to (383, 119)",
                "{F10}{F10}{F10}{F8}" + Repeat("{Right}", 20) + Repeat("{Down}", 10),
                "-.3666666666666667 \r\n-.1000000000000001 \r\n .2 \r\n",
                "(cx,cy) = (-0.366667 , -0.100000 )  Height =   0.200000"},
       }) {
    Session session;
    WriteWorkFile(session);
    const auto result = session.Run("wpic{Enter}r{Enter}" + c.keys +
                                    "{Enter}xYnew{Enter}{screen generated.json}x"
                                    "{screen menu.json}q");
    ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(session.ReadFile("new.par"), c.par) << c.what;
    EXPECT_EQ(session.ReadFile("pic.par"), "-.5 \r\n 0 \r\n 2 \r\n") << c.what;
    const Screen generated = session.LoadScreen("generated.json");
    EXPECT_EQ(generated.mode, 16) << c.what;
    EXPECT_EQ(generated.beeps, 1) << c.what;
    // A whole picture: at least 502 runs, two bytes each.
    const std::string picture = session.ReadFile("new.pic");
    EXPECT_GE(picture.size(), 1004u) << c.what;
    EXPECT_EQ(picture.size() % 2, 0u) << c.what;
    const Screen menu = session.LoadScreen("menu.json");
    EXPECT_EQ(menu.Text(1, 1, 16), "Work file : new ") << c.what;
    EXPECT_EQ(menu.Text(2, 13, 55), c.region_line) << c.what;
  }
}

// Under the name of an existing picture the new region is stored first;
// Generate then asks on row 15, over the erased name box, and N keeps the
// old picture.
TEST(ResizePicture, AnExistingPictureIsOverwrittenOnlyAfterGenerateAsks) {
  Session session;
  WriteWorkFile(session);
  const auto result =
      session.Run("wpic{Enter}r{Enter}{Enter}Ypic{Enter}{screen ask.json}xn{screen menu.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen ask = session.LoadScreen("ask.json");
  EXPECT_EQ(ask.mode, 3);
  EXPECT_EQ(ask.Line(15),
            "pic           .PIC  Already Exists -- Overwrite? Y/N" + std::string(28, ' '));
  for (const int row : {16, 17}) EXPECT_EQ(ask.Line(row), std::string(80, ' ')) << row;
  EXPECT_EQ(ask.Text(5, 10, 5), "Enter");
  EXPECT_EQ(ask.row, 15);
  EXPECT_EQ(ask.col, 53);
  EXPECT_EQ(session.ReadFile("pic.par"), "-1.8 \r\n .975 \r\n 5E-002 \r\n");
  EXPECT_EQ(session.ReadFile("pic.pic"), StripedPicture());
  EXPECT_EQ(session.LoadScreen("menu.json").Text(2, 13, 55),
            "(cx,cy) = (-1.800000 ,  0.975000 )  Height =   0.050000");
}

TEST(ResizePicture, AnEmptyNameIsAskedAgainSoTheNewRegionIsNotLost) {
  Session session;
  WriteWorkFile(session);
  const auto result =
      session.Run("wpic{Enter}r{Enter}{Enter}Y{Enter}{screen again.json}   {Enter}new{Enter}xq");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.LoadScreen("again.json").Text(16, 31, 11), "File Name: ");
  EXPECT_FALSE(session.Exists(".par"));
  EXPECT_EQ(session.ReadFile("new.par"), "-1.8 \r\n .975 \r\n 5E-002 \r\n");
  EXPECT_TRUE(session.Exists("new.pic"));
}

}  // namespace
}  // namespace cardioid
