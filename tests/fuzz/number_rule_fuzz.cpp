// The typed-number rule and the text form of numbers: any text scans to a
// finite value whose written form reads back whole and unchanged; any double
// is written in a form that reads back to within its 16 digits; the menu's
// number fields are either their full width or the overflow form.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "state/number_rule.h"
#include "state/number_text.h"

namespace {

using namespace cardioid;

// The longest prefix that forms a number, by the grammar alone: a sign;
// digits with an optional point and digits, or a point and digits; then
// optionally an exponent mark, a sign and digits.
size_t NumberPrefix(std::string_view t) {
  size_t i = 0;
  const auto is = [&](size_t at, std::string_view set) {
    return at < t.size() && set.find(t[at]) != std::string_view::npos;
  };
  const auto digits_from = [&](size_t at) {
    while (is(at, "0123456789")) ++at;
    return at;
  };
  if (is(i, "+-")) ++i;
  const size_t whole_end = digits_from(i);
  size_t end = whole_end;
  if (is(end, ".")) end = digits_from(end + 1);
  if (end == i + 1 && whole_end == i) return 0;  // a point alone
  if (end == i) return 0;
  size_t e = end;
  if (is(e, "EeDd")) {
    ++e;
    if (is(e, "+-")) ++e;
    if (const size_t exponent_end = digits_from(e); exponent_end > e) end = exponent_end;
  }
  return end;
}

// A number's written form, without the sign's blank and the trailing blank,
// must read back whole. Writing that value again gives the same text, except
// where the text is a power of ten whose nearest double lies in the decade
// below, which 16 digits cut finer; the value read back then settles: its own
// text reads back to it.
void CheckWrittenForm(double value) {
  const auto body_of = [](std::string_view text) { return text.substr(text[0] == ' ' ? 1 : 0); };
  const std::string text = NumberText(StorableValue(value));
  FUZZ_CHECK(text.size() >= 3 && text.back() == ' ');
  const std::string_view body = body_of(text);
  const ScannedNumber back = ScanNumber(body);
  FUZZ_CHECK(back.length == body.size() - 1);
  const std::string again = NumberText(back.value);
  FUZZ_CHECK(again == text || NumberValue(body_of(again)) == back.value);
  if (std::isfinite(value)) {
    // 16 significant digits: within half a unit of the last one, and the
    // rounding to the nearest double.
    FUZZ_CHECK(std::fabs(back.value - value) <= 6.2e-16 * std::fabs(value) + DBL_TRUE_MIN);
  }
}

void CheckField(double value, int digits) {
  const std::string field = NumericField(value, digits);
  if (field.front() == '%') {
    FUZZ_CHECK(field.substr(1) == NumberText(value).substr(value < 0 ? 0 : 1));
    return;
  }
  FUZZ_CHECK(static_cast<int>(field.size()) == digits + 7);
  FUZZ_CHECK(field[field.size() - 7] == '.');
  const std::string_view number = std::string_view(field).substr(field.find_first_not_of(' '));
  FUZZ_CHECK(ScanNumber(number).length == number.size());
  // Six decimals, rounded.
  FUZZ_CHECK(std::fabs(NumberValue(number) - value) <= 5.0000001e-7 + 1e-15 * std::fabs(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const ScannedNumber number = ScanNumber(text);
  FUZZ_CHECK(number.length == NumberPrefix(text));
  FUZZ_CHECK(std::isfinite(number.value));
  if (number.length == 0) FUZZ_CHECK(number.value == 0);
  CheckWrittenForm(number.value);

  for (const double value : RegionValues(text)) FUZZ_CHECK(std::isfinite(value));

  // The same bytes as the bits of doubles, every value a double can hold.
  for (size_t i = 0; i + sizeof(double) <= size; i += sizeof(double)) {
    double value;
    std::memcpy(&value, data + i, sizeof value);
    CheckWrittenForm(value);
    if (!std::isnan(value)) {
      CheckField(value, 2);
      CheckField(value, 3);
    }
  }
  return 0;
}
