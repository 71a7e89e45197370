#pragma once

// The escape count in arbitrary precision, written plainly and apart from
// the program from the description of the iteration alone, so that the deep
// engine's counts are checked against code that shares nothing with it.

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace cardioid::reference {

// Sets (x, y) to c of pixel (i, j) of a width x h picture of the region
// (cx, cy, height as decimal texts), at their precision; s and t are
// scratch.
inline void PlainMpfrPoint(const std::string& cx, const std::string& cy, const std::string& height,
                           int width, int h, int i, int j, mpfr_ptr x, mpfr_ptr y, mpfr_ptr s,
                           mpfr_ptr t) {
  mpfr_set_str(s, height.c_str(), 10, MPFR_RNDN);
  mpfr_div_si(s, s, h, MPFR_RNDN);
  mpfr_set_str(x, cx.c_str(), 10, MPFR_RNDN);
  mpfr_mul_d(t, s, i - width / 2.0, MPFR_RNDN);
  mpfr_add(x, x, t, MPFR_RNDN);
  mpfr_set_str(y, cy.c_str(), 10, MPFR_RNDN);
  mpfr_mul_d(t, s, h / 2.0 - j, MPFR_RNDN);
  mpfr_add(y, y, t, MPFR_RNDN);
}

// The count of pixel (i, j) of a width x height picture of the region
// (cx, cy, height as decimal texts, "e" exponents), c = (cx - w s / 2 + i s,
// cy + height / 2 - j s), s = height / h, by z <- z^2 + c at `bits`: the
// pass at which |z|^2 reached 4, or `limit`.
inline uint32_t PlainMpfrCount(const std::string& cx, const std::string& cy,
                               const std::string& height, int width, int h, int i, int j, long bits,
                               uint32_t limit) {
  mpfr_t x, y, a, b, s, t, zr, zi, rr, ii;
  for (mpfr_ptr v : {x, y, a, b, s, t, zr, zi, rr, ii}) mpfr_init2(v, bits);
  PlainMpfrPoint(cx, cy, height, width, h, i, j, x, y, s, t);
  mpfr_set_zero(zr, 1);
  mpfr_set_zero(zi, 1);
  uint32_t k = 0;
  for (;;) {
    mpfr_mul(rr, zr, zr, MPFR_RNDN);
    mpfr_mul(ii, zi, zi, MPFR_RNDN);
    mpfr_add(a, rr, ii, MPFR_RNDN);
    const bool escaped = mpfr_cmp_ui(a, 4) >= 0;
    mpfr_mul(b, zr, zi, MPFR_RNDN);
    mpfr_mul_ui(b, b, 2, MPFR_RNDN);
    mpfr_add(zi, b, y, MPFR_RNDN);
    mpfr_sub(a, rr, ii, MPFR_RNDN);
    mpfr_add(zr, a, x, MPFR_RNDN);
    k = k + 1;
    if (k == limit || escaped) break;
  }
  for (mpfr_ptr v : {x, y, a, b, s, t, zr, zi, rr, ii}) mpfr_clear(v);
  return k;
}

// The continuous count of the same pixel at `bits`: n + 1 - log2 log2 |z_m|
// for the first n with |z_n|^2 >= 4 and the first m >= n with |z_m| >= 2^16;
// `limit` where no n is below it. (At c = -2 itself no m follows: it never
// returns.) Where `derived`, its distance estimate in pixels too:
// 2 |z_m| ln |z_m| / |dz_m/dc| / s, the derivative by
// dz_{k+1}/dc = 2 z_k dz_k/dc + 1 from 0, and the angle of z_m / (dz_m/dc);
// 0 and 0 where no n is below `limit`.
struct PlainMpfrEnd {
  double smooth = 0;
  double distance = 0;
  double direction = 0;
};
inline PlainMpfrEnd PlainMpfrEscape(const std::string& cx, const std::string& cy,
                                    const std::string& height, int width, int h, int i, int j,
                                    long bits, uint32_t limit, bool derived) {
  mpfr_t x, y, s, t, zr, zi, dr, di, rr, ii, norm, u;
  for (mpfr_ptr v : {x, y, s, t, zr, zi, dr, di, rr, ii, norm, u}) mpfr_init2(v, bits);
  PlainMpfrPoint(cx, cy, height, width, h, i, j, x, y, s, t);
  for (mpfr_ptr v : {zr, zi, dr, di}) mpfr_set_zero(v, 1);
  PlainMpfrEnd end{static_cast<double>(limit)};
  bool escaped = false;
  for (uint32_t m = 0; escaped || m < limit - 1; ++m) {
    mpfr_mul(rr, zr, zr, MPFR_RNDN);
    mpfr_mul(ii, zi, zi, MPFR_RNDN);
    mpfr_add(norm, rr, ii, MPFR_RNDN);
    escaped = escaped || mpfr_cmp_ui(norm, 4) >= 0;
    if (escaped && mpfr_cmp_d(norm, 0x1p32) >= 0) {
      const double n = mpfr_get_d(norm, MPFR_RNDN);
      end.smooth = m + 1 - std::log2(0.5 * std::log2(n));
      if (derived) {
        // |z| ln |z|^2 / |s dz/dc|, s dz/dc near 1 at any depth: in doubles,
        // which take no constant from MPFR's caches (kept for each thread).
        mpfr_mul(t, dr, s, MPFR_RNDN);
        mpfr_mul(u, di, s, MPFR_RNDN);
        const double sr = mpfr_get_d(t, MPFR_RNDN);
        const double si = mpfr_get_d(u, MPFR_RNDN);
        end.distance = std::sqrt(n) * std::log(n) / std::hypot(sr, si);
        end.direction =
            std::atan2(mpfr_get_d(zi, MPFR_RNDN), mpfr_get_d(zr, MPFR_RNDN)) - std::atan2(si, sr);
      }
      break;
    }
    if (derived) {
      // dz/dc <- 2 z dz/dc + 1, from the z before this pass.
      mpfr_mul(t, zr, dr, MPFR_RNDN);
      mpfr_mul(u, zi, di, MPFR_RNDN);
      mpfr_sub(t, t, u, MPFR_RNDN);
      mpfr_mul(u, zr, di, MPFR_RNDN);
      mpfr_mul(di, zi, dr, MPFR_RNDN);
      mpfr_add(di, di, u, MPFR_RNDN);
      mpfr_mul_ui(di, di, 2, MPFR_RNDN);
      mpfr_mul_ui(dr, t, 2, MPFR_RNDN);
      mpfr_add_ui(dr, dr, 1, MPFR_RNDN);
    }
    mpfr_mul(t, zr, zi, MPFR_RNDN);
    mpfr_mul_ui(t, t, 2, MPFR_RNDN);
    mpfr_add(zi, t, y, MPFR_RNDN);
    mpfr_sub(t, rr, ii, MPFR_RNDN);
    mpfr_add(zr, t, x, MPFR_RNDN);
  }
  for (mpfr_ptr v : {x, y, s, t, zr, zi, dr, di, rr, ii, norm, u}) mpfr_clear(v);
  return end;
}

inline double PlainMpfrSmooth(const std::string& cx, const std::string& cy,
                              const std::string& height, int width, int h, int i, int j, long bits,
                              uint32_t limit) {
  return PlainMpfrEscape(cx, cy, height, width, h, i, j, bits, limit, false).smooth;
}

}  // namespace cardioid::reference
