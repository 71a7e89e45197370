// Saved reference orbits: any bytes are an orbit of the view or refused
// with a reason, never a crash or a hang; one that loads counts its pixels
// and saves to the same bytes.
#include <cstdint>
#include <span>

#include "deep/deep_picture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cardioid::deep;
  const DeepView view{ParseExactRegion("-0.75,0.1,1e-3"), 4, 3, 100};
  try {
    const DeepPicture picture = DeepPicture::Load(view, std::span(data, size));
    for (int j = 0; j < view.height; ++j) {
      for (int i = 0; i < view.width; ++i) {
        const uint32_t count = picture.Count(i, j).count;
        FUZZ_CHECK(count >= 1 && count <= view.iterations);
      }
    }
    const std::vector<uint8_t> saved = picture.Save();
    FUZZ_CHECK(DeepPicture::Load(view, saved).Save() == saved);
  } catch (const InputError&) {
  }
  return 0;
}
