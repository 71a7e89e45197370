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

// Where the PC's 4:3 screen sits in a window, centred (the rest is black):
// the largest 4:3 rectangle that fits, or with `integer_scale` the largest
// whole multiple of 640 x 480 that fits (in a window smaller than that, the
// largest 4:3 rectangle again).
PixelBox FitMonitor(int window_width, int window_height, bool integer_scale = false);

// Along one axis of a picture `source` pixels long stretched to `dest`: the
// picture pixel that result pixel `d` shows.
int StretchedSource(int d, int source, int dest);

// A picture 640 pixels wide (the 640 x 400 text screen or the 640 x 200
// frame) stretched to width x height by nearest neighbour: every result
// pixel is one of the picture's, and the result rows (columns) of each
// picture row (column) differ in number by one at most, spread evenly.
class StretchedPicture {
 public:
  StretchedPicture(int source_width, int source_height, int width, int height);

  // The pixels of the result that the source pixels `source` reach.
  PixelBox Reach(const PixelBox& source) const;
  // Writes the part `part` of the result as 0x00RRGGBB, `pitch` pixels a
  // row, the part's top left pixel at out[0].
  void Draw(const Picture& picture, const PixelBox& part, uint32_t* out, int pitch) const;

 private:
  // The source pixel of each result pixel along an axis.
  static std::vector<int> Sources(int source, int dest);
  // The first and one past the last result pixel reaching source [from, to).
  static std::pair<int, int> Span(const std::vector<int>& sources, int from, int to);

  std::vector<int> across_;
  std::vector<int> down_;
};

}  // namespace cardioid
