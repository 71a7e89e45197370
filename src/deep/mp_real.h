/*
 * Ties an mpfr_t to the life of a C++ object, so that every path out of a scope, an exception too,
 * frees it. A new number is NaN until set.
 */
#pragma once

#include <mpfr.h>

namespace cardioid::deep {

// An MPFR number that frees itself; copies keep the precision.
class MpReal {
 public:
  explicit MpReal(mpfr_prec_t bits) { mpfr_init2(value_, bits); }
  MpReal(const MpReal& other) {
    mpfr_init2(value_, mpfr_get_prec(other.value_));
    mpfr_set(value_, other.value_, MPFR_RNDN);
  }
  MpReal& operator=(const MpReal& other) {
    if (this != &other) {
      // mpfr_set_prec discards the old value, hence the guard against self-assignment.
      mpfr_set_prec(value_, mpfr_get_prec(other.value_));
      mpfr_set(value_, other.value_, MPFR_RNDN);
    }
    return *this;
  }
  ~MpReal() { mpfr_clear(value_); }

  mpfr_ptr get() { return value_; }
  mpfr_srcptr get() const { return value_; }

 private:
  mpfr_t value_;
};

}  // namespace cardioid::deep
