// Saved reference orbits: any bytes are an orbit of one of the views (one of
// each number type) or refused with a reason, never a crash or a hang; one
// that loads counts its pixels and saves to the same bytes. Each input is
// tried as it is and sealed again with its own checksum, so that the
// fuzzer reaches the entries behind the checksum.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "support/orbit_file.h"

namespace {

using namespace cardioid::deep;
using cardioid::testing::LoadOrbit;

void TryOrbit(const DeepView& view, std::span<const uint8_t> bytes) {
  try {
    const DeepPicture picture = LoadOrbit(view, bytes);
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        const uint32_t count = picture.Count(i, j).count;
        FUZZ_CHECK(count >= 1 && count <= view.iterations);
      }
    }
    const std::vector<uint8_t> saved = picture.Save();
    FUZZ_CHECK(LoadOrbit(view, saved).Save() == saved);
  } catch (const InputError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const DeepView kViews[] = {{ParseExactRegion("-0.75,0.1,1e-3"), 4, 3, 100},
                                    {ParseExactRegion("-0.75,0.1,1e-300"), 4, 3, 100},
                                    {ParseExactRegion("-0.75,0.1,1e-5000"), 4, 3, 100}};
  const std::vector<uint8_t> bytes(data, data + size);
  const std::vector<uint8_t> sealed = cardioid::testing::Resealed(bytes);
  for (const DeepView& view : kViews) {
    TryOrbit(view, bytes);
    if (sealed != bytes) TryOrbit(view, sealed);
  }
  return 0;
}
