#include "explore/frames.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "deep/workers.h"

namespace cardioid::explore {

void Frames::Cover(const FrameBuffer& frame, int x, int y, int width, int height) {
  const int x0 = std::clamp(x, 0, frame.width), x1 = std::clamp(x + width, 0, frame.width);
  const int y0 = std::clamp(y, 0, frame.height), y1 = std::clamp(y + height, 0, frame.height);
  if (x0 >= x1 || y0 >= y1) return;
  Covered& covered = covered_.emplace_back(Covered{x0, y0, x1 - x0, y1 - y0, {}});
  covered.pixels.reserve(static_cast<std::size_t>(covered.width) * covered.height);
  for (int j = y0; j < y1; ++j) {
    for (int i = x0; i < x1; ++i) covered.pixels.push_back(frame.Get(frame.Row(j), i));
  }
}

void Frames::Follow(const FrameBuffer& frame, const View& shown, const View& next, int threads) {
  if (shown.width != frame.width || shown.height != frame.height ||
      composed_width_ != frame.width || composed_height_ != frame.height) {
    placement_.reset();
    return;
  }
  backdrop_width_ = frame.width;
  backdrop_height_ = frame.height;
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
  // The last drawn over first: the first kept holds the composition itself.
  for (auto it = covered_.rbegin(); it != covered_.rend(); ++it) {
    for (int j = 0; j < it->height; ++j) {
      std::copy_n(it->pixels.data() + static_cast<std::size_t>(j) * it->width, it->width,
                  backdrop_.data() + static_cast<std::size_t>(it->y + j) * frame.width + it->x);
    }
  }
  covered_.clear();
  placement_ = deep::PlacementOf(shown.Deep(), next.Deep());
}

void Frames::Compose(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring,
                     int threads) {
  covered_.clear();
  composed_width_ = picture.Width() == frame.width ? frame.width : 0;
  composed_height_ = picture.Height() == frame.height ? frame.height : 0;
  // The backdrop's memory is taken with the first frame of a size, not
  // when an action wants its frame at once.
  if (const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
      backdrop_.size() != pixels) {
    placement_.reset();
    backdrop_.assign(pixels, 0);
  }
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
