/*
 * Places the PC's 4:3 screen in a window and stretches a picture to fill that place.
 * StretchedPicture works out once, for each axis, which source pixel every result pixel shows;
 * Reach searches those tables to turn a changed source area into a result area, and Draw reads
 * them to copy pixels.
 */
#include "frontends/sdl/monitor_picture.h"

#include <algorithm>

namespace cardioid {

namespace {

constexpr int kMonitorWidth = 640;
constexpr int kMonitorHeight = 480;

}  // namespace

PixelBox FitMonitor(int window_width, int window_height, bool integer_scale) {
  const int factor = std::min(window_width / kMonitorWidth, window_height / kMonitorHeight);
  int width = factor * kMonitorWidth;
  int height = factor * kMonitorHeight;
  // A 1000 x 600 window gives 640 x 480 at (180, 60) with integer_scale, else 800 x 600 at (100,
  // 0). Factor 0 means the window is smaller than one whole monitor.
  if (!integer_scale || factor == 0) {
    width = std::max(0, std::min(window_width, window_height * 4 / 3));
    // Adding 2 rounds to the nearest row: width 641 gives 481.
    height = std::min(window_height, (width * 3 + 2) / 4);
  }
  return {(window_width - width) / 2, (window_height - height) / 2, width, height};
}

StretchedPicture::StretchedPicture(int source_width, int source_height, int width, int height)
    : across_(Sources(source_width, width)), down_(Sources(source_height, height)) {}

// Doubling both sides keeps the half pixel in integers: for 200 rows stretched to 480, results 0
// and 1 show row 0, and 2 to 4 show row 1. The 64-bit product cannot overflow; dest must not be 0.
int StretchedSource(int d, int source, int dest) {
  // The source pixel under the centre of the result pixel.
  return static_cast<int>((2 * static_cast<int64_t>(d) + 1) * source / (2 * dest));
}

std::vector<int> StretchedPicture::Sources(int source, int dest) {
  std::vector<int> sources(dest);
  for (int d = 0; d < dest; ++d) sources[d] = StretchedSource(d, source, dest);
  return sources;
}

std::pair<int, int> StretchedPicture::Span(const std::vector<int>& sources, int from, int to) {
  // Sources never go back, so the reaching pixels are one run.
  const auto begin = std::lower_bound(sources.begin(), sources.end(), from);
  // A source range that no result pixel shows, as when shrinking, gives an empty run with both
  // ends equal.
  const auto end = std::lower_bound(begin, sources.end(), to);
  return {static_cast<int>(begin - sources.begin()), static_cast<int>(end - sources.begin())};
}

PixelBox StretchedPicture::Reach(const PixelBox& source) const {
  const auto [x0, x1] = Span(across_, source.x, source.x + source.width);
  const auto [y0, y1] = Span(down_, source.y, source.y + source.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The picture must have the source size given to the constructor and the part must lie within the
// result, since neither is checked here.
void StretchedPicture::Draw(const Picture& picture, const PixelBox& part, uint32_t* out,
                            int pitch) const {
  for (int y = 0; y < part.height; ++y) {
    const uint8_t* line =
        &picture.rgb[static_cast<std::size_t>(down_[part.y + y]) * picture.width * 3];
    uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < part.width; ++x) {
      const uint8_t* p = line + static_cast<std::size_t>(across_[part.x + x]) * 3;
      row[x] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  }
}

}  // namespace cardioid
