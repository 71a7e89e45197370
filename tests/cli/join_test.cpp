// cardioid join: the strips of one render, in any order, as the whole
// render's PNG byte for byte; anything else refused with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/png_texts.h"
#include "support/child_process.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

// Every render in these tests shows this one region, so two files differ only in the options a
// test varies on purpose.
const std::string kRegion = "-0.74529,0.113075,0.0015";

// Whatever is in `more` goes after the common options, so a caller can add rows, threads, a map or
// iterations without repeating the rest.
std::vector<std::string> Render(const std::string& size, const std::string& out,
                                const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"render", kRegion, "--size", size, "--quiet", "-o", out};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// ASSERT_EQ returns from this helper only: the failure is recorded, but the calling test goes on
// to its next line.
void RunOk(const Session& session, const std::vector<std::string>& args) {
  const Result result = session.RunArgs(args);
  ASSERT_EQ(result.status, 0) << result.err;
}

TEST(Join, StripsInAnyOrderAreTheWholeRenderByteForByte) {
  Session session;
  RunOk(session, Render("300x200", "whole.png"));
  // Ranges are half-open: 0:1 is row 0 alone, and the four hold 1 + 69 + 63 + 67 = 200 rows. Each
  // end must equal the next start, or the join would be refused for a gap or an overlap.
  const std::vector<std::string> rows = {"0:1", "1:70", "70:133", "133:200"};
  std::vector<std::string> strips;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    strips.push_back("strip" + std::to_string(i) + ".png");
    // Strips made on other numbers of threads, as on other machines.
    RunOk(session, Render("300x200", strips.back(),
                          {"--rows", rows[i], "--threads", std::to_string(i + 1)}));
    // The text holds the strip's rows and the height of the whole picture, such as 1:70/200 for
    // the second strip.
    EXPECT_EQ(PngTexts(session.Path(strips.back())).at("Cardioid-Rows"), rows[i] + "/200");
  }
  // The whole render has no such text, so join has to leave it out of its output for the bytes to
  // be equal.
  EXPECT_FALSE(PngTexts(session.Path("whole.png")).contains("Cardioid-Rows"));
  const std::string whole = session.ReadFile("whole.png");
  std::vector<std::vector<std::string>> orders = {strips, {strips.rbegin(), strips.rend()}};
  // Rows 70:133, 0:1, 133:200, 1:70: here no strip is followed by the one that continues it.
  orders.push_back({strips[2], strips[0], strips[3], strips[1]});
  for (const std::vector<std::string>& order : orders) {
    std::vector<std::string> args = {"join"};
    args.insert(args.end(), order.begin(), order.end());
    args.insert(args.end(), {"-o", "joined.png"});
    RunOk(session, args);
    EXPECT_TRUE(session.ReadFile("joined.png") == whole);
  }
  // Chunks the program does not know are kept, as long as every strip has
  // them alike.
  for (const std::string& strip : strips) {
    // The strips are rewritten in place, each with the same additional chunk, while whole.png
    // stays without it.
    session.WriteFile(strip, WithText(session.ReadFile(strip), "Cardioid-Extra", "7"));
  }
  RunOk(session, {"join", strips[1], strips[0], strips[2], strips[3], "-o", "joined.png"});
  // The bytes can't equal whole.png any more, so the texts are compared without the added one, and
  // then the pixels. The copy is not const because operator[] and erase need that; a missing text
  // would read as empty and fail the check.
  auto texts = PngTexts(session.Path("joined.png"));
  EXPECT_EQ(texts["Cardioid-Extra"], "7");
  texts.erase("Cardioid-Extra");
  EXPECT_EQ(texts, PngTexts(session.Path("whole.png")));
  EXPECT_TRUE(session.LoadPng("joined.png") == session.LoadPng("whole.png"));
}

// A poster's strips join as any others; on a terminal the join shows its
// progress on standard error, and wipes it at the end.
TEST(Join, StripsOfAPosterTwentyThousandPixelsWideAreTheWhole) {
  Session session;
  RunOk(session, Render("20000x5", "whole.png"));
  RunOk(session, Render("20000x5", "top.png", {"--rows", "0:2"}));
  RunOk(session, Render("20000x5", "bottom.png", {"--rows", "2:5"}));
  const Result quiet = session.RunArgs({"join", "bottom.png", "top.png", "-o", "joined.png"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  // Here standard error is captured and not a terminal, so no progress may appear in it.
  EXPECT_EQ(quiet.err, "");
  EXPECT_TRUE(session.ReadFile("joined.png") == session.ReadFile("whole.png"));
  SpawnOptions options;
  options.dir = session.Dir();
  options.out = kDiscard;
  const Output bar = RunOnTerminal(
      {CardioidBinary(), "join", "top.png", "bottom.png", "-o", "again.png"}, options);
  EXPECT_EQ(bar.status, 0);
  // A carriage return, 79 spaces and another return blank the line and leave the cursor at its
  // start.
  EXPECT_TRUE(bar.out.ends_with("\r" + std::string(79, ' ') + "\r")) << bar.out;
  EXPECT_TRUE(session.ReadFile("again.png") == session.ReadFile("whole.png"));
}

TEST(Join, AnythingButTheStripsOfOneRenderCoveringItOnceIsRefused) {
  Session session;
  RunOk(session, Render("64x48", "whole.png"));
  // s0, s10 and s30 cover the 48 rows exactly once (10 + 20 + 18). s20 is the intruder: it shares
  // rows 20 to 29 with s10 and 30 to 39 with s30.
  for (const auto& [name, rows] : std::vector<std::pair<std::string, std::string>>{
           {"s0.png", "0:10"}, {"s10.png", "10:30"}, {"s30.png", "30:48"}, {"s20.png", "20:40"}}) {
    RunOk(session, Render("64x48", name, {"--rows", rows}));
  }
  // These three hold the same rows as s10.png, so each can take its place with only the map, the
  // width or the height to object to.
  RunOk(session, Render("64x48", "rainbow.png", {"--rows", "10:30", "--map", "rainbow"}));
  RunOk(session, Render("65x48", "wider.png", {"--rows", "10:30"}));
  RunOk(session, Render("64x40", "shorter.png", {"--rows", "10:30"}));
  session.WriteFile("extra.png", WithText(session.ReadFile("s10.png"), "Cardioid-Extra", "7"));
  session.WriteFile("cut.png", session.ReadFile("s30.png").substr(0, 150));
  // One pixel beyond the widest render, 1000000.
  session.WriteFile("vast.png", WithWidth(session.ReadFile("s30.png"), 1000001));
  // With its CRC wrong the chunk counts as absent, so the strip is refused as having no
  // Cardioid-Rows.
  session.WriteFile("badcrc.png", WithBadCrc(session.ReadFile("s10.png"), "Cardioid-Rows"));
  // All cases share this output file; its old content must outlast each refusal.
  session.WriteFile("out.png", "old");
  struct Case {
    std::vector<std::string> strips;
    std::string error;
  };
  // Messages name rows inclusively: without 10:30 the gap is rows 10 to 29. With s20.png added,
  // only its overlap with s10.png is reported, though it overlaps s30.png too.
  for (
      const Case& c : {
          Case{{"s0.png", "s30.png"},
               "cardioid: cannot join the strips: no strip holds rows 10 to 29"},
          Case{{"s0.png", "s10.png"},
               "cardioid: cannot join the strips: no strip holds rows 30 to 47"},
          Case{{"s10.png", "s30.png"},
               "cardioid: cannot join the strips: no strip holds rows 0 to 9"},
          Case{
              {"s0.png", "s10.png", "s20.png", "s30.png"},
              "cardioid: cannot join 's20.png': it holds rows 20 to 29, which 's10.png' holds too"},
          Case{
              {"s0.png", "s10.png", "s10.png", "s30.png"},
              "cardioid: cannot join 's10.png': it holds rows 10 to 29, which 's10.png' holds too"},
          Case{{"s0.png", "rainbow.png", "s30.png"},
               "cardioid: cannot join 'rainbow.png': its tEXt chunk Cardioid-Map differs from "
               "that of 's0.png'"},
          Case{{"s0.png", "extra.png", "s30.png"},
               "cardioid: cannot join 'extra.png': its tEXt chunk Cardioid-Extra differs from "
               "that of 's0.png'"},
          Case{{"s0.png", "wider.png", "s30.png"},
               "cardioid: cannot join 'wider.png': it is a strip of a picture of 65 x 48 pixels, "
               "'s0.png' of one of 64 x 48"},
          Case{{"s0.png", "shorter.png", "s30.png"},
               "cardioid: cannot join 'shorter.png': it is a strip of a picture of 64 x 40 "
               "pixels, 's0.png' of one of 64 x 48"},
          Case{{"whole.png"},
               "cardioid: cannot join 'whole.png': it has no Cardioid-Rows: it is not a strip of "
               "a render made with --rows"},
          // libpng's warning of the CRC is not printed beside the refusal.
          Case{{"s0.png", "badcrc.png", "s30.png"},
               "cardioid: cannot join 'badcrc.png': it has no Cardioid-Rows: it is not a strip "
               "of a render made with --rows"},
          Case{{"s0.png", "s10.png", "vast.png"},
               "cardioid: cannot join 'vast.png': it is 1000001 pixels wide, more than the "
               "1000000 of a render"},
          Case{{"s0.png", "s10.png", "cut.png"},
               "cardioid: cannot read 'cut.png': it ends within the image"},
      }) {
    std::vector<std::string> args = {"join"};
    args.insert(args.end(), c.strips.begin(), c.strips.end());
    args.insert(args.end(), {"-o", "out.png"});
    SCOPED_TRACE(c.error);
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, 1);
    // The whole of standard error is compared, so a second line of any kind fails the case.
    EXPECT_EQ(result.err, c.error + "\n");
    EXPECT_EQ(session.ReadFile("out.png"), "old");
  }
}

// render --from a strip makes that strip again, byte for byte; --rows beside
// it makes another strip of the same render, and --size the whole picture at
// that size.
TEST(Join, RenderFromAStripMakesThatStripAgain) {
  Session session;
  // The first pass adds no options; the second sets iterations and density, which a strip must
  // also carry for --from to repeat it.
  for (const std::vector<std::string>& arithmetic :
       {std::vector<std::string>{}, {"--iterations", "1000", "--density", "1"}}) {
    SCOPED_TRACE(arithmetic.empty() ? "pc" : "exact");
    RunOk(session, Render("64x48", "whole.png", arithmetic));
    RunOk(session, Render("32x24", "small.png", arithmetic));
    std::vector<std::string> rows = arithmetic;
    rows.insert(rows.end(), {"--rows", "0:17"});
    RunOk(session, Render("64x48", "a.png", rows));
    // This replaces the value of --rows, which has to stay the last element.
    rows.back() = "17:48";
    RunOk(session, Render("64x48", "b.png", rows));
    // Neither region, size, rows nor iterations are given: all must come from a.png.
    RunOk(session, {"render", "--from", "a.png", "--quiet", "-o", "again.png"});
    EXPECT_TRUE(session.ReadFile("again.png") == session.ReadFile("a.png"));
    RunOk(session, {"render", "--from", "a.png", "--rows", "17:48", "--quiet", "-o", "other.png"});
    EXPECT_TRUE(session.ReadFile("other.png") == session.ReadFile("b.png"));
    // Both strips were made through --from, so this also needs their texts to agree with each
    // other.
    RunOk(session, {"join", "again.png", "other.png", "-o", "joined.png"});
    EXPECT_TRUE(session.ReadFile("joined.png") == session.ReadFile("whole.png"));
    // a.png holds rows 0:17 of 48, yet with --size the result is all 24 rows of the smaller
    // picture, not a strip of it.
    RunOk(session,
          {"render", "--from", "a.png", "--size", "32x24", "--quiet", "-o", "resized.png"});
    EXPECT_TRUE(session.ReadFile("resized.png") == session.ReadFile("small.png"));
  }
}

}  // namespace
}  // namespace cardioid::testing
