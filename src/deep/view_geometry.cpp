#include "deep/view_geometry.h"

#include <mpfr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cardioid::deep {

namespace {

// Decimals beyond the pixel spacing's first digit that a new centre keeps: it
// lies within a thousandth of a pixel of the point it stands for, and a view
// that doubles resolve needs no more digits than a parameter file holds.
constexpr long kCentreDecimals = 3;
// The significant digits of a new Height: those of the program's text form
// of a number.
constexpr int kHeightDigits = 16;

long BinaryExponent(mpfr_srcptr x) {
  return mpfr_zero_p(x) ? 0 : mpfr_get_exp(x);
}

// mpfr_asprintf of one number, freed.
std::string Printed(const char* format, int precision, mpfr_srcptr x) {
  char* text = nullptr;
  mpfr_asprintf(&text, format, precision, x);
  std::string result = text;
  mpfr_free_str(text);
  return result;
}

// Drops trailing zeros of the digits after a point, and the point itself when
// nothing is left after it.
std::string TrimmedMantissa(std::string digits) {
  if (digits.find('.') == std::string::npos) return digits;
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

}  // namespace

MpReal PixelSpacing(const DeepView& view, mpfr_prec_t bits) {
  MpReal s(bits);
  SetDecimal(s.get(), view.region.height);
  mpfr_div_si(s.get(), s.get(), view.height, MPFR_RNDN);
  return s;
}

mpfr_prec_t GeometryBits(const DeepView& view) {
  MpReal probe(64);
  long high = 1;
  for (const std::string* number : {&view.region.cx, &view.region.cy}) {
    SetDecimal(probe.get(), *number);
    high = std::max(high, BinaryExponent(probe.get()));
  }
  const long low = BinaryExponent(PixelSpacing(view, 64).get());
  return static_cast<mpfr_prec_t>(std::max(high - low, 0L) + 128);
}

std::string FixedText(mpfr_srcptr x, long decimals) {
  std::string text = TrimmedMantissa(Printed("%.*RNf", static_cast<int>(decimals), x));
  if (text == "-0") text = "0";
  return text;
}

std::string ScientificText(mpfr_srcptr x, int digits) {
  const std::string text = Printed("%.*RNe", digits - 1, x);
  const std::size_t e = text.find('e');
  const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
  return TrimmedMantissa(text.substr(0, e)) + "e" + std::to_string(exponent);
}

namespace {

// Reframed with the scale as factor * 2^exponent, so that a zoom by any
// number of notches is exact and computed at the precision its spacing
// needs.
ExactRegion Reframe(const DeepView& view, Position from, Position to, double factor,
                    long exponent) {
  const mpfr_prec_t bits = GeometryBits(view) + 64 + std::max(-exponent, 0L);
  const MpReal s = PixelSpacing(view, bits);
  MpReal height(bits), cx(bits), cy(bits), offset(bits), step(bits);
  SetDecimal(height.get(), view.region.height);
  mpfr_mul_d(height.get(), height.get(), factor, MPFR_RNDN);
  mpfr_mul_2si(height.get(), height.get(), exponent, MPFR_RNDN);
  ExactRegion region;
  region.height = ScientificText(height.get(), kHeightDigits);
  // The new spacing from the Height as written, so that the point stays
  // where it is asked to be for the region as it reads back.
  SetDecimal(step.get(), region.height);
  mpfr_div_si(step.get(), step.get(), view.height, MPFR_RNDN);
  // cx' = cx + (from.x - W/2) s - (to.x - W/2) s'; cy' alike, downwards.
  SetDecimal(cx.get(), view.region.cx);
  SetDecimal(cy.get(), view.region.cy);
  const double half_w = view.width / 2.0;
  const double half_h = view.height / 2.0;
  mpfr_mul_d(offset.get(), s.get(), from.x - half_w, MPFR_RNDN);
  mpfr_add(cx.get(), cx.get(), offset.get(), MPFR_RNDN);
  mpfr_mul_d(offset.get(), step.get(), to.x - half_w, MPFR_RNDN);
  mpfr_sub(cx.get(), cx.get(), offset.get(), MPFR_RNDN);
  mpfr_mul_d(offset.get(), s.get(), half_h - from.y, MPFR_RNDN);
  mpfr_add(cy.get(), cy.get(), offset.get(), MPFR_RNDN);
  mpfr_mul_d(offset.get(), step.get(), half_h - to.y, MPFR_RNDN);
  mpfr_sub(cy.get(), cy.get(), offset.get(), MPFR_RNDN);
  // Decimals down to the new spacing's leading digit, and more.
  MpReal digits(64);
  mpfr_log10(digits.get(), step.get(), MPFR_RNDN);
  const long spacing_digits = static_cast<long>(std::ceil(-mpfr_get_d(digits.get(), MPFR_RNDN)));
  const long decimals = std::max(spacing_digits, 0L) + kCentreDecimals;
  region.cx = FixedText(cx.get(), decimals);
  region.cy = FixedText(cy.get(), decimals);
  return region;
}

}  // namespace

ExactRegion Reframed(const DeepView& view, Position from, Position to, double scale) {
  return Reframe(view, from, to, scale, 0);
}

ExactRegion Panned(const DeepView& view, double dx, double dy) {
  const Position centre{view.width / 2.0, view.height / 2.0};
  return Reframed(view, {centre.x - dx, centre.y - dy}, centre, 1);
}

ExactRegion Zoomed(const DeepView& view, Position at, long notches) {
  return Reframe(view, at, at, 1, -notches);
}

// 2^-doublings as 2^-f * 2^-n, n whole and f in [0, 1): the precision
// grows with n as a zoom by n notches needs.
ExactRegion ZoomedBy(const DeepView& view, Position at, double doublings) {
  const double whole = std::floor(doublings);
  return Reframe(view, at, at, std::exp2(whole - doublings), -static_cast<long>(whole));
}

ExactRegion Framed(const DeepView& view, Position a, Position b) {
  const Position middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const double wide = std::abs(b.x - a.x) / view.width;
  const double high = std::abs(b.y - a.y) / view.height;
  return Reframed(view, middle, {view.width / 2.0, view.height / 2.0}, std::max(wide, high));
}

Placement PlacementOf(const DeepView& from, const DeepView& to) {
  // The centres' difference is carried to far below the finer spacing.
  const mpfr_prec_t bits = std::max(GeometryBits(from), GeometryBits(to));
  const MpReal s_from = PixelSpacing(from, bits);
  const MpReal s_to = PixelSpacing(to, bits);
  MpReal a(bits), b(bits), t(bits);
  Placement p;
  mpfr_div(t.get(), s_from.get(), s_to.get(), MPFR_RNDN);
  p.scale = mpfr_get_d(t.get(), MPFR_RNDN);
  // The distance from `to`'s centre to `from`'s in pixels of `to`.
  const auto offset = [&](const std::string& c_from, const std::string& c_to) {
    SetDecimal(a.get(), c_from);
    SetDecimal(b.get(), c_to);
    mpfr_sub(t.get(), a.get(), b.get(), MPFR_RNDN);
    mpfr_div(t.get(), t.get(), s_to.get(), MPFR_RNDN);
    return mpfr_get_d(t.get(), MPFR_RNDN);
  };
  p.x = to.width / 2.0 + offset(from.region.cx, to.region.cx) - from.width / 2.0 * p.scale;
  p.y = to.height / 2.0 - offset(from.region.cy, to.region.cy) - from.height / 2.0 * p.scale;
  return p;
}

}  // namespace cardioid::deep
