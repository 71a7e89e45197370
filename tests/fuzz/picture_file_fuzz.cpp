// The picture-file reader on any bytes: what DrawPicture shows must be what
// a plain decoding of the runs gives, the key that stops it included.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "display/adapter.h"
#include "display/color_lookup.h"
#include "display/display.h"
#include "fuzz_support.h"
#include "shell/main_loop.h"

namespace {

using namespace cardioid;

// A key arrives at the look after `looks` looks, or never when negative.
class KeyAfterLooks : public Frontend {
 public:
  explicit KeyAfterLooks(long looks) : looks_(looks) {}
  void Idle(Pc&) override { FUZZ_CHECK(!"drawing a picture waits for no key"); }
  void Look(Pc& pc) override {
    if (looks_-- == 0) pc.PushKey({27, 0x01});
  }
  void Beep(Pc&) override {}

 private:
  long looks_;
};

// The pixels the runs give, column by column and each column from the top:
// the first `runs` whole runs, or all of them.
std::array<uint8_t, ScreenWidth * ScreenHeight> Decode(const ProgramState& s, const uint8_t* data,
                                                       size_t size, size_t runs) {
  std::array<uint8_t, ScreenWidth * ScreenHeight> frame{};
  int x = 0;
  int y = 0;
  for (size_t i = 0; i + 1 < size && i / 2 < runs && x < ScreenWidth; i += 2) {
    const auto color = static_cast<uint8_t>(s.ColorLookup[data[i + 1]] & 15);
    for (int k = 0; k < data[i] && x < ScreenWidth; ++k) {
      frame[y * ScreenWidth + x] = color;
      if (++y == ScreenHeight) {
        y = 0;
        ++x;
      }
    }
  }
  return frame;
}

// The bytes as a file that InputFile can open, without touching a disk.
std::string MemoryFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("picture", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every fifth length of file is stopped by a key after a number of runs
  // that the length gives; the others are drawn to their end.
  const long looks = size % 5 == 4 ? static_cast<long>(size / 7) : -1;
  KeyAfterLooks frontend(looks);
  Pc pc(frontend);
  Program p{pc, {}};
  StartUp(p.state);
  // The modular method gives neighbouring counts different colours.
  p.state.colorMethod = ColorMethod::Modular;
  BuildColorLookup(p.state);
  p.state.adapter = Adapter::EGA;
  EnterGraphics(p);

  InputFile file(MemoryFile(data, size));
  DrawPicture(p, file);
  const size_t runs = looks < 0 ? size : static_cast<size_t>(looks);
  FUZZ_CHECK(pc.video.Frame() == Decode(p.state, data, size, runs));
  FUZZ_CHECK(pc.KeyQueued() == (looks >= 0 && static_cast<size_t>(looks) < (size + 1) / 2));
  return 0;
}
