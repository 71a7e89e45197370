// The lane kernel in 4 doubles, for AVX2; this file alone
// is compiled for it (see CMakeLists.txt), and runs only where the
// processor has it.
#include <immintrin.h>

#include "deep/lane_kernel.h"

namespace cardioid::deep {

namespace {

struct Lanes4 {
  using Real = double __attribute__((vector_size(32)));
  static constexpr int kWidth = 4;
  static Real Sqrt(Real x) { return _mm256_sqrt_pd(x); }
};

}  // namespace

bool CountLanes4(const LaneJob& job) {
  return LaneKernel<Lanes4>(job).Run();
}

}  // namespace cardioid::deep
