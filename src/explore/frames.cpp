#include "explore/frames.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "deep/view_geometry.h"

namespace cardioid::explore {

namespace {

// Where pixel k of a frame of `count` pixels along one axis finds its pixel
// among `from` of another picture, -1 where it has none: that picture's
// pixels lie at `offset` + `scale` u.
std::vector<int> Sources(int count, int from, double offset, double scale) {
  std::vector<int> sources(count, -1);
  for (int k = 0; k < count; ++k) {
    const double u = std::floor((k + 0.5 - offset) / scale);
    if (u >= 0 && u < from) sources[k] = static_cast<int>(u);
  }
  return sources;
}

// Smooth colours' places along one turn of the map, and the place of the
// set's inside after them: enough that a colour drawn through its place is
// within a level of the one worked out from its count.
constexpr int kTurnPlaces = 4096;
constexpr uint16_t kInsidePlace = kTurnPlaces;
constexpr uint16_t kNoPlace = 0xFFFF;  // a column the frame's row does not show
// A cycle step's lookups are bound by memory: they take the calling thread
// alone, as more cost more and go no faster.
constexpr int kLookUpThreads = 1;

// Where each count falls in a colouring's colours: the entry of the
// program's colour lookup for the pc arithmetic's counts and for cutoff
// and modular colours, and for smooth colours the place along the map's
// turn. A cycle step (the map turned, or the smooth colours' offset moved)
// and another map keep every count's place, so that their colours are a
// lookup of the places' colours away.
class Places {
 public:
  Places(const Coloring& coloring, uint32_t iterations, bool pc)
      : coloring_(coloring), iterations_(iterations), pc_(pc) {}

  // A shaded smooth colour depends on the pixel's shape as well as its
  // place: those are coloured from their counts again.
  static bool Kept(const Coloring& a, const Coloring& b) {
    const bool unshaded = a.shade.kind == ShadeKind::None && b.shade.kind == ShadeKind::None;
    return a.adapter == b.adapter && a.method == b.method && a.smooth == b.smooth &&
           a.density == b.density && (!a.smooth || unshaded);
  }

  uint16_t operator()(const deep::PixelCount& p) const {
    if (pc_) return static_cast<uint16_t>(p.count);
    if (!coloring_.smooth) {
      if (p.count >= iterations_) return 255;
      if (coloring_.method == ColorMethod::Modular) return static_cast<uint16_t>(p.count % 16);
      return static_cast<uint16_t>(uint64_t{p.count} * 255 / iterations_);
    }
    if (p.count >= iterations_) return kInsidePlace;
    const double value = std::isfinite(p.fraction) ? p.Smooth() : static_cast<double>(p.count);
    const double turns = value * coloring_.density / 16;
    return static_cast<uint16_t>(
        std::min<double>((turns - std::floor(turns)) * kTurnPlaces, kTurnPlaces - 1));
  }

  // The frame's pixel of every place in `coloring`, which keeps the places.
  std::vector<uint32_t> Lookup(const Coloring& coloring, const FrameFormat& format) const {
    const CountColors lookup(coloring);
    std::vector<uint32_t> values;
    if (!coloring.smooth) {
      for (int k = 0; k < 256; ++k) values.push_back(format.Map(kPcPalette[lookup[k] & 15]));
      return values;
    }
    // Each place's middle, as a smooth count of a pixel that escapes.
    const IterationColors colors(coloring, iterations_);
    for (int k = 0; k < kTurnPlaces; ++k) {
      const double value = (k + 0.5) * 16 / (kTurnPlaces * coloring.density);
      values.push_back(format.Map(colors.Smooth(1, static_cast<float>(value))));
    }
    values.push_back(format.Map(kPcPalette[lookup[255] & 15]));
    return values;
  }

 private:
  Coloring coloring_;
  uint32_t iterations_;
  bool pc_;
};

// The frame's pixels of a row of colours from RowColors.
class PixelValues {
 public:
  PixelValues(const RowColors& colors, const FrameFormat& format)
      : format_(format), rgb_(colors.Pixels() == PngPixels::Rgb) {
    for (std::size_t k = 0; k < pc_.size(); ++k) pc_[k] = format.Map(kPcPalette[k]);
  }
  uint32_t operator()(const std::vector<uint8_t>& line, int i) const {
    if (!rgb_) return pc_[line[i] & 15];
    const std::size_t k = static_cast<std::size_t>(i) * 3;
    return format_.Map({line[k], line[k + 1], line[k + 2]});
  }

 private:
  FrameFormat format_;
  bool rgb_;
  std::array<uint32_t, 16> pc_{};
};

// The colours of every `per`th pixel of a row, in `line`.
template <class Pixel>
void ColorEvery(const RowColors& colors, const std::vector<Pixel>& row, int per,
                std::vector<uint8_t>& line) {
  if (per == 1) return colors.Color(std::span<const Pixel>(row), line);
  std::vector<Pixel> every((row.size() + per - 1) / per);
  for (std::size_t k = 0; k < every.size(); ++k) every[k] = row[k * per];
  colors.Color(std::span<const Pixel>(every), line);
}

// Row j's pixels that have a place, drawn through `lookup`; how many.
long long LookUp(const FrameBuffer& frame, int j, const uint16_t* place, int width,
                 const std::vector<uint32_t>& lookup) {
  uint8_t* out = frame.Row(j);
  long long n = 0;
  for (int i = 0; i < width; ++i) {
    if (place[i] == kNoPlace) continue;
    frame.Put(out, i, lookup[place[i]]);
    ++n;
  }
  return n;
}

void FillRow(const FrameBuffer& frame, int j, uint32_t value) {
  uint8_t* out = frame.Row(j);
  for (int i = 0; i < frame.width; ++i) frame.Put(out, i, value);
}

// The rows of a picture's levels, read once: a row and the rows stretched
// from it then agree on what it holds.
std::vector<uint8_t> Levels(const Picture& picture) {
  std::vector<uint8_t> levels(picture.Height());
  for (int j = 0; j < picture.Height(); ++j) levels[j] = picture.RowLevel(j);
  return levels;
}

}  // namespace

Frames::RowShown Frames::ShownOf(const Picture& picture, const std::vector<uint8_t>& levels,
                                 int j) {
  if (levels[j] == Picture::kFull) return {kOwn, kOwn};
  const int block = j - j % kCoarse;
  const int half = j - j % (kCoarseGroup / 2);
  const int group = j - j % kCoarseGroup;
  // The backdrop is a rectangle: the blocks it shows of a row are a run.
  const int last = (picture.Width() - 1) / kCoarse * kCoarse;
  const int first = (std::max(picture.ShownOver().left, 0) + kCoarse - 1) / kCoarse * kCoarse;
  const bool row_behind = picture.RowBehind(block);
  const bool no_edges = row_behind && picture.ColumnBehind(0) && picture.ColumnBehind(last);
  const bool no_inside = !row_behind || first > last || !picture.ColumnBehind(first);
  // Edges from a row whose coarse pixels there are done.
  const auto edges_from = [&](int r) {
    return levels[r] >= Picture::kCoarseDone ||
           (levels[r] == Picture::kEdgeDone && row_behind && picture.RowBehind(r));
  };
  RowShown shown;
  if (no_edges) {
    shown.edges = kOwn;
  } else if (levels[block] >= Picture::kEdgeDone) {
    shown.edges = kBlocks;
  } else if (edges_from(half)) {
    shown.edges = kFromHalf;
  } else if (edges_from(group)) {
    shown.edges = kFromGroup;
  }
  // The inside is stretched over only where the backdrop is coarser.
  const bool stretch = picture.ShownOver().enlarged;
  if (no_inside) {
    shown.inside = kOwn;
  } else if (levels[block] >= Picture::kCoarseDone) {
    shown.inside = kBlocks;
  } else if (stretch && levels[half] >= Picture::kCoarseDone) {
    shown.inside = kFromHalf;
  } else if (stretch && levels[group] >= Picture::kCoarseDone) {
    shown.inside = kFromGroup;
  }
  return shown;
}

int Frames::SourceRow(int j, uint8_t shown) {
  switch (shown) {
    case kOwn:
      return j;
    case kFromHalf:
      return j - j % (kCoarseGroup / 2);
    case kFromGroup:
      return j - j % kCoarseGroup;
    default:
      return j - j % kCoarse;
  }
}

// The parts a row shows of the picture at its present iterations.
uint8_t Frames::PartsShown(const RowShown& shown) {
  const int parts =
      (shown.edges != kUnshown ? kEdges : 0) | (shown.inside != kUnshown ? kInside : 0);
  return static_cast<uint8_t>(parts & ~shown.stale);
}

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
  uncovered_.resize(frame.height);
  // A frame that shrank since (a resized window) takes only what still
  // falls inside it.
  for (auto it = covered_.rbegin(); it != covered_.rend(); ++it) {
    const int height = std::min(it->height, frame.height - it->y);
    const int width = std::min(it->width, frame.width - it->x);
    for (int j = 0; j < height; ++j) {
      const uint32_t* from = it->pixels.data() + static_cast<std::size_t>(j) * it->width;
      uint8_t* row = frame.Row(it->y + j);
      for (int i = 0; i < width; ++i) frame.Put(row, it->x + i, from[i]);
      uncovered_[it->y + j] = 1;
    }
  }
  covered_.clear();
}

std::vector<RowSpan> Frames::Changed(bool overlays_changed) {
  changed_.resize(composed_height_);
  uncovered_.resize(composed_height_);
  if (overlays_changed) {
    for (const Covered& c : covered_) std::fill_n(changed_.begin() + c.y, c.height, 1);
    for (int j = 0; j < composed_height_; ++j) changed_[j] |= uncovered_[j];
  }
  std::fill(uncovered_.begin(), uncovered_.end(), 0);
  std::vector<RowSpan> spans;
  for (int j = 0; j < composed_height_; ++j) {
    if (!changed_[j]) continue;
    if (!spans.empty() && spans.back().end == j) {
      spans.back().end = j + 1;
    } else {
      spans.push_back({j, j + 1});
    }
    changed_[j] = 0;
  }
  return spans;
}

// Row j of the new frame is row V(j) of the old resampled along the row
// (through a copy of that row, so that columns need no order). Rows are
// overwritten in place, so each must be read before it is written. V is
// nondecreasing, so D(j) = V(j) - j is monotonic: nonincreasing when the
// frame grows, nondecreasing otherwise. The rows with D < 0 (reading above
// themselves) and those with D > 0 (reading below) are thus a prefix and a
// suffix of the rows, with the rows with D = 0 (reading themselves)
// between. Shrinking or moving, each part reads only its own rows and the
// rows that turn grey; growing, the part above reads down to the first
// D = 0 row at most and the part below up to the last, since V is
// monotonic and V(j) = j there (and there is such a row: where D changes
// sign, |D| < 1 at the rows next to the fixed point). So the rows reading
// above go upwards and those reading below downwards, each reaching its
// sources before it writes them, the two parts side by side; then the D = 0
// rows; last the rows with no old row, once nothing reads them.
Backdrop Frames::Follow(const FrameBuffer& frame, const View& shown, const View& next) {
  Uncover(frame);
  painted_ = nullptr;
  const uint32_t neutral = frame.format.Map(kNeutral);
  std::vector<int> rows(frame.height, -1), columns(frame.width, -1);
  double scale = 1;
  if (shown.width == frame.width && shown.height == frame.height &&
      composed_width_ == frame.width && composed_height_ == frame.height) {
    const deep::Placement p = deep::PlacementOf(shown.Deep(), next.Deep());
    rows = Sources(frame.height, frame.height, p.y, p.scale);
    columns = Sources(frame.width, frame.width, p.x, p.scale);
    scale = p.scale;
  }
  // The part that showed pictures, where it is now.
  const auto within = [](const std::vector<int>& sources, int low, int high) {
    int first = -1, end = -1;
    for (int k = 0; k < static_cast<int>(sources.size()); ++k) {
      if (sources[k] < low || sources[k] >= high) continue;
      if (first < 0) first = k;
      end = k + 1;
    }
    return std::pair{first, end};
  };
  const auto [left, right] = within(columns, content_.left, content_.right);
  const auto [top, bottom] = within(rows, content_.top, content_.bottom);
  content_ = left >= 0 && top >= 0
                 ? Backdrop{left, top, right, bottom, content_.enlarged || scale > 1}
                 : Backdrop{};
  const auto resample = [&](int j, std::vector<uint8_t>& line) {
    std::copy_n(frame.Row(rows[j]), line.size(), line.begin());
    uint8_t* out = frame.Row(j);
    if (frame.format.bytes == 4) {
      // The usual pixels, as whole words.
      const auto* from = reinterpret_cast<const uint32_t*>(line.data());
      for (int i = 0; i < frame.width; ++i) {
        const uint32_t value = columns[i] >= 0 ? from[columns[i]] : neutral;
        std::memcpy(out + static_cast<std::ptrdiff_t>(i) * 4, &value, 4);
      }
      return;
    }
    for (int i = 0; i < frame.width; ++i) {
      frame.Put(out, i, columns[i] >= 0 ? frame.Get(line.data(), columns[i]) : neutral);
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
  threads_->Run(2, 2, [&](int part) {
    std::vector<uint8_t> line(bytes);
    for (const int j : part == 0 ? above : below) resample(j, line);
  });
  std::vector<uint8_t> line(bytes);
  for (const int j : level) resample(j, line);
  for (const int j : none) FillRow(frame, j, neutral);
  changed_.assign(frame.height, 1);
  return content_;
}

void Frames::Scale(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring,
                   int threads) {
  Uncover(frame);
  painted_ = nullptr;
  composed_width_ = frame.width;
  composed_height_ = frame.height;
  View to = picture.ViewNow();
  to.width = frame.width;
  to.height = frame.height;
  const deep::Placement p = deep::PlacementOf(picture.ViewNow().Deep(), to.Deep());
  const std::vector<int> rows = Sources(frame.height, picture.Height(), p.y, p.scale);
  const std::vector<int> columns = Sources(frame.width, picture.Width(), p.x, p.scale);
  const std::vector<uint8_t> levels = Levels(picture);
  const RowColors colors(coloring, picture.Iterations(), picture.Pc());
  const PixelValues values(colors, frame.format);
  const uint32_t neutral = frame.format.Map(kNeutral);
  const bool shaded = picture.Shapes() != ShadeKind::None;
  threads_->Run(frame.height, threads, [&](int j) {
    if (rows[j] < 0) return FillRow(frame, j, neutral);
    // The picture's row as its own frame would show it, with no backdrop.
    const RowShown shown = ShownOf(picture, levels, rows[j]);
    if (shown.edges == kUnshown) return FillRow(frame, j, neutral);
    const int from = SourceRow(rows[j], shown.edges);
    const auto column = [&](int i) { return shown.edges == kOwn ? i : i - i % kCoarse; };
    std::vector<uint8_t> line;
    if (shaded) {
      std::vector<deep::ShapedCount> pixels(picture.Width());
      for (int i = 0; i < picture.Width(); ++i) pixels[i] = picture.ShapedAt(column(i), from);
      ColorEvery(colors, pixels, 1, line);
    } else {
      std::vector<deep::PixelCount> counts(picture.Width());
      for (int i = 0; i < picture.Width(); ++i) counts[i] = picture.At(column(i), from);
      colors.Color(counts, line);
    }
    uint8_t* out = frame.Row(j);
    for (int i = 0; i < frame.width; ++i) {
      frame.Put(out, i, columns[i] >= 0 ? values(line, columns[i]) : neutral);
    }
  });
  const auto span = [](const std::vector<int>& sources) {
    const auto first = std::find_if(sources.begin(), sources.end(), [](int s) { return s >= 0; });
    const auto last = std::find_if(sources.rbegin(), sources.rend(), [](int s) { return s >= 0; });
    return std::pair{static_cast<int>(first - sources.begin()),
                     static_cast<int>(sources.rend() - last)};
  };
  const auto [left, right] = span(columns);
  const auto [top, bottom] = span(rows);
  content_ = picture.Finished() && left < right && top < bottom
                 ? Backdrop{left, top, right, bottom, p.scale > 1}
                 : Backdrop{};
  changed_.assign(frame.height, 1);
}

void Frames::Restart(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring) {
  painted_ = &picture;
  painted_iterations_ = picture.Iterations();
  painted_colors_ = coloring;
  shown_.assign(frame.height, RowShown{});
  placed_.assign(frame.height, 0);
  places_.clear();
  approximate_ = false;
}

// The parts of rows as `shown_` says: coloured from their counts, or with
// `lookup` through their pixels' places (found from the counts where not
// kept from before).
void Frames::PaintRows(const FrameBuffer& frame, const Picture& picture,
                       const std::vector<Paint>& rows, const std::vector<uint32_t>* lookup,
                       const Coloring& coloring, int threads, FrameWork& work) {
  const RowColors colors(coloring, picture.Iterations(), picture.Pc());
  const PixelValues values(colors, frame.format);
  const Places places(coloring, picture.Iterations(), picture.Pc());
  const int w = std::min(picture.Width(), frame.width);
  const bool shaded = picture.Shapes() != ShadeKind::None;
  std::atomic<long long> coloured{0}, written{0};
  threads_->Run(static_cast<int>(rows.size()), threads, [&](int k) {
    const auto [j, parts] = rows[k];
    uint16_t* place = places_.empty() ? nullptr : &places_[static_cast<std::size_t>(j) * w];
    if (lookup && placed_[j]) {
      // A cycle step: the places kept, nothing of the picture read.
      written += LookUp(frame, j, place, w, *lookup);
      changed_[j] = 1;
      return;
    }
    const RowShown shown = shown_[j];
    const uint8_t showing = PartsShown(shown);
    const bool row_behind = picture.RowBehind(j - j % kCoarse);
    std::vector<uint8_t> part(w);
    for (int i = 0; i < w; ++i) {
      part[i] = row_behind && picture.ColumnBehind(i - i % kCoarse) ? kInside : kEdges;
    }
    std::vector<deep::PixelCount> counts(w);
    // Their shapes too, where the picture is shaded.
    std::vector<deep::ShapedCount> shapes(shaded ? w : 0);
    for (int i = 0; i < w; ++i) {
      const uint8_t at = part[i] == kEdges ? shown.edges : shown.inside;
      if ((showing & part[i]) == 0) continue;
      const int column = at == kOwn ? i : i - i % kCoarse;
      counts[i] = picture.At(column, SourceRow(j, at));
      if (shaded) shapes[i] = picture.ShapedAt(column, SourceRow(j, at));
    }
    if (place != nullptr) {
      for (int i = 0; i < w; ++i) place[i] = showing & part[i] ? places(counts[i]) : kNoPlace;
      placed_[j] = 1;
    }
    if (lookup) {
      written += LookUp(frame, j, place, w, *lookup);
      changed_[j] = 1;
      return;
    }
    // A row shown as blocks alone takes a colour a block, each of its
    // pixels having the count of the block's coarse pixel (and the parts
    // being whole blocks): the frames of a zoom are mostly such rows.
    bool blocks = true;
    for (int i = 0; i < w && blocks; ++i) {
      blocks = (showing & part[i]) == 0 || (part[i] == kEdges ? shown.edges : shown.inside) != kOwn;
    }
    std::vector<uint8_t> line;
    const int per = blocks ? kCoarse : 1;
    if (shaded) {
      ColorEvery(colors, shapes, per, line);
    } else {
      ColorEvery(colors, counts, per, line);
    }
    coloured += (w + per - 1) / per;
    uint8_t* out = frame.Row(j);
    long long n = 0;
    for (int i = 0; i < w; ++i) {
      if ((parts & showing & part[i]) == 0) continue;
      frame.Put(out, i, values(line, i / per));
      ++n;
    }
    written += n;
    if (n > 0) changed_[j] = 1;
  });
  work.colours += coloured;
  work.pixels += written;
}

FrameWork Frames::Compose(const FrameBuffer& frame, const Picture& picture,
                          const Coloring& coloring, int threads, bool cycling) {
  FrameWork work;
  Uncover(frame);
  if (composed_width_ != frame.width || composed_height_ != frame.height) {
    // A new window buffer holds nothing yet.
    composed_width_ = frame.width;
    composed_height_ = frame.height;
    const uint32_t neutral = frame.format.Map(kNeutral);
    for (int j = 0; j < frame.height; ++j) FillRow(frame, j, neutral);
    work.pixels += static_cast<long long>(frame.width) * frame.height;
    changed_.assign(frame.height, 1);
    content_ = {};
    painted_ = nullptr;
  }
  if (painted_ != &picture) Restart(frame, picture, coloring);
  const uint32_t iterations = picture.Iterations();  // before the levels it goes with
  const std::vector<uint8_t> levels = Levels(picture);
  const int h = std::min(picture.Height(), frame.height);
  if (iterations != painted_iterations_) {
    // Counted again with more iterations: each part of a row shows what it
    // did until the new counts show it as well.
    for (int j = 0; j < h; ++j) shown_[j].stale = PartsShown(shown_[j]);
    std::fill(placed_.begin(), placed_.end(), 0);
    painted_iterations_ = iterations;
  }
  const bool recolour = !(coloring == painted_colors_);
  const bool by_places = cycling && recolour && Places::Kept(painted_colors_, coloring);
  // Colours drawn through smooth colours' places are made exact once
  // cycling stops.
  const bool settle = !cycling && approximate_;
  if (recolour || settle) approximate_ = by_places && coloring.smooth;
  painted_colors_ = coloring;
  if (!cycling) {
    places_ = {};
  } else if (places_.empty()) {
    places_.assign(static_cast<std::size_t>(std::min(picture.Width(), frame.width)) * h, kNoPlace);
    std::fill(placed_.begin(), placed_.end(), 0);
  }
  std::vector<Paint> exact, looked;
  for (int j = 0; j < h; ++j) {
    RowShown& was = shown_[j];
    const RowShown now = ShownOf(picture, levels, j);
    const auto better = [&was](uint8_t now_at, uint8_t was_at, Part part) {
      return now_at > was_at || ((was.stale & part) != 0 && now_at == was_at && now_at != kUnshown);
    };
    uint8_t parts = 0;
    if (better(now.edges, was.edges, kEdges)) {
      was.edges = now.edges;
      parts |= kEdges;
    }
    if (better(now.inside, was.inside, kInside)) {
      was.inside = now.inside;
      parts |= kInside;
    }
    was.stale &= static_cast<uint8_t>(~parts);
    if (parts != 0) {
      placed_[j] = 0;
      exact.push_back({j, static_cast<uint8_t>(recolour || settle ? kEdges | kInside : parts)});
    } else if ((recolour || settle) && PartsShown(was) != 0) {
      (by_places ? looked : exact).push_back({j, static_cast<uint8_t>(kEdges | kInside)});
    }
  }
  PaintRows(frame, picture, exact, nullptr, coloring, threads, work);
  if (!looked.empty()) {
    const std::vector<uint32_t> lookup =
        Places(coloring, iterations, picture.Pc()).Lookup(coloring, frame.format);
    work.colours += static_cast<long long>(lookup.size());
    PaintRows(frame, picture, looked, &lookup, coloring, std::min(threads, kLookUpThreads), work);
  }
  // Shown everywhere, the frame holds pictures everywhere, coarser than
  // this one's coarse rows where a row still shows the backdrop inside or
  // a row above.
  bool covered = true, coarser = false;
  for (int j = 0; j < frame.height; ++j) {
    const RowShown& row = j < h ? shown_[j] : RowShown{};
    covered = covered && row.edges != kUnshown;
    coarser = coarser || row.edges < kBlocks ||
              (row.inside < kBlocks && (row.inside != kUnshown || picture.ShownOver().enlarged));
  }
  if (covered) content_ = {0, 0, frame.width, frame.height, coarser};
  return work;
}

}  // namespace cardioid::explore
