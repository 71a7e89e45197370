/*
 * Drives whole sessions of the program with key and mouse scripts and checks what the resize
 * function shows, writes and refuses. A session usually starts from files the test has written,
 * runs one script that saves screens and pictures along the way, and is judged afterwards from
 * those captures. A picture saved under Display serves as the plain background, from which a later
 * capture may differ only in the outline of the box. Several mouse rules are tested by running a
 * second session with keys alone and asking for identical results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
  // Each pair of bytes is a run length and a count, laid down column by column: 20 runs of 10 fill
  // the 200 rows, so 640 columns take 25600 bytes. The modulo keeps the count between 2 and 251,
  // within one byte. Column 1 begins at 5 where column 0 begins at 2, so sideways neighbours
  // differ as well.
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
  // The three lines hold cx, cy and Height in that order. Tests below compare this text byte for
  // byte when the file has to stay unchanged.
  session.WriteFile("pic.par", "-.5 \r\n 0 \r\n 2 \r\n");
  session.WriteFile("pic.pic", StripedPicture());
}

std::string Repeat(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}

// Both corners belong to the box, so the start box {0, 0, 15, 4} covers 16 by 5 pixels.
struct Box {
  int x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};

// The box whose outline makes `shown` differ from `picture`.
Box OutlineOf(const Image& picture, const Image& shown) {
  // Starts inside out so that the first differing pixel sets all four sides. Equal images leave
  // {640, 200, -1, -1}, which matches no expected box. The unchanged corners do no harm, since the
  // pixels beside them still reach each side of a box of 16 by 5 or more.
  Box box{640, 200, -1, -1};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (picture.At(x, y) == shown.At(x, y)) continue;
      box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x), std::max(box.y2, y)};
    }
  }
  return box;
}

// Turns an RGB value back into its colour number, because the exclusive or works on numbers from 0
// to 15. A colour outside the 16 gives -1.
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
      // Exclusive or with 15 gives the negative: 2 becomes 13, and 0 and 15 change places. The
      // start box has 38 pixels on its outline, of which 34 must be inverted once the four corners
      // are taken off.
      const int expected = edge && !corner ? old ^ 15 : old;
      wrong += ColorOf(shown.At(x, y)) != expected;
    }
  }
  return wrong;
}

// On every adapter, Display in modular colours then `script`: frame i.png shows the picture with
// the outline of boxes[i] and nothing else changed. `check` looks at the rest.
template <class Check>
void ExpectOutlinesOnEveryAdapter(const std::string& script, const std::vector<Box>& boxes,
                                  Check check) {
  struct Case {
    const char* adapter_keys;
    int mode;
  };
  // The empty keys leave the adapter as the program starts, in mode 16; the other two choose modes
  // 14 and 6 from the menu before anything else is typed.
  for (const Case& c : {Case{"", 16}, Case{"oe", 14}, Case{"oc", 6}}) {
    Session session;
    WriteWorkFile(session);
    // The plain picture is saved under Display with the same settings the resize function will
    // use, so the two can be compared pixel for pixel. The x goes back to the menu, which is where
    // `script` has to begin.
    const auto result = session.Run(std::string(c.adapter_keys) +
                                    "mmwpic{Enter}d{png picture.png}{screen d.json}x" + script);
    // A fatal assertion returns from this helper only, so the adapters left in the loop are then
    // not tried.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(session.LoadScreen("d.json").mode, c.mode);
    const Image picture = session.LoadPng("picture.png");
    // Frames are found by number: the script has to save 0.png, 1.png and so on, one for each
    // entry of `boxes` and in the same order.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(WrongPixels(picture, session.LoadPng(std::to_string(i) + ".png"), boxes[i]), 0)
          << "mode " << c.mode << " after step " << i;
    }
    check(session, c.mode);
  }
}

// Right moves the start box by 8 columns and F10 adds 16 columns and 5 rows, so the right side
// goes 15, 23, 39, and F9 takes it back to 23. Esc is sent in between to show that it changes
// nothing. Each frame is compared with the plain picture, so a trace of an earlier outline counts
// as wrong pixels.
TEST(ResizePicture, OutlineIsTheNegativeAndThePictureComesBackAfterEveryKey) {
  ExpectOutlinesOnEveryAdapter(
      "r{Enter}{png 0.png}{screen r.json}{Right}{png 1.png}"
      "{F10}{png 2.png}{Esc}{png 3.png}{F9}{png 4.png}{Enter}nq",
      {{0, 0, 15, 4}, {8, 0, 23, 4}, {8, 0, 39, 9}, {8, 0, 39, 9}, {8, 0, 23, 4}},
      [](const Session& session, int mode) { EXPECT_EQ(session.LoadScreen("r.json").mode, mode); });
}

// The pointer gives the top left corner of the box, with x lowered to an even number: 201 gives
// 200. A click at (639, 199) is pulled back to (624, 195) so that all 16 by 5 pixels fit.
TEST(ResizePicture, OutlineIsExactAfterEveryMouseAction) {
  ExpectOutlinesOnEveryAdapter(
      "r{Enter}{click 100 50}{png 0.png}{press 201 60}{png 1.png}"
      "{drag 200 60 301 101}{png 2.png}{wheel 1}{png 3.png}{wheel -1}{png 4.png}"
      "{click 639 199}{png 5.png}{rclick 0 0}{screen confirm.json}nq",
      {{100, 50, 115, 54},
       {200, 60, 215, 64},
       {300, 101, 315, 105},
       {300, 101, 331, 110},
       {300, 101, 315, 105},
       {624, 195, 639, 199}},
      [](const Session& session, int mode) {
        EXPECT_EQ(session.LoadScreen("confirm.json").Text(5, 10, 5), "Enter") << mode;
      });
}

// The box under the mouse is the box the keys make: the same outline on the
// same picture, pixel for pixel.
TEST(ResizePicture, MousePlacesAndSizesTheBoxAsKeysDo) {
  struct Case {
    const char* what;
    std::string mouse;
    std::string keys;
    Box box;
  };
  // F7 sets steps of 2 columns and 1 row, so 50 presses of Right and 50 of Down reach (100, 50)
  // exactly.
  const std::string slow = "{F7}";
  // Far positions mix speeds: 39 fast steps of 16 reach column 624, and 19 fast steps of 10 plus a
  // normal step of 5 reach row 195. Two wheel notches make the box 48 by 15, so a click at (630,
  // 190) ends at (592, 185). At column 600 only one notch fits, since a second would put the right
  // side at 647. A release moves the box only when its press came before.
  for (const Case& c : {
           Case{"click",
                "{click 100 50}",
                slow + Repeat("{Right}", 50) + Repeat("{Down}", 50),
                {100, 50, 115, 54}},
           Case{"odd column",
                "{click 101 51}",
                slow + Repeat("{Right}", 50) + Repeat("{Down}", 51),
                {100, 51, 115, 55}},
           Case{"bottom right corner",
                "{click 639 199}",
                "{F8}" + Repeat("{Right}", 39) + Repeat("{Down}", 19) + "{F6}{Down}",
                {624, 195, 639, 199}},
           Case{"larger box near the corner",
                "{wheel 2}{click 630 190}",
                "{F10}{F10}{F8}" + Repeat("{Right}", 37) + Repeat("{Down}", 18) +
                    "{F7}{Down}{Down}"
                    "{Down}{Down}{Down}",
                {592, 185, 639, 199}},
           Case{"wheel up twice", "{wheel 2}", "{F10}{F10}", {0, 0, 47, 14}},
           Case{"wheel down", "{wheel 2}{wheel -1}", "{F10}{F10}{F9}", {0, 0, 31, 9}},
           Case{"wheel down on the smallest box", "{wheel -3}", "{F9}", {0, 0, 15, 4}},
           Case{"wheel up blocked at the right edge",
                "{click 600 20}{wheel 3}",
                Repeat("{Right}", 75) + Repeat("{Down}", 4) + "{F10}{F10}{F10}",
                {600, 20, 631, 29}},
           Case{"the whole screen stays",
                Repeat("{wheel 20}", 2) + "{click 300 100}",
                Repeat("{F10}", 40),
                {0, 0, 639, 199}},
           Case{"drag",
                "{drag 10 10 300 100}",
                slow + Repeat("{Right}", 150) + Repeat("{Down}", 100),
                {300, 100, 315, 104}},
           Case{"press, then release elsewhere",
                "{press 10 10}{release 301 100}",
                slow + Repeat("{Right}", 150) + Repeat("{Down}", 100),
                {300, 100, 315, 104}},
           Case{"a release without its press", "{release 301 100}", "", {0, 0, 15, 4}},
           Case{"the speed stays",
                "{F7}{click 100 50}{Right}",
                slow + Repeat("{Right}", 51) + Repeat("{Down}", 50),
                {102, 50, 117, 54}},
       }) {
    Session mouse;
    Session keys;
    WriteWorkFile(mouse);
    WriteWorkFile(keys);
    const std::string start = "wpic{Enter}d{png picture.png}xr{Enter}";
    ASSERT_EQ(mouse.Run(start + c.mouse + "{png box.png}{Enter}nq").status, 0) << c.what;
    ASSERT_EQ(keys.Run(start + c.keys + "{png box.png}{Enter}nq").status, 0) << c.what;
    const Image shown = mouse.LoadPng("box.png");
    // The expected corners are checked as well as the equality of the two frames, which catches a
    // mistake that mouse and keys share.
    EXPECT_EQ(OutlineOf(mouse.LoadPng("picture.png"), shown), c.box) << c.what;
    EXPECT_TRUE(shown == keys.LoadPng("box.png")) << c.what;
  }
}

// A click at (100, 50) and Enter (or a right click) make the region of the
// box (100, 50) - (115, 54), as the keys that put the box there do.
TEST(ResizePicture, ClickedBoxBecomesTheNewRegion) {
  // In the region of the work file a pixel is 1/240 wide and 0.01 high, counted from the left edge
  // -1.833333 and the top edge 1. The centre of the box, column 108 and row 52.5, gives cx =
  // -1.383333 and cy = 0.475, and its 5 rows give Height = 0.05.
  const std::string keyed = "{F7}" + Repeat("{Right}", 50) + Repeat("{Down}", 50) + "{Enter}";
  Session keys;
  WriteWorkFile(keys);
  ASSERT_EQ(keys.Run("wpic{Enter}r{Enter}" + keyed + "Ynew{Enter}xq").status, 0);
  // The right click lands at (3, 4), away from the box, to show that it accepts the box where it
  // stands and does not move it to the pointer.
  for (const char* mouse : {"{click 100 50}{Enter}", "{click 100 50}{rclick 3 4}"}) {
    Session session;
    WriteWorkFile(session);
    const auto result =
        session.Run(std::string("wpic{Enter}r{Enter}") + mouse + "Ynew{Enter}x{screen menu.json}q");
    ASSERT_EQ(result.status, 0) << result.err;
    // Comparing the files byte for byte also covers the digits that the menu line rounds away.
    EXPECT_EQ(session.ReadFile("new.par"), keys.ReadFile("new.par")) << mouse;
    EXPECT_EQ(session.ReadFile("new.pic"), keys.ReadFile("new.pic")) << mouse;
    EXPECT_EQ(session.LoadScreen("menu.json").Text(2, 13, 55),
              "(cx,cy) = (-1.383333 ,  0.475000 )  Height =   0.050000")
        << mouse;
  }
}

// Generate, Display, the line entries and the confirmation read keys only: a
// mouse event there does nothing, then or later.
TEST(ResizePicture, TheMouseDoesNothingWhereOnlyKeysAreRead) {
  struct Case {
    const char* where;
    std::string mouse;
    std::string keys;
  };
  // Clicks of both buttons, a drag and both wheel directions, put between the keys so that an
  // event left waiting would disturb the keys that follow.
  const std::string all = "{click 5 5}{rclick 5 5}{drag 5 5 9 9}{wheel 1}{wheel -1}";
  // Each case pairs a script with its copy free of mouse events. In the drawing case the click
  // arrives before the picture is complete, yet it must neither stop the drawing, as a key would,
  // nor move the box once the drawing is done.
  for (const Case& c : {
           Case{"name entry", "w" + all + "pic" + all + "{Enter}", "wpic{Enter}"},
           Case{"ready and confirmation", "wpic{Enter}r" + all + "{Enter}{Enter}" + all + "n",
                "wpic{Enter}r{Enter}{Enter}n"},
           Case{"while the picture is drawn",
                "wpic{Enter}r{Enter}{busy 5}{click 100 50}{png shot.png}{Enter}n",
                "wpic{Enter}r{Enter}{png shot.png}{Enter}n"},
           Case{"display", "wpic{Enter}d{busy 5}" + all + "{png shot.png}" + all + "x",
                "wpic{Enter}d{png shot.png}x"},
           Case{"generate",
                "wnew{Enter}-1.3,0,0.5625{Enter}g{busy 3}" + all + "{png shot.png}" + all + "x",
                "wnew{Enter}-1.3,0,0.5625{Enter}g{png shot.png}x"},
       }) {
    Session mouse;
    Session keys;
    WriteWorkFile(mouse);
    WriteWorkFile(keys);
    const std::string end = "{screen menu.json}q";
    ASSERT_EQ(mouse.Run(c.mouse + end).status, 0) << c.where;
    ASSERT_EQ(keys.Run(c.keys + end).status, 0) << c.where;
    EXPECT_EQ(mouse.ReadFile("menu.json"), keys.ReadFile("menu.json")) << c.where;
    // No case writes all four files, so the two sessions must first agree on which of them exist.
    for (const char* file : {"pic.par", "pic.pic", "new.par", "new.pic"}) {
      EXPECT_EQ(mouse.Exists(file), keys.Exists(file)) << c.where << " " << file;
      if (keys.Exists(file)) {
        EXPECT_EQ(mouse.ReadFile(file), keys.ReadFile(file)) << c.where;
      }
    }
    // The first two cases take no shot, so there may be nothing to compare.
    if (keys.Exists("shot.png")) {
      EXPECT_TRUE(mouse.LoadPng("shot.png") == keys.LoadPng("shot.png")) << c.where;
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
  // A move that would cross an edge is refused whole, not shortened. After 39 fast steps the box
  // is at column 624 and the fortieth does nothing; from column 8 a fast Left of 16 is refused,
  // while a normal one of 8 reaches 0. Downwards, 19 steps of 10 stop at row 190 and one normal
  // step of 5 reaches 195. F10 needs room both to the right and below, so at either edge the box
  // keeps its size.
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
  // Letters typed at Ready are echoed and do nothing else; the first Enter starts the picture and
  // the second accepts the start box. At the confirmation x, F1 and Enter are sent to show that
  // none of them is an answer.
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
    // All 80 columns are compared, so text left over from the menu would fail here, as it would in
    // the blank rows checked next.
    EXPECT_EQ(help.Line(line.row), line.text + std::string(80 - line.text.size(), ' '));
  }
  for (const int row : {1, 4, 6, 8, 11, 15, 17, 19, 21, 25})
    EXPECT_EQ(help.Line(row), std::string(80, ' ')) << row;
  EXPECT_EQ(help.mode, 3);
  // The cursor waits in column 6, right after the five letters of Ready, which is why the typed
  // abc joins them without a gap.
  EXPECT_EQ(help.row, 20);
  EXPECT_EQ(help.col, 6);
  EXPECT_EQ(session.LoadScreen("typed.json").Text(20, 1, 9), "Readyabc ");

  const Screen confirm = session.LoadScreen("confirm.json");
  EXPECT_EQ(confirm.mode, 3);
  for (const Line& line : {Line{5, "Enter Y to indicate you want to expand"},
                           Line{6, "  the marked portion of the previous display"},
                           Line{8, "Enter N to abort processing and return to Main menu"}}) {
    // The text starts in column 10: 9 blanks before it and 71 columns for the text with its
    // padding make 80.
    EXPECT_EQ(confirm.Line(line.row),
              std::string(9, ' ') + line.text + std::string(71 - line.text.size(), ' '));
    EXPECT_EQ(confirm.Fg(line.row, 10), 11);
  }
  for (const int row : {1, 4, 7, 9, 25}) EXPECT_EQ(confirm.Line(row), std::string(80, ' ')) << row;
  EXPECT_EQ(confirm.row, 9);
  EXPECT_EQ(confirm.col, 1);
  // Equal dumps show that the ignored keys changed neither the text nor the cursor position.
  EXPECT_EQ(session.ReadFile("confirm.json"), session.ReadFile("confirm2.json"));

  // N: the work file, its files and the region are as they were.
  const Screen menu = session.LoadScreen("menu.json");
  EXPECT_EQ(menu.Text(1, 1, 16), "Work file : pic ");
  EXPECT_EQ(menu.Text(2, 13, 55), "(cx,cy) = (-0.500000 ,  0.000000 )  Height =   2.000000");
  EXPECT_EQ(session.ReadFile("pic.par"), "-.5 \r\n 0 \r\n 2 \r\n");
  EXPECT_EQ(session.ReadFile("pic.pic"), StripedPicture());
  // Only pic.par and pic.pic may be there. The .json captures come from the script itself and are
  // left out of the count.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(session.Dir()))
    files += entry.path().extension() != ".json";
  EXPECT_EQ(files, 2);
}

// The Right arrives when just the first column is drawn. The drawing ends there, the box moves to
// columns 8 to 23, and the rest of the screen stays black. The second round sends Enter during the
// drawing, which must lead straight to the confirmation.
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
      // The top side of the moved box is row 0, so y needs no lower bound.
      const bool edge = x >= 8 && x <= 23 && y <= 4 && (x == 8 || x == 23 || y == 0 || y == 4);
      const bool corner = (x == 8 || x == 23) && (y == 0 || y == 4);
      // On black the negative is colour 15. Column 0 must show the picture untouched, although the
      // left side of the start box belongs there too: an outline not taken away before the move
      // would be counted as wrong.
      const uint32_t expected = x == 0 ? picture.At(x, y) : PcRgb(edge && !corner ? 15 : 0);
      wrong += partial.At(x, y) != expected;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(session.LoadScreen("confirm.json").Text(5, 10, 5), "Enter");
}

TEST(ResizePicture, WithoutAPictureOrItsRegionNothingIsShown) {
  Session session;
  // With no work file chosen yet, r reads a name first. There is no picture of that name, so the
  // menu prompt must be back without a file having been made.
  const auto result = session.Run("rnone{Enter}{screen a.json}q");
  ASSERT_EQ(result.status, 0) << result.err;
  const Screen a = session.LoadScreen("a.json");
  EXPECT_EQ(a.Text(1, 1, 17), "Work file : none ");
  EXPECT_EQ(a.Text(11, 1, 1), ">");
  EXPECT_FALSE(session.Exists("none.par"));

  // A picture whose parameter file is missing has no region to zoom into.
  Session orphan;
  orphan.WriteFile("lone.pic", StripedPicture());
  // Display reads the name and makes lone the work file, so the r after it needs no name. The
  // script sends no x, because it relies on both commands coming back to the menu by themselves.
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
  // In the third case three presses of F10 make the box 64 by 20, and 20 fast steps right and 10
  // down reach (320, 100). Its centre (352, 110) gives cx = -1.833333 + 352/240 = -0.366667 and cy
  // = 1 - 1.1 = -0.1; 20 of the 200 rows give a tenth of the old Height, 0.2. In the file a
  // positive number has a blank where a negative one has its minus sign.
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
    // The x before Y is no answer and is passed over; the x after generated.json leaves the
    // finished picture.
    const auto result = session.Run("wpic{Enter}r{Enter}" + c.keys +
                                    "{Enter}xYnew{Enter}{screen generated.json}x"
                                    "{screen menu.json}q");
    ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(session.ReadFile("new.par"), c.par) << c.what;
    // The new region is stored under the new name only.
    EXPECT_EQ(session.ReadFile("pic.par"), "-.5 \r\n 0 \r\n 2 \r\n") << c.what;
    const Screen generated = session.LoadScreen("generated.json");
    EXPECT_EQ(generated.mode, 16) << c.what;
    EXPECT_EQ(generated.beeps, 1) << c.what;
    // A whole picture: at least 502 runs, two bytes each.
    const std::string picture = session.ReadFile("new.pic");
    // A picture has 128000 pixels and a run length of one byte holds at most 255, which is where
    // the 502 comes from.
    EXPECT_GE(picture.size(), 1004u) << c.what;
    // An odd size would mean that a run was cut in half.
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
  // The question is 52 characters long, so 28 blanks fill the row and the cursor rests in column
  // 53.
  EXPECT_EQ(ask.Line(15),
            "pic           .PIC  Already Exists -- Overwrite? Y/N" + std::string(28, ' '));
  for (const int row : {16, 17}) EXPECT_EQ(ask.Line(row), std::string(80, ' ')) << row;
  EXPECT_EQ(ask.Text(5, 10, 5), "Enter");
  EXPECT_EQ(ask.row, 15);
  EXPECT_EQ(ask.col, 53);
  // N protects the picture alone: the parameter file keeps the new region, and the menu shows that
  // region afterwards.
  EXPECT_EQ(session.ReadFile("pic.par"), "-1.8 \r\n .975 \r\n 5E-002 \r\n");
  EXPECT_EQ(session.ReadFile("pic.pic"), StripedPicture());
  EXPECT_EQ(session.LoadScreen("menu.json").Text(2, 13, 55),
            "(cx,cy) = (-1.800000 ,  0.975000 )  Height =   0.050000");
}

TEST(ResizePicture, AnEmptyNameIsAskedAgainSoTheNewRegionIsNotLost) {
  // Two names are turned down, first an empty one and then three blanks. The word new can only
  // become the name if the prompt has come back both times.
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
