// cardioid render past the 80-bit loop: any iteration limit and depth, every
// digit of the centre, the counts as .npy, their colours, strips with and
// without a saved reference, saved references that are damaged or do not
// fit, the region and options carried by the PNG; the limit and the smooth
// colours' density chosen from the view, and the line for a picture its
// limit binds; palettes, channels, 16-bit PNGs and supersampling.
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

#include "cli/png_texts.h"
#include "reference/plain_mpfr_escape.h"
#include "support/child_process.h"
#include "support/orbit_file.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

// Runs cardioid render, and join and import on its pictures, in a Session directory of each test's
// own, then checks the files, status and messages left behind. The counts in a .npy file are the
// yardstick: they are compared with the tests' own plain MPFR loop, and colours, channels and
// shades are then worked out from them or from a plain picture and compared pixel by pixel.
// Strips, joined pictures and pictures made again with --from are mostly held to the whole's
// bytes. Many tests share the seahorse view below, and files written early in a test are often
// inputs of its later runs.
const std::string kSeahorse = "-0.743643887037151,0.131825904205330,1e-10";
// The helpers pass the size as the text "40x30", so these two numbers and that text have to change
// together.
constexpr int kWidth = 40;
constexpr int kHeight = 30;
// A pixel that does not escape has the limit itself as its count, so the tests find the inside by
// comparing with kLimit. It lies well above 255, so that counts need more than a byte.
constexpr uint32_t kLimit = 2000;

// A .npy file of uint32 counts: its shape and values, row by row.
struct Counts {
  int rows = 0;
  int columns = 0;
  std::vector<uint32_t> values;
  // Column i of row j, in row order: with 40 columns, At(3, 2) is values[2 * 40 + 3], the item at
  // 83.
  uint32_t At(int i, int j) const { return values[static_cast<std::size_t>(j) * columns + i]; }
};

Counts ReadNpy(const std::string& bytes) {
  // The length 8 is given because the version 1.0 ends in a zero byte, at which a plain C string
  // would stop.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  // The header's length is two bytes, low byte first. The casts keep a byte of 0x80 or more from
  // being widened as a negative char and spoiling the bits above it.
  const std::size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  // Magic, version and length take 6 + 2 + 2 = 10 bytes, and the data after the header has to
  // begin at a multiple of 64.
  EXPECT_EQ((10 + header) % 64, 0U);
  const std::string dict = bytes.substr(10, header);
  EXPECT_NE(dict.find("'descr': '<u4'"), std::string::npos) << dict;
  EXPECT_NE(dict.find("'fortran_order': False"), std::string::npos) << dict;
  Counts counts;
  // The shape gives the rows first, so a 40x30 picture reads (30, 40). The conversion count of 2
  // shows that both numbers were found.
  EXPECT_EQ(std::sscanf(dict.c_str() + dict.find("'shape': ("), "'shape': (%d, %d)", &counts.rows,
                        &counts.columns),
            2)
      << dict;
  counts.values.resize(static_cast<std::size_t>(counts.rows) * counts.columns);
  // Prefix, header and four bytes a count make up the whole file, so a missing row or trailing
  // bytes show here.
  EXPECT_EQ(bytes.size(), 10 + header + counts.values.size() * 4);
  // The data starts at some offset within a string, which need not be aligned for uint32_t, so it
  // is copied rather than read through a cast pointer. The bytes are taken as they stand, which
  // suits '<u4' on a little-endian machine.
  std::memcpy(counts.values.data(), bytes.data() + 10 + header, counts.values.size() * 4);
  return counts;
}

// Renders the seahorse view to counts.npy with `extra` put after the common options, and reads the
// file back. A second call in one session replaces the file, but the Counts returned earlier are a
// copy and stay as they were.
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
      // Remembers whether some count needs more than a byte. Without such a pixel the comparison
      // would say nothing about limits past 255.
      above_255 |= plain > 255;
    }
  }
  EXPECT_TRUE(above_255);
}

// render of seahorse valley at 40x30 and the limit, with `more` options;
// it must succeed.
void RenderSeahorse(Session& session, const std::vector<std::string>& more) {
  std::vector<std::string> args = {"render", kSeahorse,      "--size",
                                   "40x30",  "--iterations", std::to_string(kLimit)};
  args.insert(args.end(), more.begin(), more.end());
  const Result result = session.RunArgs(args);
  EXPECT_EQ(result.status, 0) << result.err;
}

// The public e1000 location's centre and cy, every digit of them.
std::pair<std::string, std::string> E1000Centre() {
  std::ifstream file(std::string(CARDIOID_LOCATIONS) + "/e1000.txt");
  std::string line;
  // The condition does all the work: the loop skips empty lines and # comments and stops with the
  // first line of data still in `line`.
  while (std::getline(file, line) && (line.empty() || line[0] == '#')) {
  }
  // The line holds fields parted by commas: cx before the first and cy between the first and the
  // second. In "1,22,3" the commas are at 1 and 4, so cy has 4 - 1 - 1 = 2 characters.
  const std::size_t first = line.find(','), second = line.find(',', first + 1);
  return {line.substr(0, first), line.substr(first + 1, second - first - 1)};
}

TEST(DeepRender, ThePixelAtTheCentreIsTheCentreWithEveryDigit) {
  // 1,035 digits at Height 1e-200: the centre's count rests on digits far
  // below the pixels, which a precision chosen for the Height alone rounds
  // away, the check's loop with them.
  const auto [cx, cy] = E1000Centre();
  // A decimal digit needs about 3.33 bits, so 4 for each character of cx, with 128 more, hold all
  // of them: 1,000 characters give 4,128 bits. A precision taken from the Height would round the
  // centre in this loop as well, and both sides could agree on a wrong count.
  const long every_digit = 4 * static_cast<long>(cx.size()) + 128;
  Session session;
  // The pixel at half the width and half the height is in both lists: (1, 1) of 2x2 and (96, 54)
  // of 192x108. The small size also has its other three pixels checked.
  for (const auto& [size, pixels] :
       std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>>{
           {"2x2", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {"192x108", {{96, 54}}}}) {
    const Result result = session.RunArgs({"render", cx + "," + cy + ",1e-200", "--size", size,
                                           "--iterations", "32000", "-o", "c.npy"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Counts counts = ReadNpy(session.ReadFile("c.npy"));
    for (const auto& [i, j] : pixels) {
      // The plain loop gets the size read from the file, so pixel (i, j) stands for the same point
      // in both.
      EXPECT_EQ(counts.At(i, j), reference::PlainMpfrCount(cx, cy, "1e-200", counts.columns,
                                                           counts.rows, i, j, every_digit, 32000))
          << size << " at " << i << ", " << j;
    }
  }
}

TEST(DeepRender, CountsAbove255TakeTheMethodsColours) {
  Session session;
  const Counts counts = RenderNpy(session, {});
  // The entries fall, and a count's band is how many of those after the first lie above it: 200 is
  // below 253, 245 and 215 but not below 190, so its band is 3.
  const std::array<int, 17> thresholds = {255, 253, 245, 215, 190, 160, 130, 100, 85,
                                          65,  40,  15,  8,   6,   4,   3,   1};
  const std::array<int, 16> normal = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // The normal map's lookup of counts 0 to 255 in the cutoff method.
  const auto cutoff = [&](int n) {
    // 255 is the PC's count for a pixel that did not escape, and it takes colour 0.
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
        // The inside has one colour in both methods. Modular takes the count as it is: 1000 % 16
        // is 8, which gives colour 7. Cutoff's thresholds are made for counts up to 255, so the
        // count is scaled down first: 1000 * 255 / 2000 is 127, which falls in band 6.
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
  // Neither --method nor -o is given, so this run shows the default method as well as the default
  // file name, render.png.
  const Result result = session.RunArgs(
      {"render", kSeahorse, "--size", "40x30", "--iterations", std::to_string(kLimit)});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto texts = PngTexts(session.Path("render.png"));
  EXPECT_EQ(texts.at("Cardioid-Method"), "smooth");
  EXPECT_EQ(texts.at("Cardioid-Iterations"), "2000");
  EXPECT_TRUE(texts.at("Cardioid-Arithmetic").starts_with("exact, "))
      << texts.at("Cardioid-Arithmetic");
  // \1 repeats what the first group matched, so the text passes only when all the pixels checked
  // agreed: 12/12 matches and 11/12 does not.
  EXPECT_TRUE(std::regex_match(texts.at("Cardioid-Verified"),
                               std::regex("([0-9]+)/\\1 at [0-9]+ bits, budget")))
      << texts.at("Cardioid-Verified");
  const Image image = session.LoadPng("render.png");
  std::set<uint32_t> colors;
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      colors.insert(image.At(i, j));
      // The counts come from the .npy render of the same view and limit, so they tell which pixels
      // have to be black here.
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
    // Comparing with `exact` tests both directions: the deep picture must carry these texts, and
    // the one within the PC's doubles must not.
    EXPECT_EQ(texts.contains("Cardioid-Arithmetic"), exact) << region;
    EXPECT_EQ(texts.contains("Cardioid-Iterations"), exact) << region;
    EXPECT_EQ(texts.at("Cardioid-Method"), exact ? "smooth" : "cutoff");
  }
}

TEST(DeepRender, StripsHoldTheWholesPixelsWithAndWithoutASavedReference) {
  Session session;
  // Modular colours a pixel from its count alone, so a strip's row can be compared with the
  // whole's without regard to anything chosen from the view.
  const std::vector<std::string> base = {"render",       kSeahorse, "--size",   "40x30",
                                         "--iterations", "2000",    "--method", "modular"};
  const auto run = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, 0) << result.err;
  };
  run({"-o", "whole.png"});
  // A range of rows includes its first and excludes its end: 0:11 and 11:30 meet without sharing
  // row 11.
  run({"--rows", "0:11", "-o", "a.png"});
  // Another number of threads must not change a pixel, so this strip uses three.
  run({"--rows", "11:30", "--threads", "3", "-o", "b.png"});
  // No orbit.ref exists yet, so this run makes it and the one for rows 13 to 30 reads it. The
  // order of the two matters.
  run({"--rows", "0:13", "--reference", "orbit.ref", "-o", "c.png"});
  ASSERT_TRUE(session.Exists("orbit.ref"));
  run({"--rows", "13:30", "--reference", "orbit.ref", "-o", "d.png"});
  const Image whole = session.LoadPng("whole.png");
  // Row j of a strip that starts at `first` is row first + j of the whole. A failed ASSERT leaves
  // this lambda only, so the strips after it are still compared.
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
    // The second case's cx differs from the saved one by 1e-15, a hundred-thousandth of the Height
    // of 1e-10, and is still another region: a reference has to match the view's digits and not
    // merely lie near it.
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--reference", "orbit.ref", "-o", "e.png"});
    const Result result = session.RunArgs(all);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("cardioid: cannot read 'orbit.ref': ")) << result.err;
    EXPECT_NE(result.err.find(why), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // No earlier run in this test writes e.png, so its absence shows that the refused render left
    // nothing.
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
  // `why` has to follow the file's name directly, but more text may come after it. The check for
  // b.png holds only as long as no successful run in the same session has written that name.
  EXPECT_EQ(result.status, 1) << what;
  EXPECT_TRUE(result.err.starts_with("cardioid: cannot read 'orbit.ref': " + why))
      << what << ": " << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_FALSE(session.Exists("b.png")) << what;
}

// Gives altered bytes a checksum that matches again, so that the program gets past that check and
// has to notice the alteration itself. The call inside needs its testing:: prefix: the plain name
// would find this function, which takes a string and hides the one for vectors.
std::string Resealed(const std::string& bytes) {
  const std::vector<uint8_t> sealed =
      testing::Resealed(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return std::string(sealed.begin(), sealed.end());
}

TEST(DeepRender, ASavedReferenceDamagedOrNotOfTheRenderIsRefusedInOneLine) {
  Session session;
  std::vector<std::string> writes = kReadsReference;
  // The output's name is the last argument. The run that creates orbit.ref writes a.png instead,
  // so that b.png stays absent for ExpectRefused.
  writes.back() = "a.png";
  ASSERT_EQ(session.RunArgs(writes).status, 0);
  const std::string saved = session.ReadFile("orbit.ref");
  // The orbit of the view's minibrot of period 998, which names its point.
  ASSERT_TRUE(saved.starts_with("cardioid reference orbit 3\n")) << saved.substr(0, 30);
  // The header counts 999 entries, one more than the period of 998.
  ASSERT_NE(saved.find("\nlength 999\n"), std::string::npos);
  // An empty line ends the header, and the entries begin two bytes after the start of that pair of
  // line feeds.
  const std::size_t entries = saved.find("\n\n") + 2;
  // The saved orbit with header line NAME given `value`, sealed again.
  const auto relabelled = [&saved](const std::string& name, const std::string& value) {
    std::string bytes = saved;
    // The line feed before the name ties the match to the start of a line, and 2 more than the
    // name's length skips that line feed and the blank: for "bits" the value starts 6 characters
    // on.
    const std::size_t at = bytes.find("\n" + name + " ") + name.size() + 2;
    // Replaces the value up to the end of its line, so it may become longer or shorter without
    // touching the next line.
    bytes.replace(at, bytes.find('\n', at) - at, value);
    return Resealed(bytes);
  };
  // The old precision is the text between "bits " and the type line that follows it. Putting 1000
  // before it makes a number far too large that is still well formed.
  const std::string bits =
      saved.substr(saved.find("\nbits ") + 6, saved.find("\ntype") - saved.find("\nbits ") - 6);
  std::string flipped = saved;
  // Changes one bit beyond the header and leaves the checksum alone, so that the checksum is what
  // finds it.
  flipped[entries + 1001] ^= 0x10;
  std::string older = saved.substr(0, saved.size() - 8);  // the format before checksums
  // The character before the first line feed is the format's number, 3 in a file saved now.
  // Together with the eight checksum bytes cut off above, this makes a file of format 1.
  older[older.find('\n') - 1] = '1';
  std::string longer = saved;
  // 36 zero bytes are one entry's worth. The file is sealed again in its case below, so the
  // header's length is the one thing that disagrees with it.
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
      {"a reference point outside the view", relabelled("reference", "0,0"),
       "its reference lies outside the view"},
      {"an entry more", Resealed(longer), "its size does not match its header"},
  };
  for (const auto& c : cases) {
    // Each case writes the whole file anew from the saved bytes, so damage from one case does not
    // carry over to the next.
    session.WriteFile("orbit.ref", c.bytes);
    ExpectRefused(session, session.RunArgs(kReadsReference), c.why, c.what);
  }
}

// AddressSanitizer needs more address space than such a limit leaves.
#if !defined(__SANITIZE_ADDRESS__)
// cardioid with its address space limited, as `prlimit --as` limits it.
Result RunInAddressSpace(const Session& session, rlim_t bytes,
                         const std::vector<std::string>& args) {
  // prlimit sets the limit on itself and then runs the program in its place, so the limit binds
  // that child and not the test's own process.
  std::vector<std::string> argv = {"prlimit", "--as=" + std::to_string(bytes), CardioidBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::filesystem::path err = session.Path(".err");
  SpawnOptions options;
  options.dir = session.Dir();
  options.out = kDiscard;
  options.err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const pid_t pid = Spawn(argv, options);
  // The child has its own descriptor by now. This one would otherwise stay open in the test.
  close(options.err);
  // Values in braces are evaluated from left to right, so WaitFor has seen the child end before
  // the file with its messages is read.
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
  // The first file is wrong from its first byte. The second has a sound header, so its refusal has
  // to come from comparing the file's size with what the header calls for.
  for (const auto& [start, why] : std::vector<std::pair<std::string, std::string>>{
           {"", "it is not a reference orbit"}, {header, "its size does not match its header"}}) {
    session.WriteFile("orbit.ref", start);
    // Growing the file keeps its start and fills the rest with zeros. At 4 GiB against an address
    // space of 1 GiB, a program that read the whole file before judging it would run out of memory
    // instead of giving the expected line.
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
  // The strips meet at row 37, so they differ in height and neither holds half of the view.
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
  // Strictly between 8 and 64 means that the budget, and neither bound, set the number of pixels.
  // Were a bound in force, strips that chose for themselves could agree by accident.
  EXPECT_GT(std::stoi(checked[1]), 8) << verified;
  EXPECT_LT(std::stoi(checked[1]), 64) << verified;
  // The lower strip is named first, so join has to order the strips by the rows they hold and not
  // by the arguments.
  const Result joined = session.RunArgs({"join", "b.png", "a.png", "-o", "joined.png"});
  ASSERT_EQ(joined.status, 0) << joined.err;
  // Comparing the files and not just the pixels also covers the texts: a strip that checked other
  // pixels would give the joined file another Cardioid-Verified.
  EXPECT_EQ(session.ReadFile("joined.png"), session.ReadFile("whole.png"));
  const Result again = session.RunArgs({"render", "--from", "whole.png", "-o", "again.png"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("whole.png"));
}

// A .npy file by NumPy's format rules: the magic and version, the header's
// length (two bytes in 1.0, four in 2.0), the header a dictionary literal
// of descr, fortran_order and shape padded with blanks to a multiple of 64
// bytes in all and ended by a line feed, then the data, exactly the shape's
// items.
struct NpyFile {
  std::string descr;
  int rows = 0;
  int columns = 0;
  std::string data;
};

// The value of `key` in a header's dictionary: a quoted text, or a list or
// tuple to its closing bracket.
std::string HeaderValue(const std::string& header, const std::string& key) {
  const std::size_t at = header.find("'" + key + "': ");
  // An absent key gives an empty text, which then fails the caller's comparison.
  if (at == std::string::npos) return "";
  // Skips the key, its two quotes, the colon and the blank, which are 4 characters besides the key
  // itself.
  const std::size_t start = at + key.size() + 4;
  const char open = header[start];
  // The value's first character tells what ends it. A bare word such as False has no closing sign
  // and runs to the comma.
  const char close = open == '[' ? ']' : open == '(' ? ')' : open == '\'' ? '\'' : ',';
  const std::size_t end = header.find(close, start + 1);
  // A bracket or quote stays part of the value and a comma does not: descr gives '<f8' with its
  // quotes, fortran_order gives False.
  return header.substr(start, end - start + (close == ',' ? 0 : 1));
}

NpyFile ReadNpyFile(const std::string& bytes, std::size_t item_size) {
  NpyFile file;
  EXPECT_EQ(bytes.substr(0, 6), "\x93NUMPY");
  const int major = bytes[6];
  EXPECT_TRUE(major == 1 || major == 2) << major;
  const std::size_t length_size = major == 1 ? 2 : 4;
  std::size_t length = 0;
  for (std::size_t b = 0; b < length_size; ++b) {
    // Puts the length together from its low byte up: bytes 0x76 and 0x00 give 118, so with version
    // 1 the data starts at 8 + 2 + 118 = 128.
    length |= std::size_t{static_cast<uint8_t>(bytes[8 + b])} << (8 * b);
  }
  const std::size_t start = 8 + length_size + length;
  EXPECT_EQ(start % 64, 0u);
  const std::string header = bytes.substr(8 + length_size, length);
  EXPECT_TRUE(header.starts_with("{") && header.ends_with("\n")) << header;
  // After the closing brace the first character that is not a blank must be the last one, the line
  // feed, so nothing but padding stands between them.
  EXPECT_EQ(header.find_first_not_of(' ', header.find('}') + 1), header.size() - 1) << header;
  file.descr = HeaderValue(header, "descr");
  EXPECT_EQ(HeaderValue(header, "fortran_order"), "False") << header;
  EXPECT_EQ(
      std::sscanf(HeaderValue(header, "shape").c_str(), "(%d, %d)", &file.rows, &file.columns), 2)
      << header;
  file.data = bytes.substr(start);
  EXPECT_EQ(file.data.size(), std::size_t(file.rows) * file.columns * item_size);
  return file;
}

// Copies an item out by its byte offset. A double at offset 4 of a 12-byte item is not aligned, so
// a cast pointer would not do. The caller answers for an offset that leaves sizeof(T) bytes within
// the data.
template <class T>
T ItemAt(const NpyFile& file, std::size_t offset) {
  T value;
  std::memcpy(&value, file.data.data() + offset, sizeof value);
  return value;
}

// --channels count,smooth: a structured array of each pixel's count, as
// the counts alone, and its smooth count near it (the limit inside); the
// fields in the order asked for, one alone a plain array.
TEST(DeepRender, NpyChannelsHoldTheCountAndTheSmoothCountOfEachPixel) {
  Session session;
  const Counts counts = RenderNpy(session, {});
  // One channel asked for by name has to give the plain '<u4' array that ReadNpy insists on, the
  // same as with no --channels.
  const Counts again = RenderNpy(session, {"--channels", "count"});
  EXPECT_EQ(again.values, counts.values);
  auto render = [&](const std::string& channels, const std::string& name, std::size_t item) {
    const Result result =
        session.RunArgs({"render", kSeahorse, "--size", "40x30", "--iterations",
                         std::to_string(kLimit), "--channels", channels, "-o", name});
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadNpyFile(session.ReadFile(name), item);
  };
  // The items are packed: 4 bytes of count and 8 of smooth count make 12, with no padding to align
  // the double.
  const NpyFile both = render("count,smooth", "both.npy", 12);
  const NpyFile reversed = render("smooth,count", "reversed.npy", 12);
  const NpyFile smooth = render("smooth", "smooth.npy", 8);
  EXPECT_EQ(both.descr, "[('count', '<u4'), ('smooth', '<f8')]");
  EXPECT_EQ(reversed.descr, "[('smooth', '<f8'), ('count', '<u4')]");
  EXPECT_EQ(smooth.descr, "'<f8'");
  EXPECT_EQ(both.rows, kHeight);
  EXPECT_EQ(both.columns, kWidth);
  int inside = 0;
  for (int p = 0; p < kWidth * kHeight; ++p) {
    const uint32_t count = ItemAt<uint32_t>(both, p * 12u);
    // With count first the smooth count is at byte 4. In the reversed file it is at 0 and the
    // count at 8, as the checks below read them.
    const double value = ItemAt<double>(both, p * 12u + 4);
    ASSERT_EQ(count, counts.values[p]) << p;
    if (count == kLimit) {
      ++inside;
      ASSERT_EQ(value, kLimit) << p;
    } else {
      // The smooth count is a fraction near the whole one and not equal to it, so it is held to a
      // distance of less than 2.
      ASSERT_LT(std::abs(value - count), 2) << p << ": " << count << " " << value;
    }
    ASSERT_EQ(ItemAt<double>(reversed, p * 12u), value) << p;
    ASSERT_EQ(ItemAt<uint32_t>(reversed, p * 12u + 8), count) << p;
    ASSERT_EQ(ItemAt<double>(smooth, p * 8u), value) << p;
  }
  // The view must have pixels both inside and outside, or one of the two branches above would have
  // tested nothing.
  EXPECT_GT(inside, 0);
  EXPECT_LT(inside, kWidth * kHeight);

  // The same channels in an OpenEXR image, read by OpenEXR: the counts
  // exactly, the smooth counts as the nearest float.
  const Result exr =
      session.RunArgs({"render", kSeahorse, "--size", "40x30", "--iterations",
                       std::to_string(kLimit), "--channels", "count,smooth", "-o", "both.exr"});
  ASSERT_EQ(exr.status, 0) << exr.err;
  Imf::InputFile file(session.Path("both.exr").c_str());
  // The window includes both of its corners, hence the 1 added to each difference.
  const Imath::Box2i window = file.header().dataWindow();
  ASSERT_EQ(window.max.x - window.min.x + 1, kWidth);
  ASSERT_EQ(window.max.y - window.min.y + 1, kHeight);
  ASSERT_EQ(file.header().channels().findChannel("count")->type, Imf::UINT);
  ASSERT_EQ(file.header().channels().findChannel("smooth")->type, Imf::FLOAT);
  std::vector<uint32_t> exr_counts(kWidth * kHeight);
  std::vector<float> exr_smooth(kWidth * kHeight);
  Imf::FrameBuffer frame;
  // A Slice takes the address of pixel (0, 0) and the bytes from one column and one row to the
  // next, so the image lands in the vector in the same row order as the .npy data.
  frame.insert("count", Imf::Slice(Imf::UINT, reinterpret_cast<char*>(exr_counts.data()),
                                   sizeof(uint32_t), sizeof(uint32_t) * kWidth));
  frame.insert("smooth", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(exr_smooth.data()),
                                    sizeof(float), sizeof(float) * kWidth));
  file.setFrameBuffer(frame);
  file.readPixels(window.min.y, window.max.y);
  for (int p = 0; p < kWidth * kHeight; ++p) {
    ASSERT_EQ(exr_counts[p], counts.values[p]) << p;
    // The image holds floats, so the double from the .npy file is rounded to a float before the
    // two are compared for equality.
    ASSERT_EQ(exr_smooth[p], static_cast<float>(ItemAt<double>(both, p * 12u + 4))) << p;
  }

  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"--channels", "count,count", "-o", "x.npy"},
       "cardioid: --channels needs count, smooth or de, each once, joined by commas: "
       "'count,count'"},
      {{"--channels", "de", "--arithmetic", "pc", "-o", "x.npy"},
       "cardioid: --channels de needs --arithmetic exact"},
      {{"--channels", "smooth", "-o", "x.png"},
       "cardioid: --channels needs -o FILE.npy or FILE.exr"},
      {{"--channels", "smooth", "--arithmetic", "pc", "-o", "x.npy"},
       "cardioid: --channels smooth needs --arithmetic exact"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", "0,0,1", "--size", "8x6"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, 2) << c.first_line;
    // Only the first line is compared, so text printed after the message does not matter here.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
  }
}

// Smooth counts through a palette: a flat one colours every escaped pixel
// and leaves the inside black; a GIMP gradient and the text of the same
// stops make the same pixels, and the PNG carries its stops to --from.
TEST(DeepRender, APaletteColoursTheSmoothCountsAndComesBackWithFrom) {
  Session session;
  // Both stops have the same colour, so whatever place in the palette a smooth count falls on, the
  // pixel is pure red.
  session.WriteFile("red.txt", "0 #ff0000\n1 #ff0000\n");
  const auto render = [&session](const std::vector<std::string>& more) {
    RenderSeahorse(session, more);
  };
  render({"--palette", "red.txt", "-o", "red.png"});
  const Image red = session.LoadPng("red.png");
  const Counts counts = RenderNpy(session, {});
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      ASSERT_EQ(red.At(i, j), counts.At(i, j) == kLimit ? 0u : 0xff0000u) << i << ", " << j;
    }
  }

  session.WriteFile("two.txt", "0 #000000\n0.25 #66cc00\n1 #cccc66\n");
  // A segment gives its left, middle and right positions and then its two end colours, as
  // fractions: 0.4 and 0.8 of 255 are 0x66 and 0xcc. The middles lie halfway, so these segments
  // run as straight as the text file's stops.
  session.WriteFile("two.ggr",
                    "GIMP Gradient\nName: Two\n2\n"
                    "0.000000 0.125000 0.250000 0 0 0 1 0.4 0.8 0 1 0 0\n"
                    "0.250000 0.625000 1.000000 0.4 0.8 0 1 0.8 0.8 0.4 1 0 0\n");
  render({"--palette", "two.txt", "--density", "3", "--offset", "2", "-o", "text.png"});
  render({"--palette", "two.ggr", "--density", "3", "--offset", "2", "-o", "ggr.png"});
  EXPECT_EQ(session.LoadPng("text.png"), session.LoadPng("ggr.png"));
  const std::map<std::string, std::string> texts = PngTexts(session.Path("ggr.png"));
  // Each segment's middle has become a stop with the mean of its end colours: halfway from #000000
  // to #66cc00 is #336600 at 0.125, and halfway on to #cccc66 is #99cc33 at 0.625.
  EXPECT_EQ(texts.at("Cardioid-Palette"),
            "0 #000000\n0.125 #336600\n0.25 #66cc00\n0.625 #99cc33\n1 #cccc66");
  EXPECT_EQ(texts.at("Cardioid-Method"), "smooth");
  // With the gradient file gone, the next render can get its colours only from the PNG.
  std::filesystem::remove(session.Path("two.ggr"));
  Result result = session.RunArgs({"render", "--from", "ggr.png", "-o", "again.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(session.ReadFile("again.png") == session.ReadFile("ggr.png"));
  // Another palette over the PNG's, or none where a method without smooth
  // colours is asked for.
  result =
      session.RunArgs({"render", "--from", "ggr.png", "--palette", "red.txt", "-o", "over.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The density 3 and offset 2 carried by ggr.png apply here and not to red.png, yet the pixels
  // are equal because a flat palette looks the same at any density.
  EXPECT_EQ(session.LoadPng("over.png"), red);
  result =
      session.RunArgs({"render", "--from", "ggr.png", "--method", "modular", "-o", "modular.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(PngTexts(session.Path("modular.png")).contains("Cardioid-Palette"));
}

TEST(DeepRender, APaletteThatCannotBeUsedIsRefused) {
  Session session;
  session.WriteFile("bad.txt", "0 #000000\n\n0.5 #00ff00 #0000ff\n");
  // The blend is the twelfth number of a segment, after three positions and two colours of four
  // parts each.
  session.WriteFile("bad.ggr", "GIMP Gradient\nName: Bad\n1\n0 0.5 1 0 0 0 1 1 1 1 1 7 0\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first_line;
  };
  // A palette whose text or use is wrong ends with status 2, and a file that cannot be opened with
  // status 1.
  const Case cases[] = {
      {{"--palette", "bad.txt"},
       2,
       "cardioid: --palette 'bad.txt': line 3: it is not a position and a colour #rrggbb"},
      {{"--palette", "bad.ggr"},
       2,
       "cardioid: --palette 'bad.ggr': line 4: the blend '7' is not 0 to 5"},
      {{"--palette", ""}, 2, "cardioid: --palette needs a palette's name or a file"},
      {{"--palette", "fire", "--method", "cutoff"},
       2,
       "cardioid: --palette colours smooth counts: it needs --method smooth"},
      {{"--palette", "missing.txt"},
       1,
       "cardioid: cannot open 'missing.txt': No such file or directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", "0,0,1", "--size", "8x6", "-o", "out.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, c.status) << c.first_line;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
    EXPECT_FALSE(session.Exists("out.png")) << c.first_line;
  }
  // The name help lists the palettes and ends with status 0, without a region being given.
  const Result help = session.RunArgs({"render", "--palette", "help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("ultra ")) << help.out;
  EXPECT_NE(help.out.find("\nspectrum "), std::string::npos) << help.out;
}

// The 16-bit parts of a 48-bit PNG, read by libpng, row by row.
std::vector<uint16_t> Png16Parts(const std::filesystem::path& path, int& bit_depth) {
  // The callback's parts become the result, while the bit depth goes out through the reference. A
  // PNG stores a 16-bit part high byte first, so bytes 0x80 and 0x01 make 0x8001. With three parts
  // a pixel, pixel p starts at part 3 * p.
  return ReadPng(path, [&bit_depth](png_structp png, png_infop info) {
    bit_depth = png_get_bit_depth(png, info);
    const png_bytepp rows = png_get_rows(png, info);
    const std::size_t bytes = png_get_rowbytes(png, info);
    std::vector<uint16_t> parts;
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
      for (std::size_t i = 0; i + 1 < bytes; i += 2)
        parts.push_back(rows[y][i] << 8 | rows[y][i + 1]);
    }
    return parts;
  });
}

// --channels count,smooth,de: each escaped pixel's distance estimate in
// pixels as a float32, the tests' own plain loop's, and 0 inside; the
// counts and smooth counts as without it; the same in an OpenEXR channel.
TEST(DeepRender, ChannelsHoldEachPixelsDistanceEstimate) {
  Session session;
  RenderSeahorse(session, {"--channels", "count,smooth", "-o", "two.npy"});
  RenderSeahorse(session, {"--channels", "count,smooth,de", "-o", "three.npy"});
  RenderSeahorse(session, {"--channels", "de", "-o", "de.exr"});
  const NpyFile two = ReadNpyFile(session.ReadFile("two.npy"), 12);
  // The distance estimate adds a 4-byte float after the count and the smooth count: 4 + 8 + 4 = 16
  // bytes, with the estimate at byte 12.
  const NpyFile three = ReadNpyFile(session.ReadFile("three.npy"), 16);
  EXPECT_EQ(three.descr, "[('count', '<u4'), ('smooth', '<f8'), ('de', '<f4')]");
  Imf::InputFile file(session.Path("de.exr").c_str());
  ASSERT_EQ(file.header().channels().findChannel("de")->type, Imf::FLOAT);
  std::vector<float> exr(kWidth * kHeight);
  Imf::FrameBuffer frame;
  frame.insert("de", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(exr.data()), sizeof(float),
                                sizeof(float) * kWidth));
  file.setFrameBuffer(frame);
  file.readPixels(0, kHeight - 1);
  // The plain loop takes the centre as decimal text, so cx and cy are cut out of the region's
  // string and not passed through a double.
  const std::string cx = kSeahorse.substr(0, kSeahorse.find(','));
  const std::string cy = kSeahorse.substr(cx.size() + 1, kSeahorse.rfind(',') - cx.size() - 1);
  int checked = 0;
  for (int p = 0; p < kWidth * kHeight; ++p) {
    const uint32_t count = ItemAt<uint32_t>(three, p * 16u);
    ASSERT_EQ(count, ItemAt<uint32_t>(two, p * 12u)) << p;
    ASSERT_EQ(ItemAt<double>(three, p * 16u + 4), ItemAt<double>(two, p * 12u + 4)) << p;
    const float de = ItemAt<float>(three, p * 16u + 12);
    ASSERT_EQ(exr[p], de) << p;
    if (count == kLimit) {
      ASSERT_EQ(de, 0) << p;
    } else if (p % 13 == 0) {
      ++checked;
      const double plain = reference::PlainMpfrEscape(cx, cy, "1e-10", kWidth, kHeight, p % kWidth,
                                                      p / kWidth, 256, kLimit, true)
                               .distance;
      // The tolerance is relative, since distances vary widely across the view: an estimate of 0.5
      // pixels may be off by 0.00005.
      ASSERT_NEAR(de, plain, 1e-4 * plain) << p;
    }
  }
  // Makes sure that enough of the sampled pixels escaped for the comparison to mean something.
  EXPECT_GT(checked, 20);
}

// A part of a colour (0xRRGGBB) as linear light, and back: the sRGB curve.
double LinearPart(uint32_t rgb, int shift) {
  // The shift picks the part: 16 for red, 8 for green, 0 for blue.
  const double v = ((rgb >> shift) & 0xff) / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

uint32_t SrgbPart(double linear, int shift) {
  const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  // The part is shifted back to its place, so that three results can be joined by or. Half of full
  // light, 0.5, comes back as byte 188 and not 128, which is why shading has to be reckoned in
  // linear light.
  return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)) << shift;
}

// --shade de: each escaped pixel's colour with its light times tanh of its
// distance in pixels, the inside as it was; --shade slope: no change at
// strength 0, and beside the set, where the smooth count falls away from
// it, brighter lit from that side than from the other; both come back with
// --from, and strips of them join into the whole.
TEST(DeepRender, ShadesLightTheSmoothColoursByTheDistanceEstimate) {
  Session session;
  RenderSeahorse(session, {"-o", "plain.png"});
  RenderSeahorse(session, {"--shade", "de", "-o", "de.png"});
  RenderSeahorse(session, {"--channels", "count,smooth,de", "-o", "three.npy"});
  const NpyFile three = ReadNpyFile(session.ReadFile("three.npy"), 16);
  const Image plain = session.LoadPng("plain.png");
  const Image de = session.LoadPng("de.png");
  int darker = 0;
  for (int p = 0; p < kWidth * kHeight; ++p) {
    const uint32_t count = ItemAt<uint32_t>(three, p * 16u);
    // tanh dims pixels close to the set and leaves distant ones nearly alone: at 0.5 pixels the
    // light is multiplied by 0.46, at 3 pixels by 0.995.
    const double factor = std::tanh(ItemAt<float>(three, p * 16u + 12));
    const uint32_t was = plain.At(p % kWidth, p / kWidth);
    uint32_t expected = was;
    // Inside pixels keep the plain colour. Their distance is 0, but the expected value does not
    // use it.
    if (count < kLimit) {
      expected = 0;
      for (const int shift : {16, 8, 0})
        expected |= SrgbPart(LinearPart(was, shift) * factor, shift);
    }
    ASSERT_EQ(de.At(p % kWidth, p / kWidth), expected) << p;
    darker += expected != was;
  }
  // Over 120 of the 1200 pixels must have changed, or a render that ignored --shade could pass on
  // a view with few pixels near the set.
  EXPECT_GT(darker, kWidth * kHeight / 10);
  EXPECT_EQ(PngTexts(session.Path("de.png")).at("Cardioid-Shade"), "de");
  EXPECT_EQ(PngTexts(session.Path("de.png")).count("Cardioid-Light"), 0u);

  RenderSeahorse(session, {"--shade", "slope", "--light", "120,0", "-o", "none.png"});
  // Compares the pixels and not the files, whose texts may differ although the light has no
  // strength.
  EXPECT_EQ(session.LoadPng("none.png"), plain);
  // Right of the set, c from 0.6 to 1: a flat grey, lit from the right and the left.
  session.WriteFile("grey.txt", "0 #808080\n1 #808080\n");
  for (const char* light : {"0,1", "180,1"}) {
    const Result result =
        session.RunArgs({"render", "0.8,0,0.4", "--size", "20x15", "--palette", "grey.txt",
                         "--shade", "slope", "--light", light, "-o", std::string(light) + ".png"});
    ASSERT_EQ(result.status, 0) << result.err;
  }
  const Image right = session.LoadPng("0,1.png");
  const Image left = session.LoadPng("180,1.png");
  // The palette gives all escaped pixels the same grey, so a difference between the two pictures
  // comes from the light alone. In a grey the blue part stands for all three.
  for (int p = 0; p < 20 * 15; ++p) {
    ASSERT_GT(right.At(p % 20, p / 20) & 0xff, left.At(p % 20, p / 20) & 0xff) << p;
  }
  EXPECT_EQ(PngTexts(session.Path("180,1.png")).at("Cardioid-Light"), "180,1");

  // A negative angle with a fraction has to survive both the join and the way through the PNG's
  // text.
  RenderSeahorse(session, {"--shade", "slope", "--light", "-30.5,0.8", "-o", "slope.png"});
  RenderSeahorse(session,
                 {"--shade", "slope", "--light", "-30.5,0.8", "--rows", "0:11", "-o", "a.png"});
  RenderSeahorse(session,
                 {"--shade", "slope", "--light", "-30.5,0.8", "--rows", "11:30", "-o", "b.png"});
  Result result = session.RunArgs({"join", "a.png", "b.png", "-o", "joined.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(session.ReadFile("joined.png"), session.ReadFile("slope.png"));
  // These two combine a shade with supersampling and with 16-bit parts, so that --from is tried
  // with several stored options at once.
  RenderSeahorse(session, {"--shade", "de", "--samples", "4", "-o", "sampled.png"});
  RenderSeahorse(session, {"--shade", "slope", "--depth", "16", "-o", "deep.png"});
  for (const char* name : {"de.png", "slope.png", "sampled.png", "deep.png"}) {
    result = session.RunArgs({"render", "--from", name, "-o", "again.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile(name)) << name;
  }
  // A shade the PNG holds gives way to counts and to --shade none.
  result = session.RunArgs({"render", "--from", "de.png", "-o", "counts.npy"});
  EXPECT_EQ(result.status, 0) << result.err;
  result = session.RunArgs({"render", "--from", "de.png", "--shade", "none", "-o", "unlit.png"});
  EXPECT_EQ(result.status, 0) << result.err;
  // With its shade removed the picture has to equal the unshaded one, so the stored shade did not
  // alter the other options.
  EXPECT_EQ(session.LoadPng("unlit.png"), plain);
}

TEST(DeepRender, AShadeThatCannotBeMadeIsRefused) {
  Session session;
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"--shade", "bumps"}, "cardioid: --shade needs de, slope or none: 'bumps'"},
      {{"--shade", "de", "--method", "cutoff"},
       "cardioid: --shade lights smooth colours: it needs --method smooth"},
      {{"--shade", "de", "-o", "x.npy"}, "cardioid: --shade needs -o FILE.png"},
      {{"--light", "30"}, "cardioid: --light needs --shade slope"},
      {{"--shade", "de", "--light", "30"}, "cardioid: --light needs --shade slope"},
      {{"--shade", "slope", "--light", "400"},
       "cardioid: --light needs DEGREES[,STRENGTH], DEGREES from -360 to 360 and STRENGTH from 0 "
       "to 1: '400'"},
      {{"--shade", "slope", "--light", "30,2"},
       "cardioid: --light needs DEGREES[,STRENGTH], DEGREES from -360 to 360 and STRENGTH from 0 "
       "to 1: '30,2'"},
  };
  for (const Case& c : cases) {
    // Smooth is asked for first, so that the cases without --method fail over their shade or
    // light. The case with --method cutoff names the method a second time, and its expected
    // message shows that the later one counts.
    std::vector<std::string> args = {"render", "0,0,1", "--size", "8x6", "--method", "smooth"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result result = session.RunArgs(args);
    EXPECT_EQ(result.status, 2) << c.first_line;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
  }
}

// --depth 16: the same gradient at 16 bits a part, each within rounding of
// the 8-bit picture's byte times 257 (a flat palette's exactly), in strips
// that join into the whole and again from the PNG.
TEST(DeepRender, ADepthOf16BitsHoldsTheGradientFinerAndComesBackWithFrom) {
  Session session;
  session.WriteFile("red.txt", "0 #ff0000\n1 #ff0000\n");
  const auto render = [&session](const std::vector<std::string>& more) {
    RenderSeahorse(session, more);
  };
  render({"-o", "eight.png"});
  render({"--depth", "16", "-o", "sixteen.png"});
  render({"--depth", "16", "--palette", "red.txt", "-o", "red.png"});
  const Image eight = session.LoadPng("eight.png");
  int depth = 0;
  const std::vector<uint16_t> sixteen = Png16Parts(session.Path("sixteen.png"), depth);
  EXPECT_EQ(depth, 16);
  // Both hold three parts a pixel in row order, so the same index means the same part in the two
  // pictures.
  ASSERT_EQ(sixteen.size(), eight.rgb.size());
  bool finer = false;
  for (std::size_t i = 0; i < sixteen.size(); ++i) {
    // Byte b stands for 257 * b, as 255 * 257 is 65535. Rounding to a byte moves a value by up to
    // half a step, 128.5 in 16-bit units, so a difference of up to 129 is allowed.
    ASSERT_LE(std::abs(sixteen[i] - 257 * eight.rgb[i]), 129) << i;
    // An 8-bit picture merely widened would hold multiples of 257 alone, so one other value shows
    // that the gradient was computed more finely.
    finer = finer || sixteen[i] % 257 != 0;
  }
  EXPECT_TRUE(finer);
  const std::vector<uint16_t> red = Png16Parts(session.Path("red.png"), depth);
  const Counts counts = RenderNpy(session, {});
  for (std::size_t p = 0; p < counts.values.size(); ++p) {
    const bool inside = counts.values[p] == kLimit;
    // Full red is 0xffff exactly, which is 255 * 257, with no rounding allowed.
    ASSERT_EQ(red[p * 3], inside ? 0 : 0xffff) << p;
    ASSERT_EQ(red[p * 3 + 1], 0) << p;
  }
  EXPECT_EQ(PngTexts(session.Path("sixteen.png")).at("Cardioid-Depth"), "16");

  render({"--depth", "16", "--rows", "0:11", "-o", "a.png"});
  render({"--depth", "16", "--rows", "11:30", "-o", "b.png"});
  Result result = session.RunArgs({"join", "b.png", "a.png", "-o", "joined.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(session.ReadFile("joined.png") == session.ReadFile("sixteen.png"));
  result = session.RunArgs({"render", "--from", "sixteen.png", "-o", "again.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(session.ReadFile("again.png") == session.ReadFile("sixteen.png"));
  // Counts from it: the depth it holds gives way.
  result = session.RunArgs({"render", "--from", "sixteen.png", "-o", "counts.npy"});
  ASSERT_EQ(result.status, 0) << result.err;

  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // The second case names no method. The region 0,0,1 is shallow, so its default is not smooth,
  // and --depth 16 is refused rather than switching the method.
  const Case cases[] = {
      {{"--depth", "12"}, "cardioid: --depth needs 8 or 16: '12'"},
      {{"--depth", "16"}, "cardioid: --depth 16 needs the smooth colours of --method smooth"},
      {{"--depth", "16", "--method", "smooth", "-o", "x.npy"},
       "cardioid: --depth 16 needs -o FILE.png"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", "0,0,1", "--size", "8x6"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    result = session.RunArgs(args);
    EXPECT_EQ(result.status, 2) << c.first_line;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
  }
}

TEST(DeepRender, APngCarriesEveryDigitAndItsOptionsBackToRender) {
  Session session;
  // The final 1 of cy stands far beyond what a double or an 80-bit number can hold, so the region
  // comes back unchanged only if it is kept as decimal text throughout.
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
  // The shallow region takes the parameter file's form: no zero before the point, no trailing
  // zero, and a three-digit exponent.
  EXPECT_EQ(PngTexts(session.Path("shallow.png")).at("Cardioid-Region"),
            "-.743643887037151,.13182590420533,1E-010");
  // import cannot make a parameter file of the deep one.
  result = session.RunArgs({"import", "deep.png", "deep"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(
      result.err.starts_with("cardioid: cannot read 'deep.png': its region needs more "
                             "digits than a parameter file holds"))
      << result.err;
  // The message also has to name the command that can still use the picture.
  EXPECT_NE(result.err.find("render --from deep.png"), std::string::npos) << result.err;
  EXPECT_FALSE(session.Exists("deep.par"));
}

// The centre alone, without a Height: each use appends one, such as ",1e-30". Its 33 decimals
// still place the centre within a view of that Height.
const std::string kSpiral =
    "-0.743643887037158704752191506114774,0.131825904205311970493132056385139";

// Reads the limit back from the picture's own text. A picture rendered with the PC's 255 has no
// such text, and at() then throws, which fails the test.
uint32_t ChosenIterations(const Session& session, const std::string& png) {
  return static_cast<uint32_t>(std::stoul(PngTexts(session.Path(png)).at("Cardioid-Iterations")));
}

// A view for the limit to be chosen from. `inside` marks one wholly within the set, for which a
// message is expected and the lower bound on the limit does not apply.
struct AutomaticCase {
  const char* name;
  std::string region;
  bool inside;
};

// googletest finds this through the type's namespace and prints a case by its name instead of its
// bytes.
void PrintTo(const AutomaticCase& c, std::ostream* out) {
  *out << c.name;
}

// The parameterized tests run under the name Views/AutomaticLimit, so the plain tests named
// AutomaticLimit further down form a suite of their own.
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
  // One render at 8 N answers for every smaller limit, because a pixel's count does not depend on
  // the limit as long as it escapes below it.
  const Result deeper = session.RunArgs({"render", c.region, "--size", "64x36", "--iterations",
                                         std::to_string(8 * n), "--verify", "0", "-o", "8n.npy"});
  ASSERT_EQ(deeper.status, 0) << deeper.err;
  const Counts counts = ReadNpy(session.ReadFile("8n.npy"));
  // The share of pixels that a limit of m counts m and 8 m sees escape.
  const auto late = [&counts](uint32_t m) {
    // A count of at least m is a pixel that a limit of m takes for the inside, and one below 8 * m
    // did escape by then. For N = 4000 that is 4000 to 31999, and for N / 4 it is 1000 to 7999.
    const auto n = std::count_if(counts.values.begin(), counts.values.end(),
                                 [m](uint32_t count) { return count >= m && count < 8 * m; });
    return static_cast<double>(n) / static_cast<double>(counts.values.size());
  };
  // The picture has 64 * 36 = 2304 pixels, so 1% allows 23 of them.
  EXPECT_LE(late(n), 0.01) << n;
  // Where nothing escapes, a smaller limit loses nothing either, so the checks that N is not far
  // too large, and that the counts vary, cannot apply.
  if (c.inside) return;
  EXPECT_GT(late(n / 4), 0.01) << n;
  std::set<uint32_t> distinct;
  // Cutting each count at N gives what the picture with the chosen limit saw, without rendering
  // its counts again.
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
      // googletest accepts only letters, digits and underscores in a case's name, so "spiral at
      // 1e-15" becomes spiral_at_1e_15.
      std::string name = info.param.name;
      // isalnum is undefined for negative values other than EOF, hence the cast from char.
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The limit is the region's and the size's: strips choose it too, with and
// without a saved reference, join into the whole, and --from makes the
// picture again.
TEST(AutomaticLimit, StripsAndTheSavedPngChooseTheSame) {
  Session session;
  const std::vector<std::string> base = {"render", kSpiral + ",1e-30", "--size", "32x18"};
  // The upper strip saves orbit.ref and the lower one reads it. A reference made for another limit
  // is refused, so the second strip's success already shows that it chose the same limit from the
  // view and not from its own rows.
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
  // The picture is still written, and carries the limit it was really rendered with, not the
  // higher one the view calls for.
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
  // 40 * 30 gives the 1200 pixels in the messages. The first case names no limit and so gets 255;
  // the second shows that a limit in the thousands can bind as well.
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
    // A picture bound by its limit is still a success: the line is advice, and the status stays 0.
    EXPECT_EQ(result.status, 0) << c.args[1];
    EXPECT_EQ(result.err, c.err) << c.args[1];
    EXPECT_TRUE(session.Exists(c.args.back() == "counts.npy" ? "counts.npy" : "render.png"));
  }
}

// The median of the largest channel difference between each pixel and the
// next one to the right or below.
int MedianNeighbourDifference(const Image& image) {
  std::vector<int> differences;
  // The largest of the three parts' differences: 0x102030 and 0x112833 differ by 1, 8 and 3, which
  // gives 8.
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
      // Looking only right and down takes each pair of neighbours once, and the last column and
      // row have no such neighbour. A 120x90 picture gives 119 * 90 + 120 * 89 = 21390 pairs.
      if (i + 1 < image.width)
        differences.push_back(difference(image.At(i, j), image.At(i + 1, j)));
      if (j + 1 < image.height)
        differences.push_back(difference(image.At(i, j), image.At(i, j + 1)));
    }
  }
  // Puts the median in its place without sorting the rest. With an even number of pairs this is
  // the upper of the two in the middle.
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
    // The same view with density 1 is the contrast: it has to fail the bound that the chosen
    // density meets, or the bound would prove nothing.
    const Result one = session.RunArgs({"render", region, "--size", "120x90", "--iterations",
                                        "50000", "--density", "1", "-o", "one.png"});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string density = PngTexts(session.Path("chosen.png")).at("Cardioid-Density");
    densities.insert(density);
    int exponent = 0;
    // frexp gives a fraction from 0.5 up to but not including 1, and exactly 0.5 for a power of
    // two: 0.25 is 0.5 times 2 to the power -1.
    EXPECT_EQ(std::frexp(std::stod(density), &exponent), 0.5) << density;
    EXPECT_LE(MedianNeighbourDifference(session.LoadPng("chosen.png")), 40) << region;
    EXPECT_GT(MedianNeighbourDifference(session.LoadPng("one.png")), 40) << region;
    EXPECT_EQ(PngTexts(session.Path("one.png")).at("Cardioid-Density"), "1");
    const Result again = session.RunArgs({"render", "--from", "chosen.png", "-o", "again.png"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(session.ReadFile("again.png"), session.ReadFile("chosen.png"));
  }
  // Two views with two different densities show that the density follows the view and is not a
  // fixed value that happens to suit both.
  EXPECT_EQ(densities.size(), 2U);
}

}  // namespace
}  // namespace cardioid::testing
