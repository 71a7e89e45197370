// cardioid render: the region at any size, in the colours of its counts, in
// strips that join, with its region inside; nothing left when stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli/png_texts.h"
#include "reference/plain_escape.h"
#include "support/child_process.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
const std::string kBoundary = "-0.7436,0.1318,0.0001";

// The plain loop's count of pixel (i, j) of a 160 x 120 render of the boundary region.
int ReferenceCount(int i, int j) {
  const double height = 0.0001;
  const double step = static_cast<double>(static_cast<long double>(height) / kHeight);
  const double left = -0.7436 - step * kWidth / 2;
  const double top = 0.1318 + height / 2;
  return reference::PlainEscapeCount(left + i * step, top - j * step);
}

TEST(Render, EveryPixelShowsThePlainLoopsCountAtItsPoint) {
  Session session;
  const Result modular = session.RunArgs(
      {"render", kBoundary, "--size", "160x120", "--method", "modular", "-o", "modular.png"});
  ASSERT_EQ(modular.status, 0) << modular.err;
  EXPECT_EQ(modular.err, "");  // no progress bar off a terminal
  const Result cutoff = session.RunArgs(
      {"render", kBoundary, "--size", "160x120", "--threads", "3", "-o", "cutoff.png"});
  ASSERT_EQ(cutoff.status, 0) << cutoff.err;
  const Image mod = session.LoadPng("modular.png");
  const Image cut = session.LoadPng("cutoff.png");
  ASSERT_EQ(mod.width, kWidth);
  ASSERT_EQ(mod.height, kHeight);
  // Modular shows count n in slot 15 - n mod 16 of the normal map; cutoff in
  // the band of thresholds it falls in, 255 black.
  const std::array<int, 17> thresholds = {255, 253, 245, 215, 190, 160, 130, 100, 85,
                                          65,  40,  15,  8,   6,   4,   3,   1};
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      const int count = ReferenceCount(i, j);
      ASSERT_EQ(mod.At(i, j), PcRgb(15 - count % 16)) << i << ", " << j << ": " << count;
      int band = 0;
      while (band < 16 && count < thresholds[band + 1]) ++band;
      ASSERT_EQ(cut.At(i, j), PcRgb(count == 255 ? 0 : band)) << i << ", " << j << ": " << count;
    }
  }
}

TEST(Render, StripsOfRowsJoinIntoTheWhole) {
  Session session;
  const std::vector<std::string> common = {"render",  kBoundary,  "--size",
                                           "160x120", "--method", "modular"};
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), more.begin(), more.end());
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, 0) << result.err;
  };
  run({"-o", "whole.png"});
  run({"--rows", "0:37", "--threads", "1", "-o", "a.png"});
  run({"--rows=37:38", "-o", "b.png"});
  run({"--rows", "38:120", "--threads", "5", "-o", "c.png"});
  Image joined{kWidth, 0, {}};
  for (const char* strip : {"a.png", "b.png", "c.png"}) {
    const Image image = session.LoadPng(strip);
    ASSERT_EQ(image.width, kWidth);
    joined.height += image.height;
    joined.rgb.insert(joined.rgb.end(), image.rgb.begin(), image.rgb.end());
  }
  EXPECT_TRUE(joined == session.LoadPng("whole.png"));
  // A strip says which rows it holds; otherwise its chunks are the whole's.
  auto texts = PngTexts(session.Path("b.png"));
  EXPECT_EQ(texts["Cardioid-Rows"], "37:38/120");
  texts.erase("Cardioid-Rows");
  EXPECT_EQ(texts, PngTexts(session.Path("whole.png")));
}

// A poster 100,000 pixels wide and a strip of it, in both arithmetics: the
// strip is the whole's row, and each pixel of the pc arithmetic the plain
// loop's count at its point.
// A part of a colour (0xRRGGBB) as linear light: the sRGB curve.
double Linear(uint32_t rgb, int shift) {
  const double v = ((rgb >> shift) & 0xff) / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

uint32_t Srgb(double linear, int shift) {
  const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<uint32_t>(std::lround(v * 255)) << shift;
}

// --samples K: each pixel the mean in linear light of the K pixels a render
// K times as large has in its place; a flat region as without; in strips
// that join and again from the PNG; counts as the pixels' own.
TEST(Render, SupersampledColoursAreTheMeanOfTheirSubPixelsInLinearLight) {
  Session session;
  auto render = [&](const std::string& region, std::vector<std::string> more) {
    std::vector<std::string> args = {"render", region};
    args.insert(args.end(), more.begin(), more.end());
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, 0) << result.err;
  };
  render("10,10,0.1", {"--size", "16x12", "-o", "flat.png"});
  render("-0.1,0,0.01", {"--size", "16x12", "--method", "smooth", "-o", "inside.png"});
  for (const std::string k : {"4", "9", "16"}) {
    render("10,10,0.1", {"--size", "16x12", "--samples", k, "-o", "flat" + k + ".png"});
    EXPECT_EQ(session.LoadPng("flat" + k + ".png"), session.LoadPng("flat.png")) << k;
    render("-0.1,0,0.01",
           {"--size", "16x12", "--method", "smooth", "--samples", k, "-o", "inside" + k + ".png"});
    EXPECT_EQ(session.LoadPng("inside" + k + ".png"), session.LoadPng("inside.png")) << k;
  }

  render(kBoundary, {"--size", "160x120", "--method", "modular", "--samples", "4", "-o", "s.png"});
  render(kBoundary, {"--size", "320x240", "--method", "modular", "-o", "large.png"});
  render(kBoundary, {"--size", "160x120", "--method", "modular", "-o", "one.png"});
  const Image sampled = session.LoadPng("s.png");
  const Image large = session.LoadPng("large.png");
  EXPECT_NE(sampled, session.LoadPng("one.png"));
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      uint32_t expected = 0;
      for (const int shift : {16, 8, 0}) {
        double sum = 0;
        for (int b = 0; b < 2; ++b) {
          for (int a = 0; a < 2; ++a) sum += Linear(large.At(2 * i + a, 2 * j + b), shift);
        }
        expected |= Srgb(sum / 4, shift);
      }
      ASSERT_EQ(sampled.At(i, j), expected) << i << ", " << j;
    }
  }
  EXPECT_EQ(PngTexts(session.Path("s.png")).at("Cardioid-Samples"), "4");
  render(kBoundary, {"--size", "160x120", "--method", "modular", "--samples", "4", "--rows", "0:45",
                     "-o", "a.png"});
  render(kBoundary, {"--size", "160x120", "--method", "modular", "--samples", "4", "--rows",
                     "45:120", "-o", "b.png"});
  Result result = session.RunArgs({"join", "a.png", "b.png", "-o", "joined.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(session.ReadFile("joined.png") == session.ReadFile("s.png"));
  result = session.RunArgs({"render", "--from", "s.png", "-o", "again.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(session.ReadFile("again.png") == session.ReadFile("s.png"));
  render(kBoundary, {"--size", "160x120", "-o", "plain.npy"});
  render(kBoundary, {"--size", "160x120", "--samples", "16", "-o", "sampled.npy"});
  EXPECT_TRUE(session.ReadFile("sampled.npy") == session.ReadFile("plain.npy"));
}

TEST(Render, APosterAHundredThousandPixelsWideAndAStripOfIt) {
  Session session;
  constexpr int kPosterWidth = 100000;
  for (const std::string arithmetic : {"pc", "exact"}) {
    SCOPED_TRACE(arithmetic);
    std::vector<std::string> whole = {"render",   "-0.5,0,0.0002", "--size",       "100000x2",
                                      "--method", "modular",       "--arithmetic", arithmetic};
    std::vector<std::string> strip = whole;
    whole.insert(whole.end(), {"-o", arithmetic + ".png"});
    strip.insert(strip.end(), {"--rows", "1:2", "-o", arithmetic + "-strip.png"});
    for (const std::vector<std::string>& args : {whole, strip}) {
      const Result result = session.RunArgs(args);
      ASSERT_EQ(result.status, 0) << result.err;
    }
    const Image all = session.LoadPng(arithmetic + ".png");
    const Image row = session.LoadPng(arithmetic + "-strip.png");
    ASSERT_EQ(all.width, kPosterWidth);
    ASSERT_EQ(all.height, 2);
    ASSERT_EQ(row.width, kPosterWidth);
    ASSERT_EQ(row.height, 1);
    EXPECT_TRUE(std::equal(row.rgb.begin(), row.rgb.end(), all.rgb.begin() + 3 * kPosterWidth));
    EXPECT_EQ(PngTexts(session.Path(arithmetic + "-strip.png")).at("Cardioid-Rows"), "1:2/2");
  }
  const Image pc = session.LoadPng("pc.png");
  const double step = static_cast<double>(static_cast<long double>(0.0002) / 2);
  const double left = -0.5 - step * kPosterWidth / 2;
  const double top = 0.0002 / 2;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < kPosterWidth; ++i) {
      const int count = reference::PlainEscapeCount(left + i * step, top - j * step);
      ASSERT_EQ(pc.At(i, j), PcRgb(15 - count % 16)) << i << ", " << j << ": " << count;
    }
  }
}

TEST(Render, TheRegionAsTypedAsAParameterFileHoldsItOrFromOne) {
  Session session;
  session.WriteFile("view.par", " -.5 \r\n 0 \r\n 2.5 \r\n");
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"render", "-0.5,0,2.5", "--size", "64x48"},
           {"render", "-.5 0 2.5", "--size", "64x48", "-o", "blanks.png"},
           {"render", session.ReadFile("view.par"), "--size", "64x48", "-o", "file_text.png"},
           {"render", "--from", "VIEW", "--size=64x48"},
       }) {
    const Result result = session.RunArgs(args);
    ASSERT_EQ(result.status, 0) << result.err;
  }
  // Without -o: NAME.png from --from NAME, else render.png.
  const std::string whole = session.ReadFile("render.png");
  for (const char* same : {"blanks.png", "file_text.png", "VIEW.png"}) {
    EXPECT_EQ(session.ReadFile(same), whole) << same;
  }
  EXPECT_EQ(PngTexts(session.Path("render.png")),
            (std::map<std::string, std::string>{
                {"Software", PngTexts(session.Path("render.png")).at("Software")},
                {"Cardioid-Region", "-.5,0,2.5"},
                {"Cardioid-Method", "cutoff"},
                {"Cardioid-Map", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"},
                {"Cardioid-Adapter", "le"}}));
  // At 4:3 it shows the part of the plane that Generate's 640 x 200
  // picture shows: render column i is Generate's column 10 i, and render
  // row 6 k is Generate's row 25 k. (Not on the real axis, which render
  // row 24 lies on exactly and Generate's running sum of rows misses by a
  // rounding, a world apart on the needle of the set.)
  ASSERT_EQ(session.Run("wview{Enter}g{png generated.png}xq").status, 0);
  const Image render = session.LoadPng("render.png");
  const Image generated = session.LoadPng("generated.png");
  for (int j = 0; j < 48; j += j == 18 ? 12 : 6) {
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(render.At(i, j), generated.At(i * 10, j * 25 / 6)) << i << ", " << j;
    }
  }
}

TEST(Render, ImportOfARenderWritesTheRegionAsTheProgramWould) {
  Session session;
  ASSERT_EQ(session.Run("wtyped{Enter}-0.7436438870371,0.1318259042053,1.5E-10{Enter}q").status, 0);
  ASSERT_EQ(session.RunArgs({"render", "--from", "typed", "--size", "8x6"}).status, 0);
  ASSERT_EQ(session.RunArgs({"import", "typed.png", "back"}).status, 0);
  EXPECT_EQ(session.ReadFile("back.par"), session.ReadFile("typed.par"));
  // Only the chunks before the image data are read: a file cut there will do.
  const std::string png = session.ReadFile("typed.png");
  session.WriteFile("head.png", png.substr(0, png.find("IDAT")));
  ASSERT_EQ(session.RunArgs({"import", "head.png", "head"}).status, 0);
  EXPECT_EQ(session.ReadFile("head.par"), session.ReadFile("typed.par"));
}

// A value in a PNG that render --from or explore --from takes its options
// from is the PNG's fault, not the command line's: status 1, one line naming
// the PNG and the chunk, nothing written.
TEST(Render, ABadValueInAPngItStartsFromIsAFileError) {
  Session session;
  ASSERT_EQ(session.RunArgs({"render", "-.5,0,2.5", "--size", "8x6", "-o", "good.png"}).status, 0);
  const std::string good = session.ReadFile("good.png");
  struct Case {
    std::string png;
    std::string error;
  };
  const std::string start = "cardioid: cannot read 'bad.png': its ";
  for (const Case& c : {
           Case{WithText(good, "Cardioid-Map", "purple"),
                "Cardioid-Map 'purple' is not normal, rainbow or sixteen colour numbers 0 to 15 "
                "joined by commas"},
           Case{WithText(good, "Cardioid-Iterations", "1"),
                "Cardioid-Iterations '1' is not a whole number from 2 to 1000000000, auto or "
                "auto:MAX"},
           Case{WithText(good, "Cardioid-Method", "fancy"),
                "Cardioid-Method 'fancy' is not cutoff, modular or smooth"},
           Case{WithText(good, "Cardioid-Density", "0"),
                "Cardioid-Density '0' is not a number above 0, up to 1000000"},
           Case{WithText(good, "Cardioid-Offset", "1e16"),
                "Cardioid-Offset '1e16' is not a number from -1e15 to 1e15"},
           Case{WithText(good, "Cardioid-Arithmetic", "fast, 8-bit"),
                "Cardioid-Arithmetic 'fast' is not pc or exact"},
           Case{WithText(good, "Cardioid-Rows", "6:2/6"), "Cardioid-Rows '6:2/6' is not A:B/H"},
           Case{WithWidth(good, 1000001),
                "IHDR size '1000001x6' is not WxH, each a whole number from 1 to 1000000"},
       }) {
    SCOPED_TRACE(c.error);
    session.WriteFile("bad.png", c.png);
    const std::vector<std::string> before = session.Names();
    Result result = session.RunArgs({"render", "--from", "bad.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, start + c.error + "\n");
    EXPECT_EQ(session.Names(), before);
  }
  // The explorer takes the iterations alone.
  session.WriteFile("bad.png", WithText(good, "Cardioid-Iterations", "1"));
  const Result result = session.RunArgs(
      {"explore", "--from", "bad.png", "--headless", "--size", "4x3", "--keys", "q"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            start + "Cardioid-Iterations '1' is not a whole number from 2 to 1000000000\n");
}

// Whether the child has ended, within `seconds`; it is left to be waited for.
bool EndsWithin(pid_t pid, int seconds) {
  for (int tenth = 0; tenth < seconds * 10; ++tenth) {
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(Render, CtrlCLeavesNoFileAndTheOldOneAsItWas) {
  Session session;
  session.WriteFile("out.png", "old");
  const std::vector<std::string> before = session.Names();
  // Ctrl-C must reach the child as it would from a terminal, whatever this
  // test was started with.
  std::signal(SIGINT, SIG_DFL);
  for (const char* output : {"out.png", "new.png"}) {
    SCOPED_TRACE(output);
    Child child(session.Dir(),
                {"render", "-0.2,0,0.2", "--size", "16384x16384", "--threads", "2", "-o", output});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child.Pid(), SIGINT);
    ASSERT_TRUE(EndsWithin(child.Pid(), 20));
    EXPECT_EQ(child.Wait(), 128 + SIGINT) << child.Err();
    EXPECT_EQ(session.Names(), before);
    EXPECT_EQ(session.ReadFile("out.png"), "old");
  }
}

// Runs cardioid with standard error on a terminal; what it wrote there.
std::string OnTerminal(const Session& session, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {CardioidBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options;
  options.dir = session.Dir();
  options.out = kDiscard;
  const Output run = RunOnTerminal(argv, options);
  EXPECT_EQ(run.status, 0);
  return run.out;
}

TEST(Render, AProgressBarOnATerminalUnlessQuiet) {
  Session session;
  // Nearly all inside: most pixels take the whole loop, long enough for a bar.
  const std::vector<std::string> slow = {"render",    "-0.4,0,0.5", "--size",
                                         "1500x1000", "--threads",  "2"};
  const std::string bar = OnTerminal(session, slow);
  EXPECT_NE(bar.find("/1000 rows"), std::string::npos) << bar;
  EXPECT_NE(bar.find("Mpixel/s"), std::string::npos) << bar;
  EXPECT_NE(bar.find(" left"), std::string::npos) << bar;
  EXPECT_TRUE(bar.ends_with(std::string(79, ' ') + "\r")) << bar;  // wiped at the end
  std::vector<std::string> quiet = slow;
  quiet.push_back("--quiet");
  EXPECT_EQ(OnTerminal(session, quiet), "");
}

}  // namespace
}  // namespace cardioid::testing
