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
  // Square roots masked with every lane set: the unmasked form trips a false
  // warning of GCC 12 about the undefined vector it starts from.
  static Real Sqrt(Real x) { return _mm512_maskz_sqrt_pd(0xff, x); }
  // Eight 16-byte loads and a shuffle of each half out of them: two gathers
  // of 8 took longer. Vector shuffles, not intrinsics, whose unmasked forms
  // trip that warning too.
  static void GatherPairs(const double* base, Mask index, Real& first, Real& second) {
    const auto pair = [&](int l) { return _mm_loadu_pd(base + 2 * index[l]); };
    const auto join = [](__m128d a, __m128d b, __m128d c, __m128d d) {
      return __builtin_shufflevector(__builtin_shufflevector(a, b, 0, 1, 2, 3),
                                     __builtin_shufflevector(c, d, 0, 1, 2, 3), 0, 1, 2, 3, 4, 5, 6,
                                     7);
    };
    const Real low = join(pair(0), pair(1), pair(2), pair(3));
    const Real high = join(pair(4), pair(5), pair(6), pair(7));
    first = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
    second = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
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
