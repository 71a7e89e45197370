#include "explore/frames.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "deep/workers.h"

namespace cardioid::explore {

void Frames::Follow(const FrameBuffer& frame, const Picture& shown, const Picture& next,
                    const Coloring& coloring, int threads) {
  if (shown.Width() != frame.width || shown.Height() != frame.height) {
    placement_.reset();
    return;
  }
  // The frame as it was shown, without what was drawn over it.
  Compose(frame, shown, coloring, threads);
  backdrop_width_ = frame.width;
  backdrop_height_ = frame.height;
  backdrop_.resize(static_cast<std::size_t>(frame.width) * frame.height);
  deep::RunTasks(
      frame.height, threads,
      [&](int j) {
        const uint8_t* row = frame.Row(j);
        uint32_t* out = backdrop_.data() + static_cast<std::size_t>(j) * frame.width;
        if (frame.format.bytes == 4) {
          std::memcpy(out, row, static_cast<std::size_t>(frame.width) * 4);
        } else {
          for (int i = 0; i < frame.width; ++i) out[i] = frame.Get(row, i);
        }
      },
      [](int) {});
  placement_ = deep::PlacementOf(shown.ViewNow().Deep(), next.ViewNow().Deep());
}

void Frames::Compose(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring,
                     int threads) const {
  const RowColors colors(coloring, picture.Iterations(), picture.Pc());
  const bool rgb = colors.Pixels() == PngPixels::Rgb;
  std::array<uint32_t, 16> pc_colours{};
  for (std::size_t k = 0; k < pc_colours.size(); ++k) {
    pc_colours[k] = frame.format.Map(kPcPalette[k]);
  }
  const uint32_t black = frame.format.Map({0, 0, 0});
  const int w = std::min(picture.Width(), frame.width);
  // The backdrop's column under each of the frame's, -1 where there is none.
  std::vector<int> columns(w, -1);
  if (placement_) {
    for (int i = 0; i < w; ++i) {
      const double u = std::floor((i + 0.5 - placement_->x) / placement_->scale);
      if (u >= 0 && u < backdrop_width_) columns[i] = static_cast<int>(u);
    }
  }
  deep::RunTasks(
      std::min(picture.Height(), frame.height), threads,
      [&](int j) {
        uint8_t* out = frame.Row(j);
        const int top = j - j % kCoarse;
        const bool full = picture.RowLevel(j) == Picture::kFull;
        if (full || picture.RowLevel(top) >= Picture::kCoarseDone) {
          std::vector<uint8_t> line;
          picture.ColorRow(j, !full, colors, line);
          for (int i = 0; i < w; ++i) {
            frame.Put(out, i,
                      rgb ? frame.format.Map({line[3 * i], line[3 * i + 1], line[3 * i + 2]})
                          : pc_colours[line[i] & 15]);
          }
          return;
        }
        const double v =
            placement_ ? std::floor((j + 0.5 - placement_->y) / placement_->scale) : -1;
        if (v < 0 || v >= backdrop_height_) {
          for (int i = 0; i < w; ++i) frame.Put(out, i, black);
          return;
        }
        const uint32_t* from = backdrop_.data() + static_cast<std::size_t>(v) * backdrop_width_;
        for (int i = 0; i < w; ++i) frame.Put(out, i, columns[i] >= 0 ? from[columns[i]] : black);
      },
      [](int) {});
}

}  // namespace cardioid::explore
