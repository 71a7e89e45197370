// The lane kernel in 8 doubles, for AVX-512; this file alone is compiled for it (see
// CMakeLists.txt), and runs only where the processor has it.
#include <immintrin.h>

#include "deep/lane_kernel.h"

namespace cardioid::deep {

namespace {

struct Lanes8 {
  using Real = double __attribute__((vector_size(64)));
  using Mask = decltype(Real{} < Real{});
  static constexpr int kWidth = 8;
  // Square roots and gathers masked with every lane set: the unmasked forms
  // trip a false warning of GCC 12 about the undefined vector they start from.
  static Real Sqrt(Real x) { return _mm512_maskz_sqrt_pd(0xff, x); }
  static Real Gather(const double* base, Mask index) {
    return _mm512_mask_i64gather_pd(Real{}, 0xff, reinterpret_cast<__m512i>(index), base, 8);
  }
  static bool Any(Mask x) {
    const auto v = reinterpret_cast<__m512i>(x);
    return _mm512_test_epi64_mask(v, v) != 0;
  }
};

}  // namespace

bool CountLanes8(const LaneJob& job) {
  return RunLanes<Lanes8>(job);
}

}  // namespace cardioid::deep
