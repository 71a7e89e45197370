// The lane kernel in 2 doubles, for SSE2, which every x86-64 processor has; this file alone
// is compiled for it (see CMakeLists.txt), and runs only where the
// processor has it.
#include <immintrin.h>

#include "deep/lane_kernel.h"

namespace cardioid::deep {

namespace {

struct Lanes2 {
  using Real = double __attribute__((vector_size(16)));
  static constexpr int kWidth = 2;
  static Real Sqrt(Real x) { return _mm_sqrt_pd(x); }
};

}  // namespace

bool CountLanes2(const LaneJob& job) {
  return LaneKernel<Lanes2>(job).Run();
}

}  // namespace cardioid::deep
