// The program in a real window on a virtual X display, typed at with real X
// key events and compared with headless sessions of the same keys.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frontends/common/key_script.h"
#include "support/child_process.h"
#include "support/session.h"
#include "x_display.h"

namespace cardioid::testing {
namespace {

// A headless session's PNG and screen of one moment.
struct Moment {
  std::string name;
  Image png;
  Screen screen;
};

// Waits until the window shows what the headless session showed.
void ExpectWindowShows(WindowProgram& program, const Moment& expected) {
  const bool text = expected.screen.mode == 3;
  int differences = -1;
  const bool same = PollFor([&] {
    const Image back = ScaledBack(program.Shot(), expected.png.height);
    differences = Differences(back, expected.png, text ? expected.screen.row : 0,
                              text ? expected.screen.col : 0);
    return differences == 0;
  });
  EXPECT_TRUE(same) << "at '" << expected.name << "' " << differences << " pixels differ";
}

// Nonzero samples of the sound the disk audio driver wrote: the beeps.
std::size_t Sounded(const Session& session) {
  if (!session.Exists("beep.raw")) return 0;
  const std::string bytes = session.ReadFile("beep.raw");
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) count += bytes[i] != 0 || bytes[i + 1] != 0;
  return count;
}

constexpr std::size_t kBeepSamples = 44100 / 4;

std::string Repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

// The session the headless and the window run both go through, a step at a
// time; after each step the screens are compared.
struct Step {
  std::string name;
  std::string keys;
};
const std::vector<Step> kSession = {
    {"menu", ""},
    {"region", "wtest{Enter}-0.5,0,2.5{Enter}"},
    {"generated", "g"},
    {"modular", "mm"},
    {"displayed", "d"},
    {"resize help", "r"},
    {"zoom box", "{Enter}"},
    {"box moved", "{F10}{F10}{F10}{Right}{Down}{F8}" + Repeat("{Right}", 14) + Repeat("{Down}", 7)},
    {"confirm", "{Enter}"},
    {"zoomed", "yzoom{Enter}"},
};

TEST(Window, WholeSessionLooksAndEndsAsHeadless) {
  Session headless;
  std::string script;
  for (const Step& step : kSession) {
    script += step.keys + "{png " + step.name + ".png}{screen " + step.name + ".json}";
  }
  ASSERT_EQ(headless.Run(script + "q").status, 0);

  XDisplay display(2000, 1600);
  Session session;
  WindowProgram program(display, session, CardioidBinary(), {});
  for (const Step& step : kSession) {
    program.Type(step.keys);
    const Moment expected{step.name, headless.LoadPng(step.name + ".png"),
                          headless.LoadScreen(step.name + ".json")};
    ExpectWindowShows(program, expected);

    if (step.name == "menu") {
      // The cursor blinks behind the prompt in the colour of its cell.
      const uint32_t cyan = PcRgb(expected.screen.Fg(11, 2));
      const auto cursor = [&] { return ScaledBack(program.Shot(), 400).At(8, 16 * 10 + 13); };
      EXPECT_TRUE(PollFor([&] { return cursor() == cyan; }));
      EXPECT_TRUE(PollFor([&] { return cursor() == 0; }));
      // A window of another shape holds the largest 4:3 picture that fits.
      display.Tool({"xdotool", "windowsize", program.Window(), "1300", "1000"});
      EXPECT_TRUE(PollFor([&] { return program.Shot().width == 1300; }));
      ExpectWindowShows(program, expected);
    }
    if (step.name == "generated") {
      EXPECT_TRUE(PollFor([&] { return Sounded(session) >= kBeepSamples; }));
    }
  }
  EXPECT_TRUE(PollFor([&] { return Sounded(session) >= 2 * kBeepSamples; }));
  EXPECT_EQ(Sounded(session), 2 * kBeepSamples);

  program.Type("q");
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
  for (const char* file : {"test.par", "test.pic", "zoom.par", "zoom.pic"}) {
    ASSERT_TRUE(session.Exists(file)) << file;
    EXPECT_EQ(session.ReadFile(file), headless.ReadFile(file)) << file;
  }
}

// Full screen and back without a window manager: the window is drawn at its
// own size again, not at the full screen's.
TEST(Window, BackFromFullScreenItDrawsAtItsOwnSize) {
  Session headless;
  ASSERT_EQ(headless.Run("{png menu.png}{screen menu.json}q").status, 0);
  const Moment menu{"menu", headless.LoadPng("menu.png"), headless.LoadScreen("menu.json")};
  XDisplay display(1024, 768);
  Session session;
  WindowProgram program(display, session, CardioidBinary(), {});
  ExpectWindowShows(program, menu);
  const int width = program.Shot().width;
  for (int toggle = 0; toggle < 2; ++toggle) {
    display.Tool({"xdotool", "key", "alt+Return"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(PollFor([&] { return program.Shot().width == width; }));
  ExpectWindowShows(program, menu);
  program.Type("q");
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
}

// A beep through ALSA without the sound card it asks for: silent, and
// standard error holds nothing but the program's own lines (none here).
TEST(Window, ABeepWithoutASoundCardWritesNothing) {
  XDisplay display;
  Session session;
  WindowProgram program(display, session, CardioidBinary(),
                        {"--keys", "wfull{Enter}-0.5,0,2.5{Enter}g{screen done.json}"},
                        {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CARD", "cardioid-no-such-card"}});
  program.Window();
  ASSERT_TRUE(PollFor([&] { return session.Exists("done.json"); }));
  program.Type("q");
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(program.Errors(), "");
}

// The pixels a picture file holds, from the lengths of its runs.
int Pixels(const std::string& picture) {
  int pixels = 0;
  for (std::size_t i = 0; i < picture.size(); i += 2) pixels += static_cast<uint8_t>(picture[i]);
  return pixels;
}

// Closing the window, SIGINT and SIGTERM all stop Generate as a key does
// and end the program, with status 0, 130 and 143.
TEST(Window, ClosingItOrASignalDuringGenerateKeepsTheFinishedColumnsAndEnds) {
  // Quick columns on the left, slow ones inside the set on the right.
  const std::string region = "wclosed{Enter}-1.3,0,0.5625{Enter}";
  Session headless;
  ASSERT_EQ(headless.Run(region + "g{png whole.png}").status, 0);
  const Image whole = headless.LoadPng("whole.png");

  XDisplay display;
  for (const int signal : {0, SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == 0 ? "closed" : strsignal(signal));
    Session session;
    // Typed by the key script, which then hands the keyboard over.
    WindowProgram program(display, session, CardioidBinary(),
                          {"--threads", "1", "--keys", region + "{screen ready.json}"});
    ASSERT_TRUE(PollFor([&] { return session.Exists("ready.json"); }));
    program.Window();
    program.Pause();
    program.Type("g");
    // A little running at a time, until the first column shows.
    const auto first_column_shown = [&] {
      const Image frame = ScaledBack(program.Shot(), 200);
      if (frame.width != 640) return false;
      for (int y = 0; y < 200; ++y) {
        if (frame.At(0, y) != whole.At(0, y)) return false;
      }
      return true;
    };
    bool shown = false;
    for (int slice = 0; slice < 1000 && !shown; ++slice) {
      program.Resume();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      program.Pause();
      shown = first_column_shown();
    }
    ASSERT_TRUE(shown);
    if (signal == 0) {
      program.Close();
    } else {
      program.Signal(signal);
    }
    program.Resume();
    EXPECT_EQ(program.Wait(), signal == 0 ? 0 : 128 + signal) << program.Errors();

    // The file is what a key at the same column would have left.
    const std::string picture = session.ReadFile("closed.pic");
    const int columns = Pixels(picture) / 200;
    EXPECT_EQ(Pixels(picture) % 200, 0);
    EXPECT_GT(columns, 0);
    EXPECT_LT(columns, 640);
    Session stopped;
    ASSERT_EQ(stopped.Run(region + "g{busy " + std::to_string(columns) + "}x").status, 0);
    EXPECT_EQ(picture, stopped.ReadFile("closed.pic"));
  }
}

// A window of 1270 x 1000 shows the picture in the largest 4:3 rectangle,
// 1270 x 953, every pixel the PC pixel under its centre; with
// --integer-scale in 640 x 480. Nothing but the 16 PC colours.
TEST(Window, PictureFillsTheLargestFourByThreeInPcColours) {
  const std::string keys = "wfull{Enter}-0.5,0,2.5{Enter}g";
  Session headless;
  ASSERT_EQ(headless.Run(keys + "{png full.png}").status, 0);
  const Image expected = headless.LoadPng("full.png");

  XDisplay display;
  struct Case {
    std::vector<std::string> args;
    Monitor monitor;
  };
  for (const Case& c :
       {Case{{}, {0, 23, 1270, 953}}, Case{{"--integer-scale"}, {315, 260, 640, 480}}}) {
    SCOPED_TRACE(c.args.empty() ? "scaled" : c.args[0]);
    Session session;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--keys", keys + "{screen done.json}"});
    WindowProgram program(display, session, CardioidBinary(), args);
    display.Tool({"xdotool", "windowsize", program.Window(), "1270", "1000"});
    ASSERT_TRUE(PollFor([&] { return session.Exists("done.json"); }));
    const auto [left, top, width, height] = c.monitor;
    const auto shown = [&](const Image& shot) {
      if (shot.width != 1270 || shot.height != 1000) return false;
      for (int y = 0; y < shot.height; ++y) {
        const bool row_inside = y >= top && y < top + height;
        const int sy = (2 * (y - top) + 1) * 200 / (2 * height);
        for (int x = 0; x < shot.width; ++x) {
          const bool inside = row_inside && x >= left && x < left + width;
          const int sx = (2 * (x - left) + 1) * 640 / (2 * width);
          if (shot.At(x, y) != (inside ? expected.At(sx, sy) : 0)) return false;
        }
      }
      return true;
    };
    Image shot;
    EXPECT_TRUE(PollFor([&] { return shown(shot = program.Shot()); }));
    std::set<uint32_t> colours;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) colours.insert(shot.At(x, y));
    }
    for (const uint32_t colour : colours) {
      bool pc = false;
      for (int i = 0; i < 16; ++i) pc = pc || colour == PcRgb(i);
      EXPECT_TRUE(pc) << std::hex << colour;
    }
    program.Close();
    EXPECT_EQ(program.Wait(), 0) << program.Errors();
  }
}

// Every key of a key script, typed as X key events, arrives with the codes
// the script gives it.
TEST(Window, EveryKeyArrivesWithTheCodesOfAKeyScript) {
  std::string script;
  for (char c = ' '; c <= '~'; ++c) script += c == '{' ? std::string("{{") : std::string(1, c);
  for (const char* name : {"Enter", "Esc", "Backspace", "Tab", "Up", "Down", "Left", "Right",
                           "Home", "End", "PgUp", "PgDn", "Ins", "Del"}) {
    script += std::string("{") + name + "}";
  }
  for (int f = 1; f <= 10; ++f) script += "{F" + std::to_string(f) + "}";
  for (char c = 'A'; c <= 'Z'; ++c) script += std::string("{Alt+") + c + "}";
  std::string expected;
  for (const ScriptItem& item : ParseKeyScript(script)) {
    const KeyPress key = std::get<KeyPress>(item);
    expected += std::to_string(key.ch) + " " + std::to_string(key.scan) + "\n";
  }

  XDisplay display;
  Session session;
  WindowProgram probe(display, session, KEY_PROBE, {});
  probe.Type(script);
  const auto typed = [&] { return session.ReadFile(".window-out"); };
  EXPECT_TRUE(PollFor([&] { return typed().size() >= expected.size(); }));
  EXPECT_EQ(typed(), expected);

  // A held key repeats; Esc marks the end.
  display.Tool({"xdotool", "keydown", "Right", "sleep", "1", "keyup", "Right"});
  probe.Type("{Esc}");
  const auto ends_with_esc = [&] {
    const std::string t = typed();
    return t.size() > expected.size() && t.ends_with("27 1\n");
  };
  EXPECT_TRUE(PollFor(ends_with_esc));
  const std::string held = typed().substr(expected.size());
  EXPECT_GE(held.size(), std::string("0 77\n0 77\n27 1\n").size()) << held;
  EXPECT_EQ(held.find_first_not_of("0 77\n"), held.size() - 5) << held;
  const std::size_t before_layout = typed().size();

  // Characters follow the keyboard layout: on a German keyboard the keys a
  // US layout calls y, - and z type z, ß and y.
  display.Tool({"setxkbmap", "de"});
  display.Tool({"xdotool", "key", "--delay", "15", "29", "20", "52"});
  std::string german;
  for (const ScriptItem& item : ParseKeyScript("z\xC3\x9Fy")) {
    const KeyPress key = std::get<KeyPress>(item);
    german += std::to_string(key.ch) + " " + std::to_string(key.scan) + "\n";
  }
  EXPECT_TRUE(PollFor([&] { return typed().size() >= before_layout + german.size(); }));
  EXPECT_EQ(typed().substr(before_layout), german);

  probe.Close();
  EXPECT_EQ(probe.Wait(), 0) << probe.Errors();
}

// A picture whose neighbouring pixels mostly differ, and its region.
void WriteStripedWorkFile(const Session& session) {
  std::string picture;
  for (int x = 0; x < 640; ++x) {
    for (int r = 0; r < 20; ++r)
      picture += {static_cast<char>(10), static_cast<char>(2 + (x * 3 + r) % 250)};
  }
  session.WriteFile("pic.par", "-.5 \r\n 0 \r\n 2 \r\n");
  session.WriteFile("pic.pic", picture);
}

// Real pointer events at points of the window, which shows the PC's screen
// at three times 640 x 480, do what a headless session's mouse items at the
// PC positions under the pointer do.
TEST(Window, TheMouseActsWhereThePointerIsThroughTheWindowsScale) {
  struct MouseStep {
    std::string name;
    std::string keys;                         // typed first, and given to the headless run
    std::string headless;                     // the mouse items of the headless run
    std::vector<std::vector<std::string>> x;  // the xdotool commands of the window run
  };
  using Commands = std::vector<std::vector<std::string>>;
  // Text cells are 24 x 57.6 window pixels here, graphics pixels 3 x 7.2.
  const std::vector<MouseStep> steps = {
      {"menu", "wpic{Enter}", "", {}},
      {"resize help", "", "{click 5 9}",
       Commands{{"mousemove", "--window", "W", "110", "490"}, {"click", "1"}}},
      {"zoom box", "{Enter}", "", {}},
      {"pressed", "", "{press 100 50}",
       Commands{{"mousemove", "--window", "W", "301", "363"}, {"mousedown", "1"}}},
      {"dragged", "", "{drag 100 50 301 101}",
       Commands{{"mousemove", "--window", "W", "904", "730"}, {"mouseup", "1"}}},
      {"larger", "", "{wheel 2}", Commands{{"click", "4"}, {"click", "4"}}},
      {"smaller", "", "{wheel -1}", Commands{{"click", "5"}}},
      {"confirm", "", "{rclick 0 0}", Commands{{"click", "3"}}},
      {"menu again", "n", "", {}},
  };
  Session headless;
  WriteStripedWorkFile(headless);
  std::string script;
  for (const MouseStep& step : steps) {
    script +=
        step.keys + step.headless + "{png " + step.name + ".png}{screen " + step.name + ".json}";
  }
  ASSERT_EQ(headless.Run(script + "q").status, 0);

  XDisplay display(2000, 1600);
  Session session;
  WriteStripedWorkFile(session);
  WindowProgram program(display, session, CardioidBinary(), {});
  for (const MouseStep& step : steps) {
    program.Type(step.keys);
    for (std::vector<std::string> command : step.x) {
      for (std::string& arg : command) {
        if (arg == "W") arg = program.Window();
      }
      command.insert(command.begin(), "xdotool");
      display.Tool(command);
    }
    ExpectWindowShows(program, {step.name, headless.LoadPng(step.name + ".png"),
                                headless.LoadScreen(step.name + ".json")});
  }
  program.Type("q");
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
}

}  // namespace
}  // namespace cardioid::testing
