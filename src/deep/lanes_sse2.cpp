// The lane kernel in 2 doubles, for SSE2, which every x86-64 processor has; this file alone
// is compiled for it (see CMakeLists.txt), and runs only where the
// processor has it.
#include <immintrin.h>

#include "deep/lane_kernel.h"

namespace cardioid::deep {

namespace {

struct Lanes2 {
  using Real = double __attribute__((vector_size(16)));
  using Mask = decltype(Real{} < Real{});
  static constexpr int kWidth = 2;
  static Real Sqrt(Real x) { return _mm_sqrt_pd(x); }
  static Real Gather(const double* base, Mask index) {
    Real r;
    for (int l = 0; l < kWidth; ++l) r[l] = base[index[l]];
    return r;
  }
  static bool Any(Mask x) { return _mm_movemask_pd(reinterpret_cast<__m128d>(x)) != 0; }
};

}  // namespace

constexpr int kGroups = 4;

bool CountLanes2(const LaneJob& job) {
  return RunLanes<Lanes2, kGroups>(job);
}

}  // namespace cardioid::deep
