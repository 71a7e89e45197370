#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace cardioid::deep {

// 2^k for the normal doubles' exponents, -1022 <= k <= 1023, made from its
// bits; 0 below them, infinite above. Scaling a double by it is ldexp where
// both are normal.
inline double Pow2(int64_t k) {
  if (k < -1022) return 0;
  if (k > 1023) return INFINITY;
  return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

// std::frexp, read from the bits where x is a normal double.
inline double Frexp(double x, int* exponent) {
  const auto bits = std::bit_cast<uint64_t>(x);
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return std::frexp(x, exponent);
  *exponent = biased - 1022;
  return std::bit_cast<double>((bits & ~(uint64_t{0x7ff} << 52)) | (uint64_t{1022} << 52));
}

// A float with an exponent of its own: m * 2^e with 0.5 <= |m| < 1, or m = 0
// (e = 0). A double's mantissa and a range no picture can leave, for the
// differences of pixels far below the smallest long double.
struct FloatExp {
  double m = 0;
  int64_t e = 0;

  FloatExp() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a double is a FloatExp.
  FloatExp(double x) : FloatExp(x, 0) {}
  FloatExp(double mantissa, int64_t exponent) {
    int shift = 0;
    m = Frexp(mantissa, &shift);
    e = m == 0 ? 0 : exponent + shift;
  }

  // The value as a double: 0 below its range, infinite above.
  double ToDouble() const {
    if (e > 2000) return std::copysign(INFINITY, m);
    if (e < -2000) return std::copysign(0.0, m);
    return std::ldexp(m, static_cast<int>(e));
  }
};

inline FloatExp operator*(const FloatExp& a, const FloatExp& b) {
  return {a.m * b.m, a.e + b.e};
}

inline FloatExp operator/(const FloatExp& a, const FloatExp& b) {
  return {a.m / b.m, a.e - b.e};
}

inline FloatExp operator+(const FloatExp& a, const FloatExp& b) {
  if (a.m == 0) return b;
  if (b.m == 0) return a;
  // Beyond 64 binary places the smaller one no longer reaches the sum's bits.
  const int64_t d = a.e - b.e;
  if (d > 64) return a;
  if (d < -64) return b;
  // 0.5 <= |m| < 1 scaled by 2^-64 at most stays normal: Pow2 is exact.
  return d >= 0 ? FloatExp(a.m + b.m * Pow2(-d), a.e) : FloatExp(a.m * Pow2(d) + b.m, b.e);
}

inline FloatExp operator-(const FloatExp& a) {
  FloatExp r = a;
  r.m = -r.m;
  return r;
}
inline FloatExp operator-(const FloatExp& a, const FloatExp& b) {
  return a + -b;
}

// Order of values; a NaN mantissa compares false, as doubles do.
inline bool operator<(const FloatExp& a, const FloatExp& b) {
  if (a.m == 0 || b.m == 0 || (a.m < 0) != (b.m < 0)) return a.m < b.m;
  if (a.e != b.e) return (a.e < b.e) == (a.m > 0);
  return a.m < b.m;
}

}  // namespace cardioid::deep
