// cardioid explore --headless: the region arithmetic of the wheel, drags and
// rectangles seen through {view}, history, and pictures and saves that
// render makes again byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/png_texts.h"
#include "deep/exact_region.h"
#include "deep/mp_real.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 150;
const std::string kSize = "240x150";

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
  EXPECT_LT(PixelsApart(PointOf(deep, 200, 20), PointOf(ViewOf(session, "2.json"), 200, 20)), 1e-6);
  // Every wheel item's point stayed: the last one's at least.
  const nlohmann::json start = ViewOf(session, "0.json");
  EXPECT_EQ(start["size"], nlohmann::json::array({kWidth, kHeight}));
  EXPECT_EQ(start["automatic"], false);
}

TEST(Explore, DragsPanByThePixelsDraggedAndRectanglesFillTheWindow) {
  Session session;
  const Result r = Explore(
      session, "{view 0.json}{drag 100 90 130 70}{view 1.json}{rdrag 40 30 100 50}{view 2.json}",
      {"-0.75,0.1,0.01"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json v0 = ViewOf(session, "0.json"), v1 = ViewOf(session, "1.json"),
                       v2 = ViewOf(session, "2.json");
  EXPECT_LT(PixelsApart(PointOf(v0, 100, 90), PointOf(v1, 130, 70)), 1e-6);
  EXPECT_LT(PixelsApart(PointOf(v0, 7, 3), PointOf(v1, 37, -17)), 1e-6);
  // The rectangle's centre at the centre; its width (60 of 240) fills it.
  EXPECT_LT(PixelsApart(PointOf(v1, 70, 40), PointOf(v2, kWidth / 2.0, kHeight / 2.0)), 1e-6);
  EXPECT_LT(PixelsApart(PointOf(v1, 40, 40), PointOf(v2, 0, kHeight / 2.0)), 1e-6);
  EXPECT_EQ(v2["history"], nlohmann::json::array({3, 3}));
}

TEST(Explore, BackAndForwardReturnTheSameViewsAndPictures) {
  Session session;
  const Result r = Explore(session,
                           "{wheel 3 60 50}{png a.png}{view a.json}{Right}+{view b.json}"
                           "{Backspace}{Alt+Left}{view back.json}{png back.png}"
                           "{Alt+Right}{Alt+Right}{view forward.json}{Home}{view home.json}");
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json a = ViewOf(session, "a.json"), back = ViewOf(session, "back.json");
  EXPECT_EQ(a["history"], nlohmann::json::array({4, 4}));
  EXPECT_EQ(back["history"], nlohmann::json::array({4, 6}));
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
  EXPECT_EQ(home["history"], nlohmann::json::array({7, 7}));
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
    const Result r = Explore(session, c.keys + "{png view.png}{view view.json}ss", {c.region});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json view = ViewOf(session, "view.json");
    const Result render = session.RunArgs(
        {"render", view["region"], "--size", kSize, "--iterations",
         std::to_string(view["iterations"].get<int>()), "--method", view["method"], "--map",
         c.name.find("rainbow") != std::string::npos ? "rainbow" : "normal", "--density",
         std::to_string(view["density"].get<double>()), "-o", "render.png"});
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(session.LoadPng("view.png"), session.LoadPng("render.png"));
    EXPECT_EQ(session.ReadFile("explore-0001.png"), session.ReadFile("view.png"));
    EXPECT_EQ(session.ReadFile("explore-0002.png"), session.ReadFile("view.png"));
    ASSERT_EQ(session.RunArgs({"render", "--from", "explore-0001.png", "-o", "again.png"}).status,
              0);
    EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("explore-0001.png"));
  }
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
  session.WriteFile("explore-0001.png", "someone's file");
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
  const Result r =
      Explore(session, "{wheel 2 120 75}wview{Enter}{png view.png}{wheel 60 10 10}wdeep{Enter}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("more digits than a parameter file holds"), std::string::npos) << r.err;
  EXPECT_FALSE(session.Exists("deep.par"));
  EXPECT_EQ(session.ReadFile("view.par"), "-.5 \r\n 0 \r\n .625 \r\n");
  // Read back as the PC program reads it: the same view and picture.
  const Result back = Explore(session, "{view f.json}{png from.png}", {"--from", "view"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(ViewOf(session, "f.json")["region"], "-.5,0,.625");
  EXPECT_EQ(session.ReadFile("from.png"), session.ReadFile("view.png"));
}

TEST(Explore, FailedSavesAreReportedAndTheExplorerGoesOn) {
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
  chmod(session.Dir().c_str(), 0700);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cardioid explore: cannot create 'explore-0001.png'"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("cardioid explore: cannot create 'x.par'"), std::string::npos) << r.err;
  EXPECT_EQ(ViewOf(elsewhere, "v.json")["history"], nlohmann::json::array({2, 2}));
}

TEST(Explore, MalformedScriptsAndOptionsAreRefused) {
  Session session;
  const std::vector<std::pair<std::string, std::string>> scripts = {
      {"{wheel 0 1 1}", "{wheel 0 1 1}"},
      {"{drag 1 2 3}", "{drag 1 2 3}"},
      {"{screen a.json}", "{screen a.json}"},
      {"{move 99999 1}", "{move 99999 1}"},
      {"{Nope}", "{Nope}"},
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

}  // namespace
}  // namespace cardioid::testing
