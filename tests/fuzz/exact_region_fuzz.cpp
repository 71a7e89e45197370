// Regions of any length: a text is a region or refused with a reason, never
// a crash; a region reads back from its own text unchanged, with a Height
// above 0, no number of more digits than allowed and none whose leading
// digit stands beyond the bound.
#include <mpfr.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "deep/exact_region.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cardioid::deep;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ExactRegion region;
  try {
    region = ParseExactRegion(text);
  } catch (const InputError&) {
    return 0;
  }
  FUZZ_CHECK(ParseExactRegion(region.Text()) == region);
  for (const std::string* number : {&region.cx, &region.cy, &region.height}) {
    FUZZ_CHECK(number->size() <= kMaxDigits + 16);
  }
  mpfr_t value;
  mpfr_init2(value, 64);
  SetDecimal(value, region.height);
  FUZZ_CHECK(mpfr_sgn(value) > 0);
  // Every value whose leading digit stands within 10^-kMaxExponent and
  // 10^kMaxExponent, or 0: below 10^(kMaxExponent + 1) in size, so in powers
  // of two within (kMaxExponent + 1) log2(10) and one more.
  const long most = static_cast<long>((kMaxExponent + 1) * 3.3219280948873623) + 2;
  for (const std::string* number : {&region.cx, &region.cy, &region.height}) {
    SetDecimal(value, *number);
    FUZZ_CHECK(mpfr_zero_p(value) || std::abs(mpfr_get_exp(value)) <= most);
  }
  mpfr_clear(value);
  return 0;
}
