#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "frontends/common/render.h"

namespace cardioid {

// A rectangle of pixels.
struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelBox&) const = default;
};

// Where the PC's 4:3 screen sits in a window: the largest whole multiple of
// 640 x 480 that fits, centred (the rest is black). A window smaller than
// 640 x 480 gets the largest 4:3 rectangle that fits.
PixelBox FitMonitor(int window_width, int window_height);

// A picture 640 pixels wide (the 640 x 400 text screen or the 640 x 200
// frame) stretched to width x height: each axis is first scaled by the
// largest whole factor that fits and then linearly to the exact size, so
// pixels stay sharp and only the edges between neighbours are blended.
class StretchedPicture {
 public:
  StretchedPicture(int source_width, int source_height, int width, int height);

  // The pixels of the result that the source pixels `source` reach.
  PixelBox Reach(const PixelBox& source) const;
  // Writes the part `part` of the result as 0x00RRGGBB, `pitch` pixels a
  // row, the part's top left pixel at out[0].
  void Draw(const Picture& picture, const PixelBox& part, uint32_t* out, int pitch) const;

 private:
  // One result pixel along an axis: the source pixels it lies between and
  // the weight of the second one, in 256ths.
  struct Tap {
    int first;
    int second;
    uint32_t weight;
  };
  static std::vector<Tap> Taps(int source, int dest);
  // The first and one past the last result pixel reaching source [from, to).
  static std::pair<int, int> Span(const std::vector<Tap>& taps, int from, int to);

  std::vector<Tap> across_;
  std::vector<Tap> down_;
};

}  // namespace cardioid
