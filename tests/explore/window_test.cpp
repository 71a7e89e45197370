// The explorer in a real window on a virtual X display: the wheel, a drag
// and Backspace through real X events, and the picture it then shows equal
// to the {png} of a headless run of the same actions; its title names the
// view; full screen and back, the picture computed again at each size.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontends/sdl/x_display.h"
#include "support/child_process.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

TEST(ExploreWindow, TheWheelADragAndBackspaceShowWhatAHeadlessRunComputes) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  const std::string region = "-0.75,0.1,0.5";
  Session headless;
  const Result r = headless.RunArgs(
      {"explore", region, "--headless", "--size", "1280x720", "--keys",
       "{png start.png}{wheel 1 400 300}{drag 600 400 500 350}{wheel 1 300 200}{Backspace}"
       "{png expected.png}"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Image start = headless.LoadPng("start.png");
  const Image expected = headless.LoadPng("expected.png");

  XDisplay display;
  Session session;
  // Mesa's software GL driver, which SDL's renderer loads under Xvfb and
  // unloads at exit, keeps a few hundred bytes to the end; once unloaded
  // they cannot be named for a suppression, so a sanitizer build does not
  // look for leaks in this one window process (the headless tests cover the
  // explorer's own code).
  WindowProgram program(display, session, CardioidBinary(), {"explore", region},
                        {{"ASAN_OPTIONS", "detect_leaks=0"}});
  const std::string window = program.Window();
  // The actions only once the window shows its first picture at its size,
  // however slowly a loaded machine gets there.
  ASSERT_TRUE(PollFor([&] { return program.Shot() == start; })) << "no first picture";
  const std::string title = "Cardioid  -0.75, 0.1  Height 5e-1  (F1: keys)\n";
  EXPECT_EQ(display.Tool({"xdotool", "getwindowname", window}), title);
  const auto at = [&](int x, int y) {
    return std::vector<std::string>{"mousemove", "--window", window, std::to_string(x),
                                    std::to_string(y)};
  };
  const auto tool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    display.Tool(args);
  };
  auto wheel = at(400, 300);
  wheel.insert(wheel.end(), {"click", "4"});
  tool(wheel);
  tool(at(600, 400));
  tool({"mousedown", "1"});
  tool(at(550, 375));
  tool(at(500, 350));
  tool({"mouseup", "1"});
  wheel = at(300, 200);
  wheel.insert(wheel.end(), {"click", "4"});
  tool(wheel);
  tool({"key", "--window", window, "BackSpace"});
  Image shot;
  EXPECT_TRUE(PollFor([&] {
    shot = program.Shot();
    return shot == expected;
  })) << "the window shows "
      << shot.width << " x " << shot.height;
  EXPECT_NE(display.Tool({"xdotool", "getwindowname", window}), title);
  program.Type("q");
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
}

// The Height a title names.
double TitleHeight(const std::string& title) {
  const std::size_t at = title.find("Height ");
  return at == std::string::npos ? 0 : std::strtod(title.c_str() + at + 7, nullptr);
}

// The middle button held zooms in while it is held, and x held zooms out.
TEST(ExploreWindow, TheMiddleButtonAndXHeldZoomInAndOut) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  const std::string region = "-0.75,0.1,0.5";
  Session headless;
  const Result r = headless.RunArgs(
      {"explore", region, "--headless", "--size", "1280x720", "--keys", "{png start.png}"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Image start = headless.LoadPng("start.png");
  XDisplay display;
  Session session;
  WindowProgram program(display, session, CardioidBinary(), {"explore", region},
                        {{"ASAN_OPTIONS", "detect_leaks=0"}});
  const std::string window = program.Window();
  const auto height = [&] {
    return TitleHeight(display.Tool({"xdotool", "getwindowname", window}));
  };
  // The pointer only once the window shows its first picture, mapped where
  // the pointer goes.
  ASSERT_TRUE(PollFor([&] { return program.Shot() == start; })) << "no first picture";
  ASSERT_EQ(height(), 0.5);
  display.Tool({"xdotool", "mousemove", "--window", window, "400", "300"});
  display.Tool({"xdotool", "mousedown", "2", "sleep", "0.5", "mouseup", "2"});
  double in = 0;
  EXPECT_TRUE(PollFor([&] {
    in = height();
    return in > 0 && in < 0.5;
  })) << in;
  display.Tool({"xdotool", "keydown", "x", "sleep", "1.5", "keyup", "x"});
  EXPECT_TRUE(PollFor([&] { return height() > 0.5; })) << height();
  program.Type("q");
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
}

// n looks from the pointer, searches beside the window and shows the
// picture a headless n from the same place shows.
TEST(ExploreWindow, NGoesToTheMinibrotNearThePointerAsHeadless) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  const std::string region = "-1.8,0,0.5";
  Session headless;
  const Result r = headless.RunArgs({"explore", region, "--headless", "--size", "1280x720",
                                     "--keys", "{png start.png}{move 1100 360}n{png found.png}"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.err, "cardioid explore: minibrot of period 6, size 5.17e-3\n");
  XDisplay display;
  Session session;
  WindowProgram program(display, session, CardioidBinary(), {"explore", region},
                        {{"ASAN_OPTIONS", "detect_leaks=0"}});
  const std::string window = program.Window();
  ASSERT_TRUE(PollFor([&] { return program.Shot() == headless.LoadPng("start.png"); }))
      << "no first picture";
  display.Tool({"xdotool", "mousemove", "--window", window, "1100", "360"});
  program.Type("n");
  const Image found = headless.LoadPng("found.png");
  EXPECT_TRUE(PollFor([&] { return program.Shot() == found; }));
  program.Type("q");
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
}

TEST(ExploreWindow, F11AndAltEnterToggleFullScreenWithThePictureAtEachSize) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  if (std::system("command -v evilwm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no evilwm";
  const std::string region = "-0.75,0.1,0.5";
  Session headless;
  for (const std::string size : {"1280x720", "1400x1100"}) {
    const Result r = headless.RunArgs(
        {"explore", region, "--headless", "--size", size, "--keys", "{png " + size + ".png}"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const Image windowed = headless.LoadPng("1280x720.png");
  const Image full = headless.LoadPng("1400x1100.png");

  // Full screen is the window manager's to give.
  XDisplay display(1400, 1100);
  WindowManager manager(display);
  Session session;
  WindowProgram program(display, session, CardioidBinary(), {"explore", region},
                        {{"ASAN_OPTIONS", "detect_leaks=0"}});
  const std::string window = program.Window();
  ASSERT_TRUE(PollFor([&] { return program.Shot() == windowed; })) << "no first picture";
  for (const std::string key : {"F11", "alt+Return"}) {
    SCOPED_TRACE(key);
    display.Tool({"xdotool", "key", "--window", window, key});
    Image shot;
    EXPECT_TRUE(PollFor([&] {
      shot = program.Shot();
      return shot == full;
    })) << "full screen shows "
        << shot.width << " x " << shot.height;
    display.Tool({"xdotool", "key", "--window", window, key});
    EXPECT_TRUE(PollFor([&] {
      shot = program.Shot();
      return shot == windowed;
    })) << "the window shows "
        << shot.width << " x " << shot.height;
  }
  program.Type("q");
  EXPECT_EQ(program.Wait(), 0) << program.Errors();
}

}  // namespace
}  // namespace cardioid::testing
