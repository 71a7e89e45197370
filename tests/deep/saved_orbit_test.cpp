// Saved reference orbits that are damaged or lie: every single bit flipped,
// every header field relabelled under a correct checksum, files of every
// wrong size. Each is refused, having read no more than a header and a
// piece of a file that cannot be an orbit of the view.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "deep/deep_render.h"
#include "support/orbit_file.h"

namespace cardioid::deep {
namespace {

using testing::LoadOrbit;
using testing::ReaderOf;
using testing::Resealed;

// A view of each number type a view starts in (x87 extended is its third
// try); -0.75+0.1i escapes after 34 iterations.
const DeepView kDouble{ParseExactRegion("-0.75,0.1,1e-3"), 4, 3, 100};
const DeepView kScaled{ParseExactRegion("-0.75,0.1,1e-300"), 4, 3, 100};
const DeepView kWide{ParseExactRegion("-0.75,0.1,1e-5000"), 4, 3, 100};

// Takes the precision and type as given, not checked against the view's tries, so a test can also
// seal an orbit that the view would not make itself and see it refused.
std::vector<uint8_t> SavedAt(const DeepView& view, const OrbitPrecision& at) {
  return DeepPicture(view, at.bits, at.kind, [](uint64_t) {}).Save();
}

// The first try is the one a fresh render starts with, so this is the file a view saves when
// nothing has sent it on to a later try.
std::vector<uint8_t> Saved(const DeepView& view) {
  return SavedAt(view, Tries(view).front());
}

// The reason a load gives, or "" when it loads.
std::string Refusal(const DeepView& view, const std::vector<uint8_t>& bytes) {
  // Only InputError becomes text. Another exception leaves the function and fails the test that
  // called it, so a crash of some other kind cannot pass for a refusal.
  try {
    LoadOrbit(view, bytes);
    return "";
  } catch (const InputError& error) {
    return error.what();
  }
}

// The offset of the first entry byte, just past the blank line that ends the header. The entries
// are binary and may hold two newlines in a row themselves, but the search takes the first pair,
// which is the header's. The bytes must hold such a pair: without one, npos + 2 wraps round to 1.
std::size_t HeaderEnd(const std::vector<uint8_t>& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  return text.find("\n\n") + 2;
}

TEST(SavedOrbit, EveryTryOfTheViewLoadsAndCountsAsItsPicture) {
  for (const DeepView& view : {kDouble, kScaled, kWide}) {
    const std::vector<OrbitPrecision> tries = Tries(view);
    // Fatal, since front() below and the fixed indices 0 to 2 in later tests rely on three tries.
    ASSERT_EQ(tries.size(), 3U);
    EXPECT_EQ(tries.front().bits, StartingBits(view));
    EXPECT_EQ(tries.front().kind, StartingKind(view));
    for (const OrbitPrecision& at : tries) {
      const DeepPicture made(view, at.bits, at.kind, [](uint64_t) {});
      const DeepPicture loaded = LoadOrbit(view, made.Save());
      EXPECT_EQ(loaded.Bits(), at.bits);
      EXPECT_EQ(loaded.Kind(), at.kind);
      // Equal bytes mean equal header, entries and checksum at once, so a field lost or rounded on
      // loading shows here even if no pixel of the small view depends on it.
      EXPECT_EQ(loaded.Save(), made.Save());
      for (int j = 0; j < view.height; ++j) {
        for (int i = 0; i < view.width; ++i) {
          // Compared exactly, with no tolerance: the loaded orbit has to give the same arithmetic,
          // not merely a close picture.
          EXPECT_EQ(loaded.Count(i, j).fraction, made.Count(i, j).fraction) << i << ", " << j;
        }
      }
    }
  }
}

// Each flip costs a whole load, so the views are kept tiny. For kDouble the entries are 34 * 16
// bytes of doubles and 34 * 20 of the extended copy, 1224 bytes, which alone makes 9792 loads.
TEST(SavedOrbit, EverySingleBitFlippedIsRefused) {
  for (const DeepView& view : {kDouble, kScaled, kWide}) {
    const std::vector<uint8_t> saved = Saved(view);
    const std::size_t header = HeaderEnd(saved);
    // One past the first newline, so the newline itself is counted in the magic line and its bits
    // are flipped too.
    const std::size_t magic = std::string(saved.begin(), saved.end()).find('\n') + 1;
    // Where each bit is: the magic line, the header's fields, the entries
    // (the double orbit's x87 extended copy among them), the checksum.
    const struct {
      const char* part;
      // Half-open ranges, each starting where the one before ends. Together they cover the file
      // from byte 0 to its size, so a part added to the format has to keep them joined.
      std::size_t begin, end;
    } parts[] = {{"magic line", 0, magic},
                 {"header fields", magic, header},
                 {"entries", header, saved.size() - 8},
                 {"checksum", saved.size() - 8, saved.size()}};
    for (const auto& part : parts) {
      for (std::size_t at = part.begin; at < part.end; ++at) {
        for (int bit = 0; bit < 8; ++bit) {
          // A fresh copy for each bit, so that exactly one differs from the sealed file and
          // earlier flips do not add up.
          std::vector<uint8_t> flipped = saved;
          flipped[at] ^= static_cast<uint8_t>(1 << bit);
          // Any reason will do here, since it depends on which check meets the damage first; the
          // tests below pin the wording. The assertion is fatal so that a broken check reports one
          // bit and not thousands.
          ASSERT_NE(Refusal(view, flipped), "")
              << view.region.Text() << ": bit " << bit << " of byte " << at << ", " << part.part;
        }
      }
    }
  }
}

// The saved orbit with header line NAME given `value`, sealed again.
std::vector<uint8_t> Relabelled(const std::vector<uint8_t>& saved, const std::string& name,
                                const std::string& value) {
  std::string text(saved.begin(), saved.end());
  // The newline before the name and the blank after it keep the search to a whole field name at
  // the start of a line. Adding the name's length and 2 steps over all three: for "bits", 6 bytes
  // on from the newline. The field must exist, and the magic line cannot be reached this way, as
  // no newline precedes it.
  const std::size_t at = text.find("\n" + name + " ") + name.size() + 2;
  // Replaces up to the next newline but not the newline, so the lines after it stay whole. The
  // value may be of another length and may hold a newline itself, which is how a case below slips
  // in an extra header line.
  text.replace(at, text.find('\n', at) - at, value);
  return Resealed(std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(SavedOrbit, AHeaderThatDoesNotFitTheViewIsRefusedUnderACorrectChecksum) {
  const std::vector<uint8_t> saved = Saved(kDouble);
  const std::vector<OrbitPrecision> tries = Tries(kDouble);
  const std::string bits = std::to_string(tries[0].bits);
  // The list of precisions as the refusal words it, built from the tries so that the test does not
  // fix the numbers themselves.
  const std::string made = std::to_string(tries[0].bits) + ", " + std::to_string(tries[1].bits) +
                           " or " + std::to_string(tries[2].bits);
  const std::string header(saved.begin(), saved.begin() + HeaderEnd(saved));
  // The cases below count on these values: 35 is one entry too many only while the orbit has 34.
  // If the header changes, this stops the test before they mislead.
  ASSERT_NE(header.find("\ntype double\nlength 34\nfallback 34\n\n"), std::string::npos) << header;
  // Changes both lengths alike, so that the refusal is for the length itself and not for the two
  // disagreeing. The expected reasons also fix an order: 35 is within the 100 iterations and fails
  // on the file's size, while 1, 101 and 2^64 - 1 fit the size no better but must be refused as
  // lengths first, before a size is worked out from a number that could overflow.
  const auto both = [&](const std::string& length) {
    return Relabelled(Relabelled(saved, "length", length), "fallback", length);
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // Only the start of the expected message, so a case can leave out a tail that it does not
    // test.
    std::string why;
  } cases[] = {
      {"bits 1000...", Relabelled(saved, "bits", "1000" + bits),
       "its precision does not match: 1000" + bits + " bits, this render makes " + made},
      {"bits 10^9", Relabelled(saved, "bits", "1000000000"),
       "its precision does not match: 1000000000 bits"},
      {"bits below", Relabelled(saved, "bits", std::to_string(tries[0].bits - 32)),
       "its precision does not match"},
      {"bits between", Relabelled(saved, "bits", std::to_string(tries[0].bits + 32)),
       "its precision does not match"},
      {"bits negative", Relabelled(saved, "bits", "-" + bits), "its precision does not match"},
      {"bits with a 0 before", Relabelled(saved, "bits", "0" + bits),
       "it is not a reference orbit"},
      {"bits with a blank before", Relabelled(saved, "bits", " " + bits),
       "it is not a reference orbit"},
      {"bits past a long", Relabelled(saved, "bits", "99999999999999999999"),
       "it is not a reference orbit"},
      {"type extended", Relabelled(saved, "type", "extended"),
       "its number type does not match: extended, this render makes double at " + bits + " bits"},
      {"type quad", Relabelled(saved, "type", "quad"),
       "its number type 'quad' is not one of this program's"},
      {"iterations 101", Relabelled(saved, "iterations", "101"),
       "it is made for 101 iterations, not 100"},
      {"another region", Relabelled(saved, "region", "-0.75,0.1,1e-4"),
       "it is the orbit of another region"},
      {"length 35", both("35"), "its size does not match its header"},
      {"length 1", both("1"), "its orbit has a wrong length"},
      {"length past the iterations", both("101"), "its orbit has a wrong length"},
      {"length 2^64 - 1", both("18446744073709551615"), "its orbit has a wrong length"},
      {"no extended orbit", Relabelled(saved, "fallback", "0"), "its orbit has a wrong length"},
      {"extended orbit longer", Relabelled(saved, "fallback", "35"),
       "its orbit has a wrong length"},
      {"a header line more", Relabelled(saved, "fallback", "34\nchecksum 0"),
       "it is not a reference orbit"},
  };
  for (const auto& c : cases) {
    const std::string why = Refusal(kDouble, c.bytes);
    EXPECT_TRUE(why.starts_with(c.why)) << c.what << ": " << why;
  }
}

TEST(SavedOrbit, AMagicLineOfAnotherVersionOrNoneIsRefused) {
  const std::vector<uint8_t> saved = Saved(kDouble);
  const std::string text(saved.begin(), saved.end());
  // Version 20 begins with the same characters as version 2, so a check by prefix alone would let
  // it through. A misspelt or empty line is no orbit at all, which is a different reason from
  // another version.
  for (const auto& [magic, why] : std::vector<std::pair<std::string, std::string>>{
           {"cardioid reference orbit 1\n", "it is a reference orbit of another version"},
           {"cardioid reference orbit 20\n", "it is a reference orbit of another version"},
           {"cardioid reference orbiT 2\n", "it is not a reference orbit"},
           {"\n", "it is not a reference orbit"}}) {
    // Drops the old first line with its newline; each replacement brings its own, so the header
    // fields after it are untouched.
    const std::string bytes = magic + text.substr(text.find('\n') + 1);
    const std::string refusal =
        Refusal(kDouble, Resealed(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    EXPECT_TRUE(refusal.starts_with(why)) << magic << ": " << refusal;
  }
}

// The saved orbit with `bytes` written over its entries from byte `at` of
// them on, sealed again.
std::vector<uint8_t> WithEntryBytes(std::vector<uint8_t> saved, std::size_t at,
                                    const std::vector<uint8_t>& bytes) {
  // Overwrites in place and leaves the file's size as it was, so the size check still passes. The
  // caller has to keep `at` plus the length within the entries; beyond them it would write over
  // the checksum.
  std::copy(bytes.begin(), bytes.end(), saved.begin() + HeaderEnd(saved) + at);
  return Resealed(saved);
}

// The value's bytes in the machine's own order. `size` cuts off padding and may not exceed
// sizeof(T): an x87 long double has 10 bytes of value but takes up more in memory, and the callers
// pass 10 to match the file.
template <class T>
std::vector<uint8_t> BytesOf(const T& x, std::size_t size = sizeof(T)) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&x);
  return std::vector<uint8_t>(bytes, bytes + size);
}

TEST(SavedOrbit, AValueNoOrbitHoldsIsRefusedUnderACorrectChecksum) {
  // Entry 1 is Z_1 = c; a wide or scaled value is a double mantissa, then
  // an exponent.
  const std::vector<uint8_t> doubles = Saved(kDouble);
  const std::vector<uint8_t> scaled = Saved(kScaled);
  const std::vector<uint8_t> extended = SavedAt(kScaled, Tries(kScaled)[2]);
  const std::vector<uint8_t> wide = Saved(kWide);
  // Bytes per entry, two coordinates each: 2 * 8 for doubles, 2 * 10 for x87 extended, 2 * (8 + 8)
  // for a mantissa with its exponent. The extended copy follows the main orbit, so its entry 1 in
  // the double file is at 34 * 16 + 20 = 564, and in the scaled file at 34 * 32 + 20 = 1108.
  const std::size_t entry = 16, extended_entry = 20, wide_entry = 32;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const long double extended_nan = std::numeric_limits<long double>::quiet_NaN();
  const long double extended_inf = std::numeric_limits<long double>::infinity();
  const struct {
    const char* what;
    const DeepView& view;
    // Some of these are finite and still refused. An exponent of 1100 lies past the 1024 where
    // doubles end. Wide mantissas 1 and 0.25 are other spellings of 0.5 * 2^1 and 0.5 * 2^-1. The
    // zero case writes at byte 8, the exponent beside the zero mantissa of Z_0.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"double NaN", kDouble, WithEntryBytes(doubles, entry, BytesOf(nan))},
      {"double infinite", kDouble, WithEntryBytes(doubles, entry + 8, BytesOf(-inf))},
      {"the extended copy NaN", kDouble,
       WithEntryBytes(doubles, 34 * entry + extended_entry, BytesOf(extended_nan, 10))},
      {"extended infinite", kScaled,
       WithEntryBytes(extended, extended_entry, BytesOf(extended_inf, 10))},
      {"scaled NaN mantissa", kScaled, WithEntryBytes(scaled, wide_entry, BytesOf(nan))},
      {"scaled exponent 2^40", kScaled,
       WithEntryBytes(scaled, wide_entry + 8, BytesOf(int64_t{1} << 40))},
      {"scaled beyond the doubles", kScaled,
       WithEntryBytes(scaled, wide_entry + 8, BytesOf(int64_t{1100}))},
      {"the scaled orbit's extended copy NaN", kScaled,
       WithEntryBytes(scaled, 34 * wide_entry + extended_entry, BytesOf(extended_nan, 10))},
      {"wide NaN mantissa", kWide, WithEntryBytes(wide, wide_entry, BytesOf(nan))},
      {"wide infinite mantissa", kWide, WithEntryBytes(wide, wide_entry + 16, BytesOf(inf))},
      {"wide mantissa 1", kWide, WithEntryBytes(wide, wide_entry, BytesOf(1.0))},
      {"wide mantissa 0.25", kWide, WithEntryBytes(wide, wide_entry, BytesOf(0.25))},
      {"wide 0 with an exponent", kWide, WithEntryBytes(wide, 8, BytesOf(int64_t{1}))},
      {"wide exponent 2^40", kWide,
       WithEntryBytes(wide, wide_entry + 8, BytesOf(int64_t{1} << 40))},
      {"wide exponent -2^40", kWide,
       WithEntryBytes(wide, wide_entry + 8, BytesOf(-(int64_t{1} << 40)))},
  };
  for (const auto& c : cases) {
    // The whole message is compared, so a patch that missed its place and tripped another check
    // would fail here.
    EXPECT_EQ(Refusal(c.view, c.bytes), "its orbit holds a value out of range") << c.what;
  }
}

// A file of `size` bytes that starts with `start` and then holds zeros,
// counting the bytes read of it.
OrbitReader CountingReader(std::vector<uint8_t> start, uint64_t size, uint64_t& read) {
  // `read` is both the position in the file and the count, so it must start at 0 and outlive the
  // reader. The zeros are made as they are asked for, which lets a file claim 1 GiB without the
  // memory.
  return {size, [start = std::move(start), &read](std::span<uint8_t> out) {
            for (uint8_t& byte : out) {
              byte = read < start.size() ? start[read] : 0;
              ++read;
            }
          }};
}

TEST(SavedOrbit, AFileOfAnotherSizeIsRefusedHavingReadAPieceAtMost) {
  const std::vector<uint8_t> saved = Saved(kDouble);
  const std::vector<uint8_t> header(saved.begin(), saved.begin() + HeaderEnd(saved));
  const std::string size_refused = "its size does not match its header";
  const struct {
    const char* what;
    std::vector<uint8_t> start;
    // The size the reader claims, apart from what `start` holds: a smaller one cuts the file
    // short, a larger one is filled with zeros. The 40 bytes of the last case stop before the
    // header's blank line, so its end never comes.
    uint64_t size;
    std::string why;
  } cases[] = {
      {"no byte", {}, 0, "it is not a reference orbit"},
      {"the header alone", header, header.size(), size_refused},
      {"one byte short", saved, saved.size() - 1, size_refused},
      {"no checksum", saved, saved.size() - 8, size_refused},
      {"one byte over", saved, saved.size() + 1, size_refused},
      {"1 GiB after the header", header, uint64_t{1} << 30, size_refused},
      {"1 GiB of zeros", {}, uint64_t{1} << 30, "it is not a reference orbit"},
      {"1 GiB of header", std::vector<uint8_t>(saved.begin(), saved.begin() + 40),
       uint64_t{1} << 30, "it is not a reference orbit"},
  };
  for (const auto& c : cases) {
    uint64_t read = 0;
    try {
      // Calls Load directly, since the test needs its own reader to count through.
      DeepPicture::Load(kDouble, Tries(kDouble), CountingReader(c.start, c.size, read));
      ADD_FAILURE() << c.what << " loads";
    } catch (const InputError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(c.why)) << c.what << ": " << error.what();
    }
    // 64 KiB. The small files are below this in full, so the bound bites on the 1 GiB cases, where
    // reading on to look for the header's end or to sum the checksum would pass it.
    EXPECT_LE(read, uint64_t{1} << 16) << c.what;
  }
}

TEST(SavedOrbit, OnlyThePrecisionsAndTypesOfTheViewsTriesLoad) {
  // Another view's tries, and a try's precision with another type, are
  // refused as the header says them, though the orbit be one.
  const std::vector<OrbitPrecision> tries = Tries(kDouble);
  // Three near misses: the first try's bits with the extended type, the third's bits with doubles,
  // and the third's type at 32 bits more.
  EXPECT_NE(Refusal(kDouble, SavedAt(kDouble, {tries[0].bits, DeltaKind::Extended})), "");
  EXPECT_NE(Refusal(kDouble, SavedAt(kDouble, {tries[2].bits, DeltaKind::Double})), "");
  EXPECT_NE(Refusal(kDouble, SavedAt(kDouble, {tries[2].bits + 32, tries[2].kind})), "");
  // The third try unchanged does load, which shows that the refusals above come from the pairing
  // and not from its type or its bits alone.
  EXPECT_EQ(Refusal(kDouble, SavedAt(kDouble, tries[2])), "");
}

// One orbit at the target, made for the deepest view of a zoom, serves the
// shallower views centred there: every count and fraction as each view's
// own picture gives it, though the shallower views' own orbits are made at
// fewer bits (the centre's 15 digits, the depth and the iterations). None of
// these views takes a nucleus for its reference; a deeper view that does
// serves none (its period is not the centre's orbit, and a shallower view may
// choose another reference).
TEST(SharedOrbit, ServesShallowerViewsOfTheSameCentreCountForCount) {
  const std::string centre = "-0.75,0.02,";
  const DeepView deepest{ParseExactRegion(centre + "1e-12"), 16, 9, 3000};
  const DeepPicture shared(deepest, StartingBits(deepest), StartingKind(deepest), [](uint64_t) {});
  // Sharing refuses a picture with a nucleus for its reference, so without this a change in how
  // references are chosen would show up as a puzzling failure further down.
  ASSERT_FALSE(shared.Reference()) << "the centre's own orbit";
  // The limits of 100 and 120 stop before the centre escapes (near -0.75 the count times the
  // distance from the axis is about pi, here some 157), so those views need only the start of the
  // shared orbit. The last is the deepest view itself.
  for (const auto& [height, iterations] :
       {std::pair{"4", 100U}, std::pair{"1e-3", 120U}, std::pair{"1e-12", 3000U}}) {
    const DeepView view{ParseExactRegion(centre + height), 16, 9, iterations};
    const std::optional<DeepPicture> served = DeepPicture::Sharing(view, shared);
    ASSERT_TRUE(served) << height;
    const DeepPicture own(view, StartingBits(view), StartingKind(view), [](uint64_t) {});
    EXPECT_EQ(served->Bits(), own.Bits());
    // The last view has the same precision as the shared orbit, so a strict comparison holds only
    // for the shallower two.
    if (view.iterations < deepest.iterations) {
      EXPECT_LT(own.Bits(), shared.Bits());
    }
    // The served picture saves as the view's own would, with its bits and its length and no trace
    // of the longer, finer orbit it came from.
    EXPECT_EQ(served->Save(), own.Save()) << height;
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        const PixelCount a = served->Count(i, j);
        const PixelCount b = own.Count(i, j);
        EXPECT_EQ(a.count, b.count) << height << " " << i << ", " << j;
        // Compares the bits, which tells 0 from -0 and lets a NaN equal itself, where == would do
        // neither.
        EXPECT_EQ(std::memcmp(&a.fraction, &b.fraction, sizeof a.fraction), 0) << height;
      }
    }
  }
}

TEST(SharedOrbit, DoesNotServeAnotherCentreTypeOrMoreIterations) {
  const std::string seahorse = "-0.743643887037151,0.131825904205330,";
  const DeepView at_nucleus{ParseExactRegion(seahorse + "1e-12"), 16, 9, 3000};
  const DeepPicture periodic(at_nucleus, StartingBits(at_nucleus), StartingKind(at_nucleus),
                             [](uint64_t) {});
  ASSERT_TRUE(periodic.Reference());
  // Same centre, shallower and with a lower limit: what stands in the way is the nucleus.
  EXPECT_FALSE(DeepPicture::Sharing({ParseExactRegion(seahorse + "1e-3"), 16, 9, 500}, periodic));
  const DeepPicture shared(kDouble, StartingBits(kDouble), StartingKind(kDouble), [](uint64_t) {});
  // The view is served by its own picture, so each refusal below comes from the one thing changed.
  EXPECT_TRUE(DeepPicture::Sharing(kDouble, shared));
  DeepView more = kDouble;
  more.iterations = kDouble.iterations + 1;
  DeepView elsewhere = kDouble;
  // A shift of 1e-7 in a view 1e-3 high is far less than a pixel, yet the centre must match
  // exactly for an orbit to be shared.
  elsewhere.region.cy = "0.1000001";
  for (const DeepView& view : {more, elsewhere}) {
    EXPECT_FALSE(DeepPicture::Sharing(view, shared)) << view.region.Text();
  }
  // A view in doubles from an orbit in scaled doubles.
  const DeepPicture scaled(kScaled, StartingBits(kScaled), StartingKind(kScaled), [](uint64_t) {});
  // Only the height changes, and with it the type the view starts in; centre and limit still fit.
  DeepView in_doubles = kScaled;
  in_doubles.region.height = "1e-3";
  EXPECT_FALSE(DeepPicture::Sharing(in_doubles, scaled));
}

TEST(SavedOrbit, AnExtendedOrbitLoadsWhereTheTryIsScaled) {
  // Views this deep were made in x87 extended before scaled doubles: their
  // saved orbits still load, as the pictures they were.
  const std::vector<OrbitPrecision> tries = Tries(kScaled);
  // If the first try were no longer scaled, the rest would only test an ordinary load.
  ASSERT_EQ(tries[0].kind, DeltaKind::Scaled);
  const DeepPicture made(kScaled, tries[0].bits, DeltaKind::Extended, [](uint64_t) {});
  const DeepPicture loaded = LoadOrbit(kScaled, made.Save());
  EXPECT_EQ(loaded.Kind(), DeltaKind::Extended);
  EXPECT_EQ(loaded.Bits(), tries[0].bits);
  EXPECT_EQ(loaded.Count(1, 1).count, made.Count(1, 1).count);
  // The allowance is for extended alone: the same bits with the wide type are refused.
  EXPECT_NE(Refusal(kScaled, SavedAt(kScaled, {tries[0].bits, DeltaKind::Wide})), "");
}

}  // namespace
}  // namespace cardioid::deep
