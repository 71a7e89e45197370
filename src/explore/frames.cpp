#include "explore/frames.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "deep/view_geometry.h"
#include "deep/workers.h"

namespace cardioid::explore {

namespace {

// Where pixel k of the new frame finds its pixel in the old one along one
// axis, -1 where it has none: the old frame's pixels lie at `offset` +
// `scale` u.
std::vector<int> Sources(int count, double offset, double scale) {
  std::vector<int> sources(count, -1);
  for (int k = 0; k < count; ++k) {
    const double u = std::floor((k + 0.5 - offset) / scale);
    if (u >= 0 && u < count) sources[k] = static_cast<int>(u);
  }
  return sources;
}

}  // namespace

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

// The last drawn over first: the first kept holds the frame itself.
void Frames::Uncover(const FrameBuffer& frame) {
  for (auto it = covered_.rbegin(); it != covered_.rend(); ++it) {
    const uint32_t* from = it->pixels.data();
    for (int j = 0; j < it->height; ++j) {
      uint8_t* row = frame.Row(it->y + j);
      for (int i = 0; i < it->width; ++i) frame.Put(row, it->x + i, *from++);
    }
  }
  covered_.clear();
}

// Row j of the new frame is row V(j) of the old resampled along the row
// (through a copy of that row, so that columns need no order). Rows are
// overwritten in place, so each must be read before it is written. V is
// nondecreasing, so D(j) = V(j) - j is monotonic: nonincreasing when the
// frame grows, nondecreasing otherwise. The rows with D < 0 (reading above
// themselves) and those with D > 0 (reading below) are thus a prefix and a
// suffix of the rows, with the rows with D = 0 (reading themselves)
// between. Shrinking or moving, each part reads only its own rows and the
// rows that turn black; growing, the part above reads down to the first
// D = 0 row at most and the part below up to the last, since V is
// monotonic and V(j) = j there (and there is such a row: where D changes
// sign, |D| < 1 at the rows next to the fixed point). So the rows reading
// above go upwards and those reading below downwards, each reaching its
// sources before it writes them, the two parts side by side; then the D = 0
// rows; last the rows with no old row, once nothing reads them.
void Frames::Follow(const FrameBuffer& frame, const View& shown, const View& next) {
  Uncover(frame);
  painted_ = nullptr;
  const uint32_t black = frame.format.Map({0, 0, 0});
  std::vector<int> rows(frame.height, -1), columns(frame.width, -1);
  if (shown.width == frame.width && shown.height == frame.height &&
      composed_width_ == frame.width && composed_height_ == frame.height) {
    const deep::Placement p = deep::PlacementOf(shown.Deep(), next.Deep());
    rows = Sources(frame.height, p.y, p.scale);
    columns = Sources(frame.width, p.x, p.scale);
  }
  const auto resample = [&](int j, std::vector<uint8_t>& line) {
    std::copy_n(frame.Row(rows[j]), line.size(), line.begin());
    uint8_t* out = frame.Row(j);
    if (frame.format.bytes == 4) {
      // The usual pixels, as whole words.
      const auto* from = reinterpret_cast<const uint32_t*>(line.data());
      for (int i = 0; i < frame.width; ++i) {
        const uint32_t value = columns[i] >= 0 ? from[columns[i]] : black;
        std::memcpy(out + static_cast<std::ptrdiff_t>(i) * 4, &value, 4);
      }
      return;
    }
    for (int i = 0; i < frame.width; ++i) {
      frame.Put(out, i, columns[i] >= 0 ? frame.Get(line.data(), columns[i]) : black);
    }
  };
  std::vector<int> above, below, level, none;
  for (int j = 0; j < frame.height; ++j) {
    if (rows[j] < 0) {
      none.push_back(j);
    } else if (rows[j] < j) {
      above.push_back(j);
    } else if (rows[j] > j) {
      below.push_back(j);
    } else {
      level.push_back(j);
    }
  }
  std::reverse(above.begin(), above.end());
  const std::size_t bytes = static_cast<std::size_t>(frame.width) * frame.format.bytes;
  deep::RunTasks(
      2, 2,
      [&](int part) {
        std::vector<uint8_t> line(bytes);
        for (const int j : part == 0 ? above : below) resample(j, line);
      },
      [](int) {});
  std::vector<uint8_t> line(bytes);
  for (const int j : level) resample(j, line);
  for (const int j : none) {
    uint8_t* out = frame.Row(j);
    for (int i = 0; i < frame.width; ++i) frame.Put(out, i, black);
  }
}

bool Frames::Compose(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring,
                     int threads) {
  Uncover(frame);
  const bool fresh = composed_width_ != frame.width || composed_height_ != frame.height;
  composed_width_ = frame.width;
  composed_height_ = frame.height;
  if (fresh || painted_ != &picture || painted_iterations_ != picture.Iterations() ||
      !(painted_colors_ == coloring)) {
    painted_ = &picture;
    painted_iterations_ = picture.Iterations();
    painted_colors_ = coloring;
    painted_levels_.assign(frame.height, Picture::kNone);
  }
  const RowColors colors(coloring, picture.Iterations(), picture.Pc());
  const bool rgb = colors.Pixels() == PngPixels::Rgb;
  std::array<uint32_t, 16> pc_colours{};
  for (std::size_t k = 0; k < pc_colours.size(); ++k) {
    pc_colours[k] = frame.format.Map(kPcPalette[k]);
  }
  const uint32_t black = frame.format.Map({0, 0, 0});
  const int w = std::min(picture.Width(), frame.width);
  // The rows whose pixels changed, looked for first: threads start only
  // when there is something to colour.
  std::vector<int> changed;
  for (int j = 0; j < std::min(picture.Height(), frame.height); ++j) {
    const uint8_t level = picture.RowLevel(j) == Picture::kFull ? Picture::kFull
                          : picture.RowLevel(j - j % kCoarse) >= Picture::kCoarseDone
                              ? Picture::kCoarseDone
                              : Picture::kNone;
    if (level > painted_levels_[j]) {
      painted_levels_[j] = level;
      changed.push_back(j);
    } else if (fresh) {
      // A new window buffer holds nothing yet.
      uint8_t* out = frame.Row(j);
      for (int i = 0; i < frame.width; ++i) frame.Put(out, i, black);
    }
  }
  deep::RunTasks(
      static_cast<int>(changed.size()), threads,
      [&](int k) {
        const int j = changed[k];
        uint8_t* out = frame.Row(j);
        std::vector<uint8_t> line;
        picture.ColorRow(j, painted_levels_[j] != Picture::kFull, colors, line);
        for (int i = 0; i < w; ++i) {
          frame.Put(out, i,
                    rgb ? frame.format.Map({line[3 * i], line[3 * i + 1], line[3 * i + 2]})
                        : pc_colours[line[i] & 15]);
        }
      },
      [](int) {});
  return fresh || !changed.empty();
}

}  // namespace cardioid::explore
