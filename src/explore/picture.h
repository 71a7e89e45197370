#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "deep/stop.h"
#include "image/picture_colors.h"
#include "rendering/render_setup.h"

namespace cardioid::explore {

// A view of the explorer: the region (every digit, and as the doubles of the
// program's own loop), the window's size, and the iterations, chosen by the
// explorer when `automatic`.
struct View {
  RenderRegion region;
  int width = 0;
  int height = 0;
  uint32_t iterations = 255;
  bool automatic = true;

  deep::DeepView Deep() const { return {region.exact, width, height, iterations}; }
  bool operator==(const View& other) const {
    return region.exact == other.region.exact && width == other.width && height == other.height &&
           iterations == other.iterations && automatic == other.automatic;
  }
};

// Pixels of the coarse picture: one in kCoarse x kCoarse, at the top left of
// its block. Its rows are computed a group of kCoarseGroup rows at a time:
// the first row of every group, then the row halfway, then the rest; the
// full picture's rows then in passes that interleave alike: the rest of the
// coarse rows, the rows halfway between them, then the others.
inline constexpr int kCoarse = 4;
inline constexpr int kCoarseGroup = 4 * kCoarse;

// The part of a picture's window that shows earlier pictures, moved and
// scaled to where its view puts them: pixels [left, right) x [top, bottom).
// Where they were enlarged they are coarser than the new picture's coarse
// rows, which the frames then stretch over them.
struct Backdrop {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool enlarged = false;
  bool operator==(const Backdrop&) const = default;
};

// A finished picture's counts, compressed in pieces: history keeps pictures
// so, and pieces need no second copy to be joined.
struct PackedCounts {
  std::vector<std::vector<uint8_t>> pieces;
  std::size_t Bytes() const;
};

// What history keeps of a finished picture: enough to show it again.
struct StoredPicture {
  View view;
  bool smooth = false;
  bool pc = false;
  std::optional<ExactFacts> exact;
  double seconds = 0;
  std::shared_ptr<const PackedCounts> packed;
  double density = 0;  // the one chosen for it, or 0
  // What it keeps of each pixel's shape: distances for de, and directions too
  // for slope.
  ShadeKind shapes = ShadeKind::None;
};

// The counts of a view's picture as they are made: those `render` makes of
// the same region, size, iterations and arithmetic. Rows are published a
// level at a time (coarse, then full), so that another thread may show what
// is done while the picture grows. The counts take their memory when first
// computed, on the thread that computes them; the pc arithmetic's take a
// byte each. A shaded picture keeps each pixel's distance estimate beside
// its count (and its direction, for slope), one of counts alone nothing more.
class Picture {
 public:
  // kEdgeDone: the row's coarse pixels that the backdrop does not show are
  // done, the others not yet.
  enum Level : uint8_t { kNone = 0, kEdgeDone = 1, kCoarseDone = 2, kFull = 3 };

  // A picture of `view` in the arithmetic render would choose for it with
  // (`smooth`) colours or without, keeping the `shapes` a shade needs.
  Picture(const View& view, bool smooth, ShadeKind shapes = ShadeKind::None);
  // A picture history kept: computing it unpacks it.
  explicit Picture(const StoredPicture& stored);

  // Before it is computed: the part of its window that shows earlier
  // pictures. The coarse pixels elsewhere are computed first, so that what
  // the window shows nothing of fills first.
  void ShowOver(const Backdrop& backdrop) { backdrop_ = backdrop; }
  const Backdrop& ShownOver() const { return backdrop_; }
  // Before it is computed: the row the pointer is at. Each pass computes
  // the rows nearest it first.
  void FocusOn(int row) { focus_ = std::clamp(row, 0, std::max(height_ - 1, 0)); }
  // Before it is computed: the exact arithmetic chooses the smooth colours'
  // density from the picture's counts, as render chooses it where none is
  // given.
  void ChooseDensity() { choose_density_ = true; }
  // The density chosen, once it is.
  std::optional<double> Density() const {
    const double density = density_.load(std::memory_order_acquire);
    if (density == 0) return std::nullopt;
    return density;
  }
  // Whether the backdrop shows the whole of the blocks of coarse column i,
  // of coarse row j, and the block of coarse pixel (i, j).
  bool ColumnBehind(int i) const {
    return i >= backdrop_.left && std::min(i + kCoarse, width_) <= backdrop_.right;
  }
  bool RowBehind(int j) const {
    return j >= backdrop_.top && std::min(j + kCoarse, height_) <= backdrop_.bottom;
  }
  bool Behind(int i, int j) const { return ColumnBehind(i) && RowBehind(j); }
  // The view, with the iterations the automatic choice settled on once the
  // picture is finished.
  View ViewNow() const;
  uint32_t Iterations() const { return iterations_.load(std::memory_order_acquire); }
  // Whether the iterations are settled: the view's own, or the automatic
  // choice made.
  bool IterationsSettled() const {
    return !view_.automatic || pc_ || chosen_.load(std::memory_order_acquire);
  }
  bool Pc() const { return pc_; }
  const std::optional<ExactFacts>& Exact() const { return exact_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  Level RowLevel(int j) const {
    return static_cast<Level>(levels_[j].load(std::memory_order_acquire));
  }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Finished with a check that still differs from the plain loop after its
  // retries: a picture known to be wrong, so none of its pixels is counted,
  // shown or saved.
  bool Refused() const { return Finished() && Disagrees(); }
  // Seconds the picture took, once finished.
  double Seconds() const { return seconds_; }
  deep::PixelCount At(int i, int j) const { return Get(static_cast<std::size_t>(j) * width_ + i); }
  // What the picture keeps of its pixels' shapes, and pixel (i, j) with its
  // shape (0 where it keeps none).
  ShadeKind Shapes() const { return shapes_; }
  deep::ShapedCount ShapedAt(int i, int j) const;
  // Row j in `colors`.
  void ColorRow(int j, const RowColors& colors, std::vector<uint8_t>& line) const;
  // What history keeps of it, once finished.
  StoredPicture Stored() const;

  // Computes what is not done yet: for the exact arithmetic the checked
  // reference, then (unless it is refused) the coarse pixels, then the
  // rest, on `threads` threads, and packs the counts for history; a stored
  // picture is unpacked.
  // `published` hears each finished row (from any thread). The pc
  // arithmetic takes the pixels of `before` whose points are the same
  // doubles, the exact arithmetic its kept orbit where that serves. Throws deep::Stopped when
  // `stop` is set; the picture then holds what was done and may be computed again.
  void Compute(const Picture* before, int threads, const deep::StopFlag* stop,
               const std::function<void()>& published);
  // The reference orbit an exact picture was counted about, kept once it
  // is finished for the next view to count about where that is exact
  // (deep::DeepPicture::Keeping); none for the pc arithmetic, a picture
  // refused or one made again from history.
  const deep::DeepPicture* KeptOrbit() const { return Finished() ? orbit_.get() : nullptr; }

 private:
  // An exact `before`'s kept orbit is tried first for the reference.
  void ComputeExact(const Picture* before, int threads, const deep::StopFlag* stop,
                    const std::function<void()>& published);
  void ComputePc(const Picture* before, int threads, const deep::StopFlag* stop,
                 const std::function<void()>& published);
  // Counts the pixels of the coarse picture, then the rest, through `count`
  // (i, j), skipping those `skip` says.
  void CoarsePass(int threads, const deep::StopFlag* stop, const std::function<void()>& published,
                  const std::function<deep::PixelCount(int, int)>& count,
                  const std::function<bool(int, int)>& skip);
  void FullPass(int threads, const deep::StopFlag* stop, const std::function<void()>& published,
                const std::function<deep::PixelCount(int, int)>& count,
                const std::function<bool(int, int)>& skip);
  deep::PixelCount Get(std::size_t k) const {
    if (pc_) return {pc_counts_[k], 0};
    return counts_[k];
  }
  void SetShape(std::size_t k, const deep::ShapedCount& shaped) {
    distances_[k] = shaped.distance;
    if (directions_) directions_[k] = shaped.direction;
  }
  void Set(std::size_t k, const deep::PixelCount& count) {
    if (pc_) {
      pc_counts_[k] = static_cast<uint8_t>(count.count);
    } else {
      counts_[k] = count;
    }
  }
  bool Disagrees() const { return exact_ && !exact_->verification.Agrees(); }
  void Allocate();
  bool AllFull() const;
  std::shared_ptr<const PackedCounts> Pack(const deep::StopFlag* stop) const;
  void Unpack(const deep::StopFlag* stop, const std::function<void()>& published);
  void Restart(uint32_t iterations);

  View view_;
  bool smooth_;
  bool pc_;
  int width_;
  int height_;
  Backdrop backdrop_;
  int focus_;
  std::atomic<uint32_t> iterations_;
  // Zeroed memory of the system's, touched only as rows are written: a
  // vector would write a 3840 x 2160 picture's 66 MB before the first
  // pixel, and a stop would wait for that.
  struct Free {
    void operator()(void* memory) const { std::free(memory); }
  };
  std::unique_ptr<deep::PixelCount[], Free> counts_;
  std::unique_ptr<uint8_t[], Free> pc_counts_;
  ShadeKind shapes_;
  std::unique_ptr<float[], Free> distances_;
  std::unique_ptr<float[], Free> directions_;
  std::unique_ptr<std::atomic<uint8_t>[]> levels_;
  std::optional<deep::CheckedPicture> checked_;
  std::unique_ptr<const deep::DeepPicture> orbit_;
  std::optional<ExactFacts> exact_;
  std::shared_ptr<const PackedCounts> packed_;
  std::atomic<bool> finished_{false};
  // The automatic limit is chosen, or the view's own is kept.
  std::atomic<bool> chosen_{false};
  bool choose_density_ = false;
  std::atomic<double> density_{0};
  double seconds_ = 0;
  double spent_ = 0;  // seconds of the computations stopped before
};

// The iterations of an automatic view at its depth until its limit is chosen
// (deep::ChooseIterations, as render chooses it): the program's 255, for
// the pc arithmetic, near the full view, more the deeper.
uint32_t DepthIterations(const deep::ExactRegion& region);

}  // namespace cardioid::explore
