// cardioid explore --headless: the region arithmetic of the wheel, drags and
// rectangles seen through {view}, history, and pictures and saves that
// render makes again byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/png_texts.h"
#include "deep/deep_locations.h"
#include "deep/exact_region.h"
#include "deep/mp_real.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

// kSize must spell the same two numbers; the scripts' positions and the expected centres below are
// worked out for this window.
constexpr int kWidth = 240;
constexpr int kHeight = 150;
const std::string kSize = "240x150";

// The extra arguments go last, so a test can append a region or further options to the fixed ones.
Result Explore(const Session& session, const std::string& keys,
               std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"explore", "--headless", "--size", kSize, "--keys", keys};
  args.insert(args.end(), extra.begin(), extra.end());
  return session.RunArgs(args);
}

nlohmann::json ViewOf(const Session& session, const std::string& name) {
  return nlohmann::json::parse(session.ReadFile(name));
}

// The point at window position (x, y) of a {view}, and the pixel spacing,
// at 2000 bits.
struct Point {
  deep::MpReal x{2000}, y{2000}, s{2000};
};
// The region gives the centre and the height, so the spacing is height / h, and it must be worked
// out before the two offsets that use it. Window y grows downwards and the plane's upwards, hence
// h / 2 - y. In a 240x150 window with height 0.0015 the spacing is 0.00001, and position (200, 20)
// lies 80 spacings right of the centre and 55 above it.
Point PointOf(const nlohmann::json& view, double x, double y) {
  const deep::ExactRegion region = deep::ParseExactRegion(view["region"].get<std::string>());
  const int w = view["size"][0], h = view["size"][1];
  Point p;
  deep::SetDecimal(p.s.get(), region.height);
  mpfr_div_si(p.s.get(), p.s.get(), h, MPFR_RNDN);
  deep::MpReal offset(2000);
  deep::SetDecimal(p.x.get(), region.cx);
  mpfr_mul_d(offset.get(), p.s.get(), x - w / 2.0, MPFR_RNDN);
  mpfr_add(p.x.get(), p.x.get(), offset.get(), MPFR_RNDN);
  deep::SetDecimal(p.y.get(), region.cy);
  mpfr_mul_d(offset.get(), p.s.get(), h / 2.0 - y, MPFR_RNDN);
  mpfr_add(p.y.get(), p.y.get(), offset.get(), MPFR_RNDN);
  return p;
}

// How far apart two points are, in pixels of the spacing of `b`.
double PixelsApart(const Point& a, const Point& b) {
  // The subtraction and the division are done at full precision, and only the quotient becomes a
  // double. In a deep view the two coordinates agree in far more digits than a double holds, so
  // converting them first would give a distance of 0.
  deep::MpReal d(2000);
  mpfr_sub(d.get(), a.x.get(), b.x.get(), MPFR_RNDN);
  mpfr_div(d.get(), d.get(), b.s.get(), MPFR_RNDN);
  const double dx = mpfr_get_d(d.get(), MPFR_RNDN);
  mpfr_sub(d.get(), a.y.get(), b.y.get(), MPFR_RNDN);
  mpfr_div(d.get(), d.get(), b.s.get(), MPFR_RNDN);
  return std::hypot(dx, mpfr_get_d(d.get(), MPFR_RNDN));
}

TEST(Explore, TheWheelKeepsThePointUnderThePointerAtAnyDepth) {
  Session session;
  // 120 notches in: far below what doubles resolve.
  std::string keys = "{view 0.json}";
  for (int k = 0; k < 6; ++k) keys += "{wheel 20 " + std::to_string(50 + 20 * k) + " 40}";
  keys += "{view 1.json}{wheel -1 200 20}{view 2.json}";
  const Result r = Explore(session, keys, {"-0.74529,0.113075,0.0015", "--iterations", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json deep = ViewOf(session, "1.json");
  EXPECT_EQ(deep["history"], nlohmann::json::array({121, 121}));
  const deep::ExactRegion region = deep::ParseExactRegion(deep["region"].get<std::string>());
  deep::MpReal height(64);
  deep::SetDecimal(height.get(), region.height);
  EXPECT_NEAR(mpfr_get_d(height.get(), MPFR_RNDN) / std::ldexp(0.0015, -120), 1, 1e-15);
  EXPECT_LT(PixelsApart(PointOf(deep, 200, 20), PointOf(ViewOf(session, "2.json"), 200, 20)), 1e-3);
  // Every wheel item's point stayed: the last one's at least.
  const nlohmann::json start = ViewOf(session, "0.json");
  EXPECT_EQ(start["size"], nlohmann::json::array({kWidth, kHeight}));
  EXPECT_EQ(start["automatic"], false);
}

// c = i lies at window position (98, 9) of the full view at 160 x 90; 334
// notches there, to a Height of 7e-101, keep it under the pointer to a
// small fraction of the last view's pixel.
TEST(Explore, ThePointUnderThePointerStaysThroughHundredsOfNotches) {
  Session session;
  const Result r = session.RunArgs({"explore", "--headless", "--size", "160x90", "--keys",
                                    "{wheel 100 98 9}{wheel 100 98 9}{wheel 100 98 9}"
                                    "{wheel 34 98 9}{view v.json}"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json view = ViewOf(session, "v.json");
  EXPECT_EQ(view["history"], nlohmann::json::array({335, 335}));
  Point i = PointOf(view, 98, 9);
  mpfr_set_si(i.x.get(), 0, MPFR_RNDN);
  mpfr_set_si(i.y.get(), 1, MPFR_RNDN);
  EXPECT_LT(PixelsApart(PointOf(view, 98, 9), i), 1e-3);
}

// A held zoom's view depends only on the time held and the rate: its
// Height is 2^(rate x seconds) times the view's it began at, the point under
// the pointer stays there, and the whole hold is one view in history. The
// rate is a doubling a second at first, and { } halve and double it.
TEST(Explore, AHeldZoomReachesTheViewItsTimeAndRateGive) {
  struct Case {
    const char* start;
    std::string keys;  // before the hold
    std::string hold;
    double x, y, doublings;
  };
  const std::vector<Case> cases = {
      {"-0.74529,0.113075,0.0015", "", "{hold in 60 40 1500}", 60, 40, 1.5},
      {"-0.74529,0.113075,0.0015", "}}", "{hold out 200 17 1000}", 200, 17, -4},
      {"-0.74529,0.113075,0.0015", "{{{{{{{{", "{hold in 7 140 2000}", 7, 140, 0.25},
      {"-0.74529,0.113075,0.0015", "", "{hold in 30 30 0}", 30, 30, 0},
      // Deep, and farther than a double's exponent reaches in one step.
      {"-1.25066,0.02012,1e-200", "}}}}}}", "{hold in 101 3 250000}", 101, 3, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hold);
    Session session;
    const Result r = Explore(session, c.keys + "{view 0.json}" + c.hold + "{view 1.json}",
                             {c.start, "--iterations", "200"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json before = ViewOf(session, "0.json");
    const nlohmann::json after = ViewOf(session, "1.json");
    EXPECT_EQ(after["history"],
              nlohmann::json::array({c.doublings == 0 ? 1 : 2, c.doublings == 0 ? 1 : 2}));
    deep::MpReal ratio(2000), h(2000);
    deep::SetDecimal(ratio.get(),
                     deep::ParseExactRegion(before["region"].get<std::string>()).height);
    deep::SetDecimal(h.get(), deep::ParseExactRegion(after["region"].get<std::string>()).height);
    mpfr_div(ratio.get(), ratio.get(), h.get(), MPFR_RNDN);
    mpfr_log2(ratio.get(), ratio.get(), MPFR_RNDN);
    EXPECT_NEAR(mpfr_get_d(ratio.get(), MPFR_RNDN), c.doublings, 1e-12);
    EXPECT_LT(PixelsApart(PointOf(before, c.x, c.y), PointOf(after, c.x, c.y)), 1e-3);
  }
}

// Moves past what a region may hold (its digits, its exponent) are refused:
// the view stays, each says why in one line, and the script goes on.
TEST(Explore, MovesPastTheDepthBoundsAreRefusedAndTheViewStays) {
  const struct {
    std::string region, keys;
    // How many: the zooms out that the region reader refuses depend on
    // whether its bound is a Height of 1e1000000 or an exponent of 1000000.
    std::size_t fewest, most;
  } cases[] = {
      {"-0.75,0.1,1e-100010", "{Left}{wheel 1 3 3}{drag 1 1 5 5}{rdrag 2 2 8 8}", 4, 4},
      {"-0.75,0.1,1e1000000", "----{wheel -2 2 2}", 2, 5},
      {"0.25,0,1e-999999", "{rdrag 2 2 8 8}", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region + " " + c.keys);
    Session session;
    const Result r = session.RunArgs({"explore", c.region, "--headless", "--size", "16x12",
                                      "--iterations", "100", "--keys", c.keys});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.err);
    std::size_t refusals = 0;
    for (std::string line; std::getline(lines, line); ++refusals) {
      EXPECT_TRUE(line.starts_with("cardioid explore: the view stays: the region '")) << line;
    }
    EXPECT_GE(refusals, c.fewest);
    EXPECT_LE(refusals, c.most);
  }
  // Where the picture is cheap: the view is the one the refused moves left.
  Session session;
  const Result r =
      session.RunArgs({"explore", "-0.75,0.1,1e-100010", "--headless", "--size", "16x12",
                       "--iterations", "100", "--keys", "{Left}{drag 1 1 5 5}{view v.json}"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json view = ViewOf(session, "v.json");
  EXPECT_EQ(view["region"], "-0.75,0.1,1e-100010");
  EXPECT_EQ(view["history"], nlohmann::json::array({1, 1}));
}

TEST(Explore, DragsPanByThePixelsDraggedAndRectanglesFillTheWindow) {
  Session session;
  const Result r = Explore(
      session, "{view 0.json}{drag 100 90 130 70}{view 1.json}{rdrag 40 30 100 50}{view 2.json}",
      {"-0.75,0.1,0.01"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json v0 = ViewOf(session, "0.json"), v1 = ViewOf(session, "1.json"),
                       v2 = ViewOf(session, "2.json");
  EXPECT_LT(PixelsApart(PointOf(v0, 100, 90), PointOf(v1, 130, 70)), 1e-3);
  EXPECT_LT(PixelsApart(PointOf(v0, 7, 3), PointOf(v1, 37, -17)), 1e-3);
  // The rectangle's centre at the centre; its width (60 of 240) fills it.
  EXPECT_LT(PixelsApart(PointOf(v1, 70, 40), PointOf(v2, kWidth / 2.0, kHeight / 2.0)), 1e-3);
  EXPECT_LT(PixelsApart(PointOf(v1, 40, 40), PointOf(v2, 0, kHeight / 2.0)), 1e-3);
  EXPECT_EQ(v2["history"], nlohmann::json::array({3, 3}));
}

TEST(Explore, BackAndForwardReturnTheSameViewsAndPictures) {
  Session session;
  // Three notches, a step right and a zoom make six views after the start is counted as the first.
  // Two steps back lead to the fourth, and two forward to the sixth.
  const Result r = Explore(session,
                           "{wheel 3 60 50}{png a.png}{view a.json}{Right}+{view b.json}"
                           "{Backspace}{Alt+Left}{view back.json}{png back.png}"
                           "{Alt+Right}{Alt+Right}{view forward.json}{Home}{view home.json}");
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json a = ViewOf(session, "a.json"), back = ViewOf(session, "back.json");
  EXPECT_EQ(a["history"], nlohmann::json::array({4, 4}));
  EXPECT_EQ(back["history"], nlohmann::json::array({4, 6}));
  // The history differs by design, 4 of 4 against 4 of 6, so it is removed before the rest is
  // compared.
  a.erase("history");
  back.erase("history");
  EXPECT_EQ(a, back);
  EXPECT_EQ(session.ReadFile("a.png"), session.ReadFile("back.png"));
  nlohmann::json b = ViewOf(session, "b.json"), forward = ViewOf(session, "forward.json");
  EXPECT_EQ(forward["history"], nlohmann::json::array({6, 6}));
  b.erase("history");
  forward.erase("history");
  EXPECT_EQ(b, forward);
  const nlohmann::json home = ViewOf(session, "home.json");
  EXPECT_EQ(home["region"], "-0.5,0,2.5");
  // Home adds a view to the history instead of going back to the first one.
  EXPECT_EQ(home["history"], nlohmann::json::array({7, 7}));
}

TEST(Explore, AutomaticIterationsAskedForAgainKeepTheViewTheyRaised) {
  Session session;
  const Result r = Explore(session, "{view a.json}a{view b.json}",
                           {"-0.743643887037151,0.131825904205330,1e-10"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json a = ViewOf(session, "a.json");
  EXPECT_GT(a["iterations"], 3135) << "the automatic choice raised them";
  EXPECT_EQ(ViewOf(session, "b.json"), a);
  EXPECT_EQ(r.err, "cardioid explore: iterations: automatic already\n");
}

// A palette colours the explorer's picture as it colours render's of the
// view, and its saves carry it back to render --from.
TEST(Explore, APaletteColoursThePictureAsRendersAndItsSaves) {
  Session session;
  const Result r = Explore(session, "{png view.png}{view view.json}s",
                           {"-0.74529,0.113075,0.0015", "--palette", "ice"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json view = ViewOf(session, "view.json");
  const Result render = session.RunArgs({"render", view["region"], "--size", kSize, "--iterations",
                                         std::to_string(view["iterations"].get<int>()), "--palette",
                                         "ice", "-o", "render.png"});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_EQ(session.LoadPng("view.png"), session.LoadPng("render.png"));
  ASSERT_EQ(session.RunArgs({"render", "--from", "explore-0001.png", "-o", "again.png"}).status, 0);
  EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("explore-0001.png"));
  EXPECT_EQ(session.LoadPng("again.png"), session.LoadPng("render.png"));
  const Result help = session.RunArgs({"explore", "--palette", "help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("ultra ")) << help.out;
}

// Each view's smooth colours take the density render chooses for it, until
// [ or ] sets one from the density shown; a PNG that names one keeps it.
TEST(Explore, EachViewChoosesItsDensityAsRenderDoesUnlessOneIsSet) {
  Session session;
  const std::string region = "-0.74529,0.113075,0.0015";
  Result r =
      Explore(session, "{view a.json}]{view b.json}s{wheel 3 100 70}{view c.json}", {region});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ViewOf(session, "a.json")["density"], 0.5);
  EXPECT_EQ(ViewOf(session, "b.json")["density"], 1);
  EXPECT_EQ(ViewOf(session, "c.json")["density"], 1);
  r = Explore(session, "{view d.json}", {"--from", "explore-0001.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ViewOf(session, "d.json")["density"], 1);
}

// Each colouring through {png} and s: the picture is render's of the view,
// and render --from the saved PNG writes the same bytes.
TEST(Explore, PicturesAndSavesAreRendersOfTheView) {
  struct Case {
    std::string name, region, keys;
  };
  const std::vector<Case> cases = {
      {"smooth, automatic", "-0.74529,0.113075,0.0015", "]"},
      {"cutoff, the pc arithmetic", "-0.5,0,2.5", "m{Left}"},
      {"modular, rainbow, deep",
       "-1.74995768370609350360221450607069970727110579726252077930242837"
       ",0.00000000000000000000000000000000000000000001,3e-40",
       "mm{F10}{wheel 1 20 30}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    // Two saves in a row must take two numbers and hold the same bytes.
    const Result r = Explore(session, c.keys + "{png view.png}{view view.json}ss", {c.region});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json view = ViewOf(session, "view.json");
    // The view dump supplies render's arguments, except the map, which is chosen by looking for
    // "rainbow" in the case's name. A new case that uses the rainbow map therefore needs that word
    // in its name.
    const Result render = session.RunArgs(
        {"render", view["region"], "--size", kSize, "--iterations",
         std::to_string(view["iterations"].get<int>()), "--method", view["method"], "--map",
         c.name.find("rainbow") != std::string::npos ? "rainbow" : "normal", "--density",
         std::to_string(view["density"].get<double>()), "-o", "render.png"});
    ASSERT_EQ(render.status, 0) << render.err;
    // This compares decoded images, while the saves below are compared byte for byte.
    EXPECT_EQ(session.LoadPng("view.png"), session.LoadPng("render.png"));
    EXPECT_EQ(session.ReadFile("explore-0001.png"), session.ReadFile("view.png"));
    EXPECT_EQ(session.ReadFile("explore-0002.png"), session.ReadFile("view.png"));
    ASSERT_EQ(session.RunArgs({"render", "--from", "explore-0001.png", "-o", "again.png"}).status,
              0);
    EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("explore-0001.png"));
  }
}

// At depth a pan keeps the last view's reference orbit: the save says so,
// render --from makes it again byte for byte and counts as render does
// about the view's own orbit; a move out of the orbit's reach makes its own.
TEST(Explore, APanAtDepthKeepsTheLastViewsReferenceOrbit) {
  Session session;
  const std::string right = "{Right}{Right}{Right}{Right}{Right}{Right}";
  const Result r =
      session.RunArgs({"explore", "--headless", "--size", "48x27", "--iterations", "35494",
                       "--keys", "s{Right}s" + right + right + "s", deep::LocationRegion("e113")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, std::string> first = PngTexts(session.Path("explore-0001.png"));
  const std::map<std::string, std::string> panned = PngTexts(session.Path("explore-0002.png"));
  EXPECT_FALSE(first.contains("Cardioid-Reference"));
  ASSERT_TRUE(panned.contains("Cardioid-Reference"));
  EXPECT_NE(panned.at("Cardioid-Region"), first.at("Cardioid-Region"));
  // The first view's reference is a nucleus the finder found at its precision.
  EXPECT_TRUE(panned.at("Cardioid-Reference-Orbit")
                  .starts_with(first.at("Cardioid-Arithmetic").substr(7, 3) + " bits, period "))
      << panned.at("Cardioid-Reference-Orbit");
  ASSERT_EQ(session.RunArgs({"render", "--from", "explore-0002.png", "-o", "again.png"}).status, 0);
  EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("explore-0002.png"));
  ASSERT_EQ(session.RunArgs({"render", "--from", "explore-0002.png", "-o", "kept.npy"}).status, 0);
  ASSERT_EQ(session
                .RunArgs({"render", panned.at("Cardioid-Region"), "--size", "48x27", "--iterations",
                          "35494", "-o", "own.npy"})
                .status,
            0);
  EXPECT_EQ(session.ReadFile("kept.npy"), session.ReadFile("own.npy"));
  EXPECT_FALSE(PngTexts(session.Path("explore-0003.png")).contains("Cardioid-Reference"));
}

// A PNG's reference chunks that no picture could have written are refused,
// with the PNG named and nothing written.
TEST(Explore, MalformedReferenceChunksAreRefusedByRenderFrom) {
  Session session;
  ASSERT_EQ(Explore(session, "s{Right}s", {"-0.75,0.1,1e-3", "--iterations", "100"}).status, 0);
  const std::string png = session.ReadFile("explore-0002.png");
  const std::map<std::string, std::string> texts = PngTexts(session.Path("explore-0002.png"));
  ASSERT_TRUE(texts.contains("Cardioid-Reference"));
  const std::string orbit = "Cardioid-Reference-Orbit";
  const std::vector<std::string> bad = {
      WithText(png, orbit, "64 bits, period 0"),
      WithText(png, orbit, "99999999999999999999 bits"),
      WithText(png, orbit, " " + texts.at(orbit)),
      WithText(png, orbit, "8 bits"),  // coarser than the view's own
      WithText(png, "Cardioid-Reference", texts.at("Cardioid-Reference") + "1"),
      WithText(png, "Cardioid-Reference", "-0.75"),
      WithBadCrc(png, orbit),  // the point without its orbit
  };
  for (std::size_t k = 0; k < bad.size(); ++k) {
    SCOPED_TRACE(k);
    session.WriteFile("bad.png", bad[k]);
    const Result r = session.RunArgs({"render", "--from", "bad.png", "-o", "out.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.png"), std::string::npos) << r.err;
    EXPECT_FALSE(session.Exists("out.png"));
  }
}

// d lights smooth colours by the distance estimate, then as a slope, then
// not; a shaded picture and its saves, at the window's size and larger, are
// render's with the shade, and render --from makes them again byte for byte.
TEST(Explore, ShadedPicturesAndSavesAreRendersWithTheShade) {
  struct Case {
    std::string name, keys;
    std::vector<std::string> options, render;
  };
  const std::vector<Case> cases = {
      {"de by the key", "d", {}, {"--shade", "de"}},
      {"slope from the command line, larger",
       "S2",
       {"--shade", "slope", "--light", "120,0.8"},
       {"--shade", "slope", "--light", "120,0.8"}},
      {"slope by the keys, its light given",
       "dd",
       {"--light", "-30"},
       {"--shade", "slope", "--light", "-30"}},
  };
  const std::string region = "-0.745,0.113,0.01";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    std::vector<std::string> options = c.options;
    options.push_back(region);
    const Result r = Explore(session, c.keys + "{png view.png}{view view.json}s", options);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json view = ViewOf(session, "view.json");
    std::vector<std::string> render = {
        "render",       view["region"],
        "--size",       kSize,
        "--iterations", std::to_string(view["iterations"].get<int>()),
        "--method",     "smooth",
        "--density",    std::to_string(view["density"].get<double>()),
        "-o",           "render.png"};
    render.insert(render.end(), c.render.begin(), c.render.end());
    const Result rendered = session.RunArgs(render);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(session.LoadPng("view.png"), session.LoadPng("render.png"));
    const bool larger = c.keys.find('S') != std::string::npos;
    EXPECT_EQ(session.LoadPng("explore-0001.png").width, larger ? 2 * kWidth : kWidth);
    EXPECT_EQ(PngTexts(session.Path("explore-0001.png")).at("Cardioid-Shade"), c.render[1]);
    for (const std::string saved : {"explore-0001.png", "explore-0002.png"}) {
      if (!session.Exists(saved)) continue;
      ASSERT_EQ(session.RunArgs({"render", "--from", saved, "-o", "again.png"}).status, 0);
      EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile(saved)) << saved;
    }
  }
  // A third d turns the shade off: the picture is the unshaded one again.
  // Back to a view history keeps unshaded, the shade on, shows it shaded.
  Session session;
  ASSERT_EQ(Explore(session,
                    "{png plain.png}ddd{png again.png}{wheel 1 120 75}d{Backspace}{png back.png}",
                    {region})
                .status,
            0);
  ASSERT_EQ(Explore(session, "d{png shaded.png}", {region}).status, 0);
  EXPECT_TRUE(session.ReadFile("plain.png") == session.ReadFile("again.png"));
  EXPECT_TRUE(session.ReadFile("back.png") == session.ReadFile("shaded.png"));
  EXPECT_TRUE(session.ReadFile("back.png") != session.ReadFile("plain.png"));
  const Result bad = Explore(session, "", {"--shade", "bright", region});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--shade needs de, slope or none"), std::string::npos) << bad.err;
  EXPECT_EQ(Explore(session, "", {"--light", "400", region}).status, 2);
}

// Zoomed in where every pixel is far above a limit that grows with the
// depth alone, the automatic limit is render's: chosen from the view, and
// showing it.
TEST(Explore, TheAutomaticLimitIsRendersChoiceAndShowsTheView) {
  Session session;
  const std::string region =
      "-0.743643887037158704752191506114774,0.131825904205311970493132056385139,4e-18";
  const Result r = Explore(session, "{view view.json}{png view.png}", {region});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json view = ViewOf(session, "view.json");
  EXPECT_EQ(view["automatic"], true);
  ASSERT_EQ(session.RunArgs({"render", region, "--size", kSize, "-o", "render.png"}).status, 0);
  EXPECT_EQ(std::to_string(view["iterations"].get<int>()),
            PngTexts(session.Path("render.png")).at("Cardioid-Iterations"));
  const Image image = session.LoadPng("view.png");
  std::set<uint32_t> colors;
  for (int j = 0; j < image.height; ++j) {
    for (int i = 0; i < image.width; ++i) colors.insert(image.At(i, j));
  }
  EXPECT_GT(colors.size(), 50U);
}

TEST(Explore, LargerSavesAreRendersAtTwiceOrFourTimesTheSize) {
  Session session;
  // The first number is taken, so saves must start at 0002 and leave this file as it is.
  session.WriteFile("explore-0001.png", "someone's file");
  // Esc drops the first "S" without using a number; the two saves after it get 0002 and 0003.
  const Result r = Explore(session, "S{Esc}S2S4", {"-0.75,0.1,0.01"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(session.ReadFile("explore-0001.png"), "someone's file");
  EXPECT_EQ(session.LoadPng("explore-0002.png").width, 2 * kWidth);
  EXPECT_EQ(session.LoadPng("explore-0003.png").height, 4 * kHeight);
  ASSERT_EQ(session.RunArgs({"render", "--from", "explore-0003.png", "-o", "again.png"}).status, 0);
  EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("explore-0003.png"));
}

TEST(Explore, WorkFilesAreWrittenWhereAParameterFileHoldsTheRegion) {
  Session session;
  // The pointer is at the window's centre, so two notches keep the centre and divide the height
  // 2.5 by 4, giving .625. After 60 more the region no longer fits a parameter file: the second
  // "w" is refused with a message, and the run still ends with status 0.
  const Result r =
      Explore(session, "{wheel 2 120 75}wview{Enter}{png view.png}{wheel 60 10 10}wdeep{Enter}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("more digits than a parameter file holds"), std::string::npos) << r.err;
  EXPECT_FALSE(session.Exists("deep.par"));
  EXPECT_EQ(session.ReadFile("view.par"), "-.5 \r\n 0 \r\n .625 \r\n");
  // Read back as the PC program reads it: the same view and picture.
  const Result back = Explore(session, "{view f.json}{png from.png}", {"--from", "view"});
  ASSERT_EQ(back.status, 0) << back.err;
  // The region keeps the file's own spelling, -.5 and not -0.5.
  EXPECT_EQ(ViewOf(session, "f.json")["region"], "-.5,0,.625");
  EXPECT_EQ(session.ReadFile("from.png"), session.ReadFile("view.png"));
}

// A view whose numbers a parameter file holds, given so or reached by wheel
// zooms off the centre, is written by w, and its save imported to the same
// file; one whose numbers it cannot hold (more digits, beyond a double's
// range) is refused.
TEST(Explore, WorkFilesAndImportsHoldEveryViewTheirNumbersHold) {
  const struct {
    std::string region, keys;
    bool held;
    std::string par;  // when known
  } cases[] = {
      {"0.69791666666666,-0.88541666666669,6.25e-1", "", true,
       " .69791666666666 \r\n-.8854166666666901 \r\n .625 \r\n"},
      {"-0.5,0,2.5", "{wheel 10 37 101}", true, ""},
      {"-0.5,0,2.5", "{wheel 10 37 101}{wheel 2 200 20}", true, ""},
      {"-0.5,0,2.5", "{wheel 25 37 101}", true, ""},
      {"0.12345678901234567,0,1", "", false, ""},
      {"0,0,1e400", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region + " " + c.keys);
    Session session;
    const Result r = Explore(session, c.keys + "wview{Enter}s", {c.region, "--iterations", "64"});
    ASSERT_EQ(r.status, 0) << r.err;
    if (!c.held) {
      EXPECT_NE(r.err.find("more digits than a parameter file holds"), std::string::npos) << r.err;
      EXPECT_FALSE(session.Exists("view.par"));
      continue;
    }
    ASSERT_TRUE(session.Exists("view.par")) << r.err;
    if (!c.par.empty()) {
      EXPECT_EQ(session.ReadFile("view.par"), c.par);
    }
    const Result imported = session.RunArgs({"import", "explore-0001.png", "imported"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(session.ReadFile("imported.par"), session.ReadFile("view.par"));
  }
}

TEST(Explore, FailedSavesAreReportedAndTheExplorerGoesOn) {
  // The first directory is made read-only so that saves fail there; the view dump needs the second
  // one, where the program can still write.
  Session session, elsewhere;
  // Run as root, the program runs as the unprivileged user, who owns both
  // directories and may write only in the other one.
  if (geteuid() == 0) {
    for (const Session* s : {&session, &elsewhere}) {
      ASSERT_EQ(chown(s->Dir().c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
  }
  chmod(session.Dir().c_str(), 0500);
  const Result r =
      session.RunArgsUnprivileged({"explore", "--headless", "--size", kSize, "--keys",
                                   "swx{Enter}+{view " + elsewhere.Path("v.json").string() + "}"});
  // Write permission returns before the checks, so it is restored even if one of them fails.
  chmod(session.Dir().c_str(), 0700);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cardioid explore: cannot create 'explore-0001.png'"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("cardioid explore: cannot create 'x.par'"), std::string::npos) << r.err;
  // The "+" typed after both failures has added a second view, so the explorer was still taking
  // keys.
  EXPECT_EQ(ViewOf(elsewhere, "v.json")["history"], nlohmann::json::array({2, 2}));
}

// {view FILE} refuses what a work file refuses: a pipe (here with a reader,
// which takes whatever is written), a device and a directory end the script
// with status 1 and one line, and leave them as they were.
TEST(Explore, ViewsAreNotWrittenIntoPipesDevicesOrDirectories) {
  Session session;
  ASSERT_EQ(mkfifo(session.Path("pipe").c_str(), 0600), 0);
  const int reader = open(session.Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::filesystem::create_symlink("/dev/null", session.Path("null"));
  std::filesystem::create_directory(session.Path("dir"));
  for (const auto& [name, why] :
       std::vector<std::pair<std::string, std::string>>{{"pipe", "not a regular file"},
                                                        {"null", "not a regular file"},
                                                        {"dir", "Is a directory"}}) {
    SCOPED_TRACE(name);
    const Result r = Explore(session, "{view " + name + "}");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cardioid: cannot create '" + name + "': " + why + "\n");
  }
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the pipe";
  close(reader);
  EXPECT_EQ(session.Names(), (std::vector<std::string>{"dir", "null", "pipe"}));
}

TEST(Explore, MalformedScriptsAndOptionsAreRefused) {
  Session session;
  const std::vector<std::pair<std::string, std::string>> scripts = {
      {"{wheel 0 1 1}", "{wheel 0 1 1}"},       {"{hold up 1 1 5}", "{hold up 1 1 5}"},
      {"{hold in 1 1 -5}", "{hold in 1 1 -5}"}, {"{hold out 1 1}", "{hold out 1 1}"},
      {"{drag 1 2 3}", "{drag 1 2 3}"},         {"{screen a.json}", "{screen a.json}"},
      {"{move 99999 1}", "{move 99999 1}"},     {"{Nope}", "{Nope}"},
  };
  for (const auto& [keys, named] : scripts) {
    const Result r = Explore(session, keys);
    EXPECT_EQ(r.status, 2) << keys;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  }
  EXPECT_EQ(session.RunArgs({"explore", "--headless", "--keys", "q"}).status, 2);
  EXPECT_EQ(session.RunArgs({"explore", "--headless", "--size", "2x2", "1,2"}).status, 2);
  EXPECT_EQ(session.RunArgs({"explore", "--headless", "--size", "2x2", "--from", "none"}).status,
            1);
  EXPECT_TRUE(session.Names().empty());
}

TEST(Explore, NGoesToTheMinibrotNearThePointerAndNDeeperOnTheWayThere) {
  Session session;
  // The pointer on the period-3 minibrot of the full view's antenna.
  Result r = Explore(session, "{move 128 75}n{view near.json}", {"-1.8,0,0.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "cardioid explore: minibrot of period 3, size 1.904e-2\n");
  EXPECT_EQ(ViewOf(session, "near.json")["region"], "-1.75487766624669276,0,7.614e-2");
  // Without a pointer, from the centre; N goes on toward it, and where
  // nothing is near the view stays and says why.
  r = Explore(session, "n{view 1.json}N{view 2.json}{Home}N{view home.json}",
              {"-0.7436438870371587,0.1318259042053,1e-3", "--iterations", "2000"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream said(r.err);
  std::string line;
  for (const std::string expected : {"cardioid explore: minibrot of period 39, size 2.166e-6",
                                     "cardioid explore: minibrot of period 78, size 1.094e-6"}) {
    std::getline(said, line);
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(ViewOf(session, "1.json")["region"],
            "-0.7436423016578859461186,0.1318265198125947234992,8.663e-6");
  EXPECT_EQ(ViewOf(session, "2.json")["region"],
            "-0.7436441720129632863443,0.1318253973950326985001,4.378e-6");
  r = Explore(session, "{move 10 10}N{view far.json}", {"1,1,0.01"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "cardioid explore: no minibrot near: its orbit escapes at iteration 2\n");
  EXPECT_EQ(ViewOf(session, "far.json")["region"], "1,1,0.01");
}

}  // namespace
}  // namespace cardioid::testing
