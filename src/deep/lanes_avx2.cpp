// The lane kernel in 4 doubles, for AVX2; this file alone is compiled for it (see
// CMakeLists.txt), and runs only where the processor has it.
#include <immintrin.h>

#include "deep/lane_kernel.h"

namespace cardioid::deep {

namespace {

struct Lanes4 {
  using Real = double __attribute__((vector_size(32)));
  using Mask = decltype(Real{} < Real{});
  static constexpr int kWidth = 4;
  static Real Sqrt(Real x) { return _mm256_sqrt_pd(x); }
  // Four 16-byte loads and two unpacks, as in 8 lanes: pairs 0 2 and 1 3
  // unpack to lanes 0 to 3.
  static void GatherPairs(const double* base, Mask index, Real& first, Real& second) {
    const auto pair = [&](int l) { return _mm_loadu_pd(base + 2 * index[l]); };
    const __m256d even = _mm256_set_m128d(pair(2), pair(0));
    const __m256d odd = _mm256_set_m128d(pair(3), pair(1));
    first = _mm256_unpacklo_pd(even, odd);
    second = _mm256_unpackhi_pd(even, odd);
  }
  static bool Any(Mask x) {
    return _mm256_testz_si256(reinterpret_cast<__m256i>(x), reinterpret_cast<__m256i>(x)) == 0;
  }
};

}  // namespace

bool CountLanes4(const LaneJob& job) {
  return RunLanes<Lanes4>(job);
}

}  // namespace cardioid::deep
