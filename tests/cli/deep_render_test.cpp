// cardioid render past the 80-bit loop: any iteration limit and depth, every
// digit of the centre, the counts as .npy, their colours, strips with and
// without a saved reference, saved references that are damaged or do not
// fit, the region and options carried by the PNG; the limit and the smooth
// colours' density chosen from the view, and the line for a picture its
// limit binds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "cli/png_texts.h"
#include "reference/plain_mpfr_escape.h"
#include "support/child_process.h"
#include "support/orbit_file.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

const std::string kSeahorse = "-0.743643887037151,0.131825904205330,1e-10";
constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr uint32_t kLimit = 2000;

// A .npy file of uint32 counts: its shape and values, row by row.
struct Counts {
  int rows = 0;
  int columns = 0;
  std::vector<uint32_t> values;
  uint32_t At(int i, int j) const { return values[static_cast<std::size_t>(j) * columns + i]; }
};

Counts ReadNpy(const std::string& bytes) {
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  const std::size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  EXPECT_EQ((10 + header) % 64, 0U);
  const std::string dict = bytes.substr(10, header);
  EXPECT_NE(dict.find("'descr': '<u4'"), std::string::npos) << dict;
  EXPECT_NE(dict.find("'fortran_order': False"), std::string::npos) << dict;
  Counts counts;
  EXPECT_EQ(std::sscanf(dict.c_str() + dict.find("'shape': ("), "'shape': (%d, %d)", &counts.rows,
                        &counts.columns),
            2)
      << dict;
  counts.values.resize(static_cast<std::size_t>(counts.rows) * counts.columns);
  EXPECT_EQ(bytes.size(), 10 + header + counts.values.size() * 4);
  std::memcpy(counts.values.data(), bytes.data() + 10 + header, counts.values.size() * 4);
  return counts;
}

Counts RenderNpy(const Session& session, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"render", kSeahorse,      "--size",
                                   "40x30",  "--iterations", std::to_string(kLimit),
                                   "-o",     "counts.npy"};
  args.insert(args.end(), extra.begin(), extra.end());
  const Result result = session.RunArgs(args);
  EXPECT_EQ(result.status, 0) << result.err;
  return ReadNpy(session.ReadFile("counts.npy"));
}

TEST(DeepRender, NpyHoldsEveryPixelsCountOfThePlainMpfrLoop) {
  Session session;
  const Counts counts = RenderNpy(session, {});
  ASSERT_EQ(counts.rows, kHeight);
  ASSERT_EQ(counts.columns, kWidth);
  bool above_255 = false;
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      const uint32_t plain = reference::PlainMpfrCount("-0.743643887037151", "0.131825904205330",
                                                       "1e-10", kWidth, kHeight, i, j, 200, kLimit);
      ASSERT_EQ(counts.At(i, j), plain) << i << ", " << j;
      above_255 |= plain > 255;
    }
  }
  EXPECT_TRUE(above_255);
}

// The public e1000 location's centre and cy, every digit of them.
std::pair<std::string, std::string> E1000Centre() {
  std::ifstream file(std::string(CARDIOID_LOCATIONS) + "/e1000.txt");
  std::string line;
  while (std::getline(file, line) && (line.empty() || line[0] == '#')) {
  }
  const std::size_t first = line.find(','), second = line.find(',', first + 1);
  return {line.substr(0, first), line.substr(first + 1, second - first - 1)};
}

TEST(DeepRender, ThePixelAtTheCentreIsTheCentreWithEveryDigit) {
  // 1,035 digits at Height 1e-200: the centre's count rests on digits far
  // below the pixels, which a precision chosen for the Height alone rounds
  // away, the check's loop with them.
  const auto [cx, cy] = E1000Centre();
  const long every_digit = 4 * static_cast<long>(cx.size()) + 128;
  Session session;
  for (const auto& [size, pixels] :
       std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>>{
           {"2x2", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {"192x108", {{96, 54}}}}) {
    const Result result = session.RunArgs({"render", cx + "," + cy + ",1e-200", "--size", size,
                                           "--iterations", "32000", "-o", "c.npy"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Counts counts = ReadNpy(session.ReadFile("c.npy"));
    for (const auto& [i, j] : pixels) {
      EXPECT_EQ(counts.At(i, j), reference::PlainMpfrCount(cx, cy, "1e-200", counts.columns,
                                                           counts.rows, i, j, every_digit, 32000))
          << size << " at " << i << ", " << j;
    }
  }
}

TEST(DeepRender, CountsAbove255TakeTheMethodsColours) {
  Session session;
  const Counts counts = RenderNpy(session, {});
  const std::array<int, 17> thresholds = {255, 253, 245, 215, 190, 160, 130, 100, 85,
                                          65,  40,  15,  8,   6,   4,   3,   1};
  const std::array<int, 16> normal = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // The normal map's lookup of counts 0 to 255 in the cutoff method.
  const auto cutoff = [&](int n) {
    if (n == 255) return 0;
    int band = 0;
    while (band < 16 && n < thresholds[band + 1]) ++band;
    return normal[band];
  };
  for (const std::string method : {"cutoff", "modular"}) {
    const Result result =
        session.RunArgs({"render", kSeahorse, "--size", "40x30", "--iterations",
                         std::to_string(kLimit), "--method", method, "-o", method + ".png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Image image = session.LoadPng(method + ".png");
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const uint32_t n = counts.At(i, j);
        const int color = n == kLimit           ? cutoff(255)
                          : method == "modular" ? static_cast<int>(15 - n % 16)
                                                : cutoff(static_cast<int>(n * 255 / kLimit));
        ASSERT_EQ(image.At(i, j), PcRgb(color)) << method << " " << i << ", " << j << ": " << n;
      }
    }
  }
}

TEST(DeepRender, SmoothIsTheDefaultAbove255InFullColourWithTheInsideBlack) {
  Session session;
  const Counts counts = RenderNpy(session, {});
  const Result result = session.RunArgs(
      {"render", kSeahorse, "--size", "40x30", "--iterations", std::to_string(kLimit)});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto texts = PngTexts(session.Path("render.png"));
  EXPECT_EQ(texts.at("Cardioid-Method"), "smooth");
  EXPECT_EQ(texts.at("Cardioid-Iterations"), "2000");
  EXPECT_TRUE(texts.at("Cardioid-Arithmetic").starts_with("exact, "))
      << texts.at("Cardioid-Arithmetic");
  EXPECT_TRUE(std::regex_match(texts.at("Cardioid-Verified"),
                               std::regex("([0-9]+)/\\1 at [0-9]+ bits, budget")))
      << texts.at("Cardioid-Verified");
  const Image image = session.LoadPng("render.png");
  std::set<uint32_t> colors;
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      colors.insert(image.At(i, j));
      if (counts.At(i, j) == kLimit) {
        EXPECT_EQ(image.At(i, j), 0U) << i << ", " << j;
      }
    }
  }
  EXPECT_GT(colors.size(), 100U);  // a gradient, not 16 colours
}

// Beyond the PC's doubles the limit, and with it smooth colours, is chosen
// from the view; within them the PC's 255 stays.
TEST(DeepRender, ArithmeticIsThePcsWhereItTellsPixelsApartAndExactBeyond) {
  Session session;
  for (const auto& [region, exact] : std::vector<std::pair<std::string, bool>>{
           {"-0.7436,0.1318,1e-4", false}, {"-0.7436438870371,0.1318259042053,1e-15", true}}) {
    const Result result = session.RunArgs({"render", region, "--size", "64x48", "-o", "a.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto texts = PngTexts(session.Path("a.png"));
    EXPECT_EQ(texts.contains("Cardioid-Arithmetic"), exact) << region;
    EXPECT_EQ(texts.contains("Cardioid-Iterations"), exact) << region;
    EXPECT_EQ(texts.at("Cardioid-Method"), exact ? "smooth" : "cutoff");
  }
}

TEST(DeepRender, StripsHoldTheWholesPixelsWithAndWithoutASavedReference) {
  Session session;
  const std::vector<std::string> base = {"render",       kSeahorse, "--size",   "40x30",
                                         "--iterations", "2000",    "--method", "modular"};
  const auto run = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, 0) << result.err;
  };
  run({"-o", "whole.png"});
  run({"--rows", "0:11", "-o", "a.png"});
  run({"--rows", "11:30", "--threads", "3", "-o", "b.png"});
  run({"--rows", "0:13", "--reference", "orbit.ref", "-o", "c.png"});
  ASSERT_TRUE(session.Exists("orbit.ref"));
  run({"--rows", "13:30", "--reference", "orbit.ref", "-o", "d.png"});
  const Image whole = session.LoadPng("whole.png");
  const auto rows_match = [&](const std::string& strip, int first) {
    const Image image = session.LoadPng(strip);
    for (int j = 0; j < image.height; ++j) {
      for (int i = 0; i < image.width; ++i) {
        ASSERT_EQ(image.At(i, j), whole.At(i, first + j)) << strip << " " << i << ", " << j;
      }
    }
  };
  rows_match("a.png", 0);
  rows_match("b.png", 11);
  rows_match("c.png", 0);
  rows_match("d.png", 13);

  // A saved reference of another limit or region is refused, and nothing written.
  for (const auto& [args, why] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"render", kSeahorse, "--size", "40x30", "--iterations", "2001"}, "2000 iterations"},
           {{"render", "-0.74364388703715,0.13182590420533,1e-10", "--size", "40x30",
             "--iterations", "2000"},
            "another region"}}) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--reference", "orbit.ref", "-o", "e.png"});
    const Result result = session.RunArgs(all);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("cardioid: cannot read 'orbit.ref': ")) << result.err;
    EXPECT_NE(result.err.find(why), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(session.Exists("e.png"));
  }
}

// The render of the seahorse strips that reads orbit.ref, writing b.png.
const std::vector<std::string> kReadsReference = {
    "render",   kSeahorse, "--size",      "40x30",     "--iterations", "2000",
    "--method", "modular", "--reference", "orbit.ref", "-o",           "b.png"};

// A refusal of orbit.ref: status 1, one line, nothing written.
void ExpectRefused(const Session& session, const Result& result, const std::string& why,
                   const std::string& what) {
  EXPECT_EQ(result.status, 1) << what;
  EXPECT_TRUE(result.err.starts_with("cardioid: cannot read 'orbit.ref': " + why))
      << what << ": " << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_FALSE(session.Exists("b.png")) << what;
}

std::string Resealed(const std::string& bytes) {
  const std::vector<uint8_t> sealed =
      testing::Resealed(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return std::string(sealed.begin(), sealed.end());
}

TEST(DeepRender, ASavedReferenceDamagedOrNotOfTheRenderIsRefusedInOneLine) {
  Session session;
  std::vector<std::string> writes = kReadsReference;
  writes.back() = "a.png";
  ASSERT_EQ(session.RunArgs(writes).status, 0);
  const std::string saved = session.ReadFile("orbit.ref");
  const std::size_t entries = saved.find("\n\n") + 2;
  // The saved orbit with header line NAME given `value`, sealed again.
  const auto relabelled = [&saved](const std::string& name, const std::string& value) {
    std::string bytes = saved;
    const std::size_t at = bytes.find("\n" + name + " ") + name.size() + 2;
    bytes.replace(at, bytes.find('\n', at) - at, value);
    return Resealed(bytes);
  };
  const std::string bits =
      saved.substr(saved.find("\nbits ") + 6, saved.find("\ntype") - saved.find("\nbits ") - 6);
  std::string flipped = saved;
  flipped[entries + 1001] ^= 0x10;
  std::string older = saved.substr(0, saved.size() - 8);  // the format before checksums
  older[older.find('\n') - 1] = '1';
  std::string longer = saved;
  longer.insert(entries, 36, '\0');
  const struct {
    const char* what;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"a bit of an entry flipped", flipped, "its checksum does not match: it is damaged"},
      {"the checksum cut off", saved.substr(0, saved.size() - 8), "its size does not match"},
      {"the older format", older, "it is a reference orbit of another version of the program"},
      {"bits 1000...", relabelled("bits", "1000" + bits),
       "its precision does not match: 1000" + bits + " bits"},
      {"bits 10^9", relabelled("bits", "1000000000"), "its precision does not match"},
      {"type wide", relabelled("type", "wide"), "its number type does not match"},
      {"an entry more", Resealed(longer), "its size does not match its header"},
  };
  for (const auto& c : cases) {
    session.WriteFile("orbit.ref", c.bytes);
    ExpectRefused(session, session.RunArgs(kReadsReference), c.why, c.what);
  }
}

// AddressSanitizer needs more address space than such a limit leaves.
#if !defined(__SANITIZE_ADDRESS__)
// cardioid with its address space limited, as `prlimit --as` limits it.
Result RunInAddressSpace(const Session& session, rlim_t bytes,
                         const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"prlimit", "--as=" + std::to_string(bytes), CardioidBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::filesystem::path err = session.Path(".err");
  SpawnOptions options;
  options.dir = session.Dir();
  options.out = kDiscard;
  options.err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const pid_t pid = Spawn(argv, options);
  close(options.err);
  Result result{WaitFor(pid), "", session.ReadFile(".err")};
  std::filesystem::remove(err);
  return result;
}

TEST(DeepRender, AReferenceOfGigabytesIsRefusedWithinTheRendersMemory) {
  Session session;
  std::vector<std::string> writes = kReadsReference;
  writes.back() = "a.png";
  ASSERT_EQ(session.RunArgs(writes).status, 0);
  const std::string saved = session.ReadFile("orbit.ref");
  const std::string header = saved.substr(0, saved.find("\n\n") + 2);
  for (const auto& [start, why] : std::vector<std::pair<std::string, std::string>>{
           {"", "it is not a reference orbit"}, {header, "its size does not match its header"}}) {
    session.WriteFile("orbit.ref", start);
    std::filesystem::resize_file(session.Path("orbit.ref"), uintmax_t{4} << 30);  // sparse
    ExpectRefused(session, RunInAddressSpace(session, rlim_t{1} << 30, kReadsReference), why,
                  start.empty() ? "4 GiB of zeros" : "a header and 4 GiB");
  }
}
#endif

// At this size the check's budget takes more than its least pixels and fewer
// than its most, and would take fewer for a strip's rows alone: the whole and
// its strips must check the same pixels of the view all the same.
TEST(DeepRender, SmoothStripsJoinIntoTheWholeByteForByte) {
  Session session;
  const std::vector<std::string> base = {"render", kSeahorse,      "--size",
                                         "120x80", "--iterations", "2000"};
  for (const auto& [rows, name] : std::vector<std::pair<std::string, std::string>>{
           {"0:80", "whole.png"}, {"37:80", "b.png"}, {"0:37", "a.png"}}) {
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--rows", rows, "-o", name});
    const Result result = session.RunArgs(args);
    ASSERT_EQ(result.status, 0) << result.err;
  }
  const std::string verified = PngTexts(session.Path("whole.png")).at("Cardioid-Verified");
  std::smatch checked;
  ASSERT_TRUE(
      std::regex_match(verified, checked, std::regex("([0-9]+)/\\1 at [0-9]+ bits, budget")))
      << verified;
  EXPECT_GT(std::stoi(checked[1]), 8) << verified;
  EXPECT_LT(std::stoi(checked[1]), 64) << verified;
  const Result joined = session.RunArgs({"join", "b.png", "a.png", "-o", "joined.png"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(session.ReadFile("joined.png"), session.ReadFile("whole.png"));
  const Result again = session.RunArgs({"render", "--from", "whole.png", "-o", "again.png"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("whole.png"));
}

TEST(DeepRender, APngCarriesEveryDigitAndItsOptionsBackToRender) {
  Session session;
  const std::string digits =
      "-0.74364388703715104572984525978778546922407257740453696898,"
      "0.13182590420533180000000000000000000000000000000000000001,1e-45";
  Result result =
      session.RunArgs({"render", digits, "--size", "32x24", "--iterations", "3000", "--map",
                       "rainbow", "--density", "0.25", "--offset", "3", "-o", "deep.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(PngTexts(session.Path("deep.png")).at("Cardioid-Region"), digits);
  result = session.RunArgs({"render", "--from", "deep.png", "-o", "again.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("deep.png"));
  // A region no deeper than a parameter file holds is written as before.
  result = session.RunArgs({"render", "-0.743643887037151,0.131825904205330,1e-10", "--size", "8x6",
                            "--iterations", "500", "-o", "shallow.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(PngTexts(session.Path("shallow.png")).at("Cardioid-Region"),
            "-.743643887037151,.13182590420533,1E-010");
  // import cannot make a parameter file of the deep one.
  result = session.RunArgs({"import", "deep.png", "deep"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(
      result.err.starts_with("cardioid: cannot read 'deep.png': its region needs more "
                             "digits than a parameter file holds"))
      << result.err;
  EXPECT_NE(result.err.find("render --from deep.png"), std::string::npos) << result.err;
  EXPECT_FALSE(session.Exists("deep.par"));
}

const std::string kSpiral =
    "-0.743643887037158704752191506114774,0.131825904205311970493132056385139";

uint32_t ChosenIterations(const Session& session, const std::string& png) {
  return static_cast<uint32_t>(std::stoul(PngTexts(session.Path(png)).at("Cardioid-Iterations")));
}

struct AutomaticCase {
  const char* name;
  std::string region;
  bool inside;
};

void PrintTo(const AutomaticCase& c, std::ostream* out) {
  *out << c.name;
}

class AutomaticLimit : public ::testing::TestWithParam<AutomaticCase> {};

// Rendered without --iterations, at most 1% of the pixels reach the limit N
// that a limit of 8 N would see escape, while at N / 4 more would: N is
// enough and not far above it. A view wholly inside the set says so.
TEST_P(AutomaticLimit, LeavesFewPixelsThatEightTimesItWouldSeeEscape) {
  const AutomaticCase& c = GetParam();
  Session session;
  const Result result = session.RunArgs({"render", c.region, "--size", "64x36", "-o", "auto.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  const uint32_t n = ChosenIterations(session, "auto.png");
  if (c.inside) {
    EXPECT_TRUE(result.err.starts_with("cardioid: the view looks wholly inside the set: "))
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_LE(n, 1000U);
  } else {
    EXPECT_EQ(result.err, "");
  }
  const Result deeper = session.RunArgs({"render", c.region, "--size", "64x36", "--iterations",
                                         std::to_string(8 * n), "--verify", "0", "-o", "8n.npy"});
  ASSERT_EQ(deeper.status, 0) << deeper.err;
  const Counts counts = ReadNpy(session.ReadFile("8n.npy"));
  // The share of pixels that a limit of m counts m and 8 m sees escape.
  const auto late = [&counts](uint32_t m) {
    const auto n = std::count_if(counts.values.begin(), counts.values.end(),
                                 [m](uint32_t count) { return count >= m && count < 8 * m; });
    return static_cast<double>(n) / static_cast<double>(counts.values.size());
  };
  EXPECT_LE(late(n), 0.01) << n;
  if (c.inside) return;
  EXPECT_GT(late(n / 4), 0.01) << n;
  std::set<uint32_t> distinct;
  for (const uint32_t count : counts.values) distinct.insert(std::min(count, n));
  EXPECT_GE(distinct.size(), 50U);
}

INSTANTIATE_TEST_SUITE_P(
    Views, AutomaticLimit,
    ::testing::Values(AutomaticCase{"spiral at 1e-15", kSpiral + ",1e-15", false},
                      AutomaticCase{"spiral at 1e-30", kSpiral + ",1e-30", false},
                      // A minibrot of period 998 three times its size across.
                      AutomaticCase{"minibrot",
                                    "-0.74364388703715887077806454349364257504761,"
                                    "0.13182590420531229282109735487476726526299,2e-15",
                                    false},
                      AutomaticCase{"inside the set", "-0.1,0.1,1e-20", true}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The limit is the region's and the size's: strips choose it too, with and
// without a saved reference, join into the whole, and --from makes the
// picture again.
TEST(AutomaticLimit, StripsAndTheSavedPngChooseTheSame) {
  Session session;
  const std::vector<std::string> base = {"render", kSpiral + ",1e-30", "--size", "32x18"};
  for (const auto& [extra, name] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "whole.png"},
           {{"--rows", "0:7", "--reference", "orbit.ref"}, "a.png"},
           {{"--rows", "7:18", "--reference", "orbit.ref", "--threads", "3"}, "b.png"}}) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-o", name});
    const Result result = session.RunArgs(args);
    ASSERT_EQ(result.status, 0) << result.err;
  }
  const Result joined = session.RunArgs({"join", "a.png", "b.png", "-o", "joined.png"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(session.ReadFile("joined.png"), session.ReadFile("whole.png"));
  const Result again = session.RunArgs({"render", "--from", "whole.png", "-o", "again.png"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("whole.png"));
  // Within the PC's doubles the limit stays the PC's 255.
  ASSERT_EQ(session.RunArgs({"render", "-0.7436,0.1318,1e-4", "--size", "48x27"}).status, 0);
  EXPECT_FALSE(PngTexts(session.Path("render.png")).contains("Cardioid-Iterations"));
}

TEST(AutomaticLimit, AMostItMayNotPassIsSaid) {
  Session session;
  const Result result = session.RunArgs(
      {"render", kSpiral + ",1e-30", "--size", "32x18", "--iterations", "auto:5000"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "cardioid: the view needs more than 5000 iterations; rendered with 5000 (raise the "
            "most with --iterations auto:MAX)\n");
  EXPECT_EQ(ChosenIterations(session, "render.png"), 5000U);
}

// A picture whose every pixel, or nearly, reached its limit is written with
// one line saying so; one that shows the set's edge is not.
TEST(DeepRender, APictureItsLimitBindsIsSaidInOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  Session session;
  for (const Case& c : std::vector<Case>{
           {{"render", "-0.2,0,0.2", "--size", "40x30"},
            "cardioid: 1200 of the 1200 pixels reached the limit of 255 iterations; raise "
            "--iterations or use --iterations auto\n"},
           {{"render", kSpiral + ",1e-30", "--size", "40x30", "--iterations", "20000", "-o",
             "counts.npy"},
            "cardioid: 1200 of the 1200 pixels reached the limit of 20000 iterations; raise "
            "--iterations or use --iterations auto\n"},
           {{"render", "-0.7436,0.1318,1e-4", "--size", "40x30"}, ""}}) {
    const Result result = session.RunArgs(c.args);
    EXPECT_EQ(result.status, 0) << c.args[1];
    EXPECT_EQ(result.err, c.err) << c.args[1];
    EXPECT_TRUE(session.Exists(c.args.back() == "counts.npy" ? "counts.npy" : "render.png"));
  }
}

// The median of the largest channel difference between each pixel and the
// next one to the right or below.
int MedianNeighbourDifference(const Image& image) {
  std::vector<int> differences;
  const auto difference = [](uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) {
      most = std::max(most, std::abs(static_cast<int>((a >> shift) & 255) -
                                     static_cast<int>((b >> shift) & 255)));
    }
    return most;
  };
  for (int j = 0; j < image.height; ++j) {
    for (int i = 0; i < image.width; ++i) {
      if (i + 1 < image.width)
        differences.push_back(difference(image.At(i, j), image.At(i + 1, j)));
      if (j + 1 < image.height)
        differences.push_back(difference(image.At(i, j), image.At(i, j + 1)));
    }
  }
  std::nth_element(differences.begin(), differences.begin() + differences.size() / 2,
                   differences.end());
  return differences[differences.size() / 2];
}

// With no --density the smooth colours' density follows the view's counts,
// a power of two written to the PNG, so that their bands are wide; given,
// it is kept.
TEST(DeepRender, TheDensityIsChosenFromTheCountsUnlessGiven) {
  Session session;
  std::set<std::string> densities;
  for (const std::string& region : {kSpiral + ",1e-30", kSeahorse}) {
    const Result result = session.RunArgs(
        {"render", region, "--size", "120x90", "--iterations", "50000", "-o", "chosen.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Result one = session.RunArgs({"render", region, "--size", "120x90", "--iterations",
                                        "50000", "--density", "1", "-o", "one.png"});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string density = PngTexts(session.Path("chosen.png")).at("Cardioid-Density");
    densities.insert(density);
    int exponent = 0;
    EXPECT_EQ(std::frexp(std::stod(density), &exponent), 0.5) << density;
    EXPECT_LE(MedianNeighbourDifference(session.LoadPng("chosen.png")), 40) << region;
    EXPECT_GT(MedianNeighbourDifference(session.LoadPng("one.png")), 40) << region;
    EXPECT_EQ(PngTexts(session.Path("one.png")).at("Cardioid-Density"), "1");
    const Result again = session.RunArgs({"render", "--from", "chosen.png", "-o", "again.png"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("chosen.png"));
  }
  EXPECT_EQ(densities.size(), 2U);
}

}  // namespace
}  // namespace cardioid::testing
