#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>

#include "deep/float_exp.h"

namespace cardioid::deep {

// The hardware types a pixel's difference from the reference is iterated
// in, fastest first: double to about 2^-1000, doubles scaled by a power of
// two of the pixel's own (scaled_perturbation.h) to about 2^-16000 where
// doubles hold the orbit, x87 extended to about 2^-16000, a double with an
// exponent of its own below that.
enum class DeltaKind { Double, Scaled, Extended, Wide };

template <class T>
struct Complex {
  T re{};
  T im{};
};

template <class T>
Complex<T> operator+(const Complex<T>& a, const Complex<T>& b) {
  return {a.re + b.re, a.im + b.im};
}
template <class T>
Complex<T> operator*(const Complex<T>& a, const Complex<T>& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <class T>
T Norm(const Complex<T>& a) {
  return a.re * a.re + a.im * a.im;
}

// What the engine needs of each type beyond its arithmetic.
template <class T>
struct Delta;

template <>
struct Delta<double> {
  static constexpr DeltaKind kKind = DeltaKind::Double;
  // The unit roundoff: BLA drops a term only while it is below the rounding.
  static constexpr double kEpsilon = 0x1p-53;
  // The shortest skip the BLA table keeps is 2^kFirstLevel passes: shorter
  // ones would cost more memory than the passes they save.
  static constexpr int kFirstLevel = 1;
  static double FromMpfr(mpfr_srcptr x) { return mpfr_get_d(x, MPFR_RNDN); }
  static double Sqrt(double x) { return std::sqrt(x); }
  static double ToDouble(double x) { return x; }
};

template <>
struct Delta<long double> {
  static constexpr DeltaKind kKind = DeltaKind::Extended;
  static constexpr long double kEpsilon = 0x1p-64L;
  static constexpr int kFirstLevel = 3;
  static long double FromMpfr(mpfr_srcptr x) { return mpfr_get_ld(x, MPFR_RNDN); }
  static long double Sqrt(long double x) { return std::sqrt(x); }
  static double ToDouble(long double x) { return static_cast<double>(x); }
};

template <>
struct Delta<FloatExp> {
  static constexpr DeltaKind kKind = DeltaKind::Wide;
  static constexpr double kEpsilon = 0x1p-53;
  static constexpr int kFirstLevel = 3;
  static FloatExp FromMpfr(mpfr_srcptr x) {
    long e = 0;
    const double m = mpfr_get_d_2exp(&e, x, MPFR_RNDN);
    return {m, e};
  }
  static FloatExp Sqrt(const FloatExp& x) {
    const bool odd = (x.e & 1) != 0;
    return {std::sqrt(odd ? 2 * x.m : x.m), (odd ? x.e - 1 : x.e) / 2};
  }
  static double ToDouble(const FloatExp& x) { return x.ToDouble(); }
};

}  // namespace cardioid::deep
