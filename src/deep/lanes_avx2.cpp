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
  static Real Gather(const double* base, Mask index) {
    return _mm256_i64gather_pd(base, reinterpret_cast<__m256i>(index), 8);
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
