// The lane kernel in 8 doubles, for AVX-512; this file alone
// is compiled for it (see CMakeLists.txt), and runs only where the
// processor has it.
#include <immintrin.h>

#include "deep/lane_kernel.h"

namespace cardioid::deep {

namespace {

struct Lanes8 {
  using Real = double __attribute__((vector_size(64)));
  static constexpr int kWidth = 8;
  // Masked with every lane set: the unmasked form trips a false warning of
  // GCC 12 about the undefined vector it starts from.
  static Real Sqrt(Real x) { return _mm512_maskz_sqrt_pd(0xff, x); }
};

}  // namespace

bool CountLanes8(const LaneJob& job) {
  return LaneKernel<Lanes8>(job).Run();
}

}  // namespace cardioid::deep
