// Regions of any length: a text is a region or refused with a reason, never
// a crash; a region reads back from its own text unchanged, with a Height
// above 0 and no number of more digits than allowed.
#include <mpfr.h>

#include <cstdint>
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
  mpfr_t height;
  mpfr_init2(height, 64);
  SetDecimal(height, region.height);
  FUZZ_CHECK(mpfr_sgn(height) > 0);
  mpfr_clear(height);
  return 0;
}
