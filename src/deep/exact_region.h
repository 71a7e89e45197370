#pragma once

#include <mpfr.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace cardioid::deep {

// The most digits a number of a region may have.
inline constexpr std::size_t kMaxDigits = 100000;
// The largest power of ten a number may carry: Heights down to 1e-1000000.
inline constexpr long kMaxExponent = 1000000;

// A region with every digit it was given: centre and Height as decimal texts
// by the number rule (optional sign, digits with an optional point, an
// optional exponent after E or D), never rounded.
struct ExactRegion {
  std::string cx;
  std::string cy;
  std::string height;

  // "CX,CY,HEIGHT", the texts as given.
  std::string Text() const { return cx + ',' + cy + ',' + height; }
  bool operator==(const ExactRegion&) const = default;
};

// Input the engine refuses, with the reason (for a region, the words that
// complete "the region '...' ").
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Three numbers apart by blanks, tabs, line ends and at most one comma each,
// as a parameter file holds them; a Height that is not above 0, a number of
// more than kMaxDigits digits or one whose value is beyond 10^kMaxExponent or
// 10^-kMaxExponent in size (whatever zeros its text puts first) is refused.
ExactRegion ParseExactRegion(std::string_view text);

// Sets `x` (at its precision, rounded to nearest) to a number of a region.
void SetDecimal(mpfr_ptr x, const std::string& text);

}  // namespace cardioid::deep
