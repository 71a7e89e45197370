/*
 * Makes a picture's counts row by row, so that another thread can show finished rows while the
 * rest are computed. Compute takes the memory, then either inflates a stored picture or counts the
 * pixels in the pc or the exact arithmetic, and at the end packs the counts for history. The
 * coarse pass has to run before the full pass, which leaves the coarse pixels alone. The rows'
 * levels are what the threads share: a level is raised only after the pixels it stands for are
 * written. A stop leaves Compute as an exception, and the next call skips the rows already
 * counted.
 */
#include "explore/picture.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "deep/iteration_choice.h"
#include "deep/mp_real.h"
#include "deep/workers.h"
#include "fractal/escape.h"
#include "rendering/band_render.h"

namespace cardioid::explore {

namespace {

// Seconds on the steady clock, so a change of the system's time cannot distort a duration; only
// differences of two calls mean anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsCoarse(int i, int j) {
  return i % kCoarse == 0 && j % kCoarse == 0;
}

// Rows of the passes below, each pass's rows the nearest to `focus` first.
std::vector<int> InPasses(std::vector<std::vector<int>> passes, int focus) {
  std::vector<int> rows;
  for (std::vector<int>& pass : passes) {
    // The sort is stable, so of two rows equally far from `focus` the upper one comes first. Each
    // pass is sorted by itself, so nearness never moves a row into an earlier pass.
    std::stable_sort(pass.begin(), pass.end(),
                     [focus](int a, int b) { return std::abs(a - focus) < std::abs(b - focus); });
    rows.insert(rows.end(), pass.begin(), pass.end());
  }
  return rows;
}

// Rows j = first + k * step.
std::vector<int> Every(int first, int step, int height) {
  std::vector<int> rows;
  for (int j = first; j < height; j += step) rows.push_back(j);
  return rows;
}

// The coarse rows in the order they are computed: the first of every group
// of rows, then the one halfway, then the rest, so that a picture stopped
// early has rows across the whole window (the frames stretch each over the
// rows still missing below it).
std::vector<int> CoarseRows(int height, int focus) {
  // The three lists together hold each multiple of kCoarse below `height` once. For a height of 40
  // they are 0, 16, 32, then 8, 24, then 4, 12, 20, 28, 36, before each is sorted by distance from
  // the focus.
  return InPasses({Every(0, kCoarseGroup, height), Every(kCoarseGroup / 2, kCoarseGroup, height),
                   Every(kCoarseGroup / 4, kCoarseGroup / 2, height)},
                  focus);
}

// The full picture's rows: the coarse rows made whole, then the rows
// halfway between them, then the rest, so that the picture sharpens
// evenly across the window.
std::vector<int> FullRows(int height, int focus) {
  // Each row appears in exactly one pass, so no two tasks write the same row. For a height of 8:
  // 0, 4, then 2, 6, then 1, 3, 5, 7.
  return InPasses(
      {Every(0, kCoarse, height), Every(kCoarse / 2, kCoarse, height), Every(1, 2, height)}, focus);
}

}  // namespace

uint32_t DepthIterations(const deep::ExactRegion& region) {
  deep::MpReal height(64);
  deep::SetDecimal(height.get(), region.height);
  mpfr_div_d(height.get(), height.get(), 2.5, MPFR_RNDN);
  // MPFR's exponent e puts the value in [2^(e-1), 2^e), so this counts whole halvings of a height
  // of 2.5 and needs no conversion to double, which a very deep height would underflow.
  const double doublings = -static_cast<double>(mpfr_get_exp(height.get()));
  if (doublings <= 2) return 255;
  // A height of 2.5 / 1024 gives 2^-10, exponent -9 and so 9 doublings: 255 + 90 * 7 = 885. The
  // minimum is taken in double, before the cast, so a huge depth cannot overflow the integer.
  return static_cast<uint32_t>(std::min<double>(255 + 90 * (doublings - 2), deep::kMaxIterations));
}

Picture::Picture(const View& view, bool smooth, ShadeKind shapes)
    : view_(view),
      smooth_(smooth),
      pc_(PcArithmeticApplies(view.region.values, {view.width, view.height}, view.iterations,
                              smooth)),
      width_(view.width),
      height_(view.height),
      focus_(view.height / 2),
      iterations_(view.iterations),
      shapes_(shapes),
      levels_(new std::atomic<uint8_t>[view.height]) {
  for (int j = 0; j < height_; ++j) levels_[j] = kNone;
}

// The stored arithmetic replaces the one the delegated constructor chose, because it decides which
// array the unpacked counts go into. The stored view already carries the settled iterations, so
// `chosen_` is set to keep them from being chosen again.
Picture::Picture(const StoredPicture& stored) : Picture(stored.view, stored.smooth, stored.shapes) {
  pc_ = stored.pc;
  exact_ = stored.exact;
  seconds_ = stored.seconds;
  packed_ = stored.packed;
  chosen_ = true;
  density_ = stored.density;
}

StoredPicture Picture::Stored() const {
  return {ViewNow(), smooth_, pc_, exact_, seconds_, packed_, density_.load(), shapes_};
}

// Each array is taken only if it is missing, so a computation resumed after a stop keeps the
// pixels it already has. `shapes_` decides the rest: distances for any shade, directions for slope
// alone, so directions never exist without distances.
void Picture::Allocate() {
  const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
  const auto zeroed = [pixels](std::size_t bytes) {
    void* memory = std::calloc(pixels, bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  };
  if (pc_ && !pc_counts_) {
    pc_counts_.reset(static_cast<uint8_t*>(zeroed(1)));
  } else if (!pc_ && !counts_) {
    counts_.reset(static_cast<deep::PixelCount*>(zeroed(sizeof(deep::PixelCount))));
  }
  if (shapes_ != ShadeKind::None && !distances_) {
    distances_.reset(static_cast<float*>(zeroed(sizeof(float))));
  }
  if (shapes_ == ShadeKind::Slope && !directions_) {
    directions_.reset(static_cast<float*>(zeroed(sizeof(float))));
  }
}

// Tells Compute that only the packing is left, as after a stop that came during Pack.
bool Picture::AllFull() const {
  for (int j = 0; j < height_; ++j) {
    if (RowLevel(j) != kFull) return false;
  }
  return true;
}

deep::ShapedCount Picture::ShapedAt(int i, int j) const {
  const std::size_t k = static_cast<std::size_t>(j) * width_ + i;
  deep::ShapedCount shaped;
  static_cast<deep::PixelCount&>(shaped) = Get(k);
  if (distances_) shaped.distance = distances_[k];
  if (directions_) shaped.direction = directions_[k];
  return shaped;
}

// The row is gathered in the type that selects the overload of Color: with shapes for a shaded
// picture, counts alone otherwise.
void Picture::ColorRow(int j, const RowColors& colors, std::vector<uint8_t>& line) const {
  if (shapes_ != ShadeKind::None) {
    std::vector<deep::ShapedCount> row(width_);
    for (int i = 0; i < width_; ++i) row[i] = ShapedAt(i, j);
    return colors.Color(row, line);
  }
  std::vector<deep::PixelCount> row(width_);
  for (int i = 0; i < width_; ++i) row[i] = At(i, j);
  colors.Color(row, line);
}

View Picture::ViewNow() const {
  View view = view_;
  view.iterations = Iterations();
  return view;
}

// `packed_` is set only for a stored picture or once Pack has returned, so after a stop in Pack
// the next call finds it empty, sees every row full and goes straight to packing. A stop while
// unpacking leaves `packed_` in place, and the next call unpacks from the beginning.
void Picture::Compute(const Picture* before, int threads, const deep::StopFlag* stop,
                      const std::function<void()>& published) {
  if (Finished()) return;
  Allocate();
  if (packed_) {
    Unpack(stop, published);
  } else {
    if (!AllFull()) {
      const double start = Now();
      try {
        if (pc_) {
          ComputePc(before, threads, stop, published);
        } else {
          ComputeExact(before, threads, stop, published);
        }
      } catch (const deep::Stopped&) {
        // The time of a stopped attempt is kept, so that `seconds_` covers all the attempts at
        // counting. Packing is not timed.
        spent_ += Now() - start;
        throw;
      }
      spent_ += Now() - start;
    }
    seconds_ = spent_;
    // A refused picture has no counts worth keeping, so it finishes without a packed form.
    if (!Disagrees()) packed_ = Pack(stop);
  }
  // Stored last, with release: a thread that sees Finished() true also sees the seconds, the
  // facts, the orbit and the packed counts written before it.
  finished_.store(true, std::memory_order_release);
  published();
}

// Drops what depends on the old iterations: rows, reference, facts and density. The levels go
// first, so that rows counted at the old limit are no longer offered once the new one is stored.
void Picture::Restart(uint32_t iterations) {
  for (int j = 0; j < height_; ++j) levels_[j].store(kNone, std::memory_order_release);
  iterations_.store(iterations, std::memory_order_release);
  view_.iterations = iterations;
  checked_.reset();
  exact_.reset();
  density_.store(0, std::memory_order_release);
}

// First the coarse pixels that the backdrop does not show, then those it
// does, the rows of each in the order of CoarseRows.
void Picture::CoarsePass(int threads, const deep::StopFlag* stop,
                         const std::function<void()>& published,
                         const std::function<deep::PixelCount(int, int)>& count,
                         const std::function<bool(int, int)>& skip) {
  const std::vector<int> rows = CoarseRows(height_, focus_);
  for (const bool behind : {false, true}) {
    deep::RunTasks(
        static_cast<int>(rows.size()), threads,
        [&](int k) {
          const int j = rows[k];
          // On a resumed run a row is skipped in the first round once its edges are done, and in
          // the second only when all its coarse pixels are. Rows the backdrop does not touch are
          // completed in the first round.
          if (RowLevel(j) >= (behind ? kCoarseDone : kEdgeDone)) return;
          const std::size_t row = static_cast<std::size_t>(j) * width_;
          bool whole = true;  // no block of the row left for the second round
          for (int i = 0; i < width_; i += kCoarse) {
            if (Behind(i, j) != behind) {
              // Only the first round can leave blocks for later. With a width of 16 and a backdrop
              // over columns 4 to 12 of the row, it counts pixels 0 and 12 and ends at kEdgeDone;
              // the second counts 4 and 8 and ends at kCoarseDone.
              whole = whole && behind;
              continue;
            }
            if (skip(i, j)) continue;
            deep::CheckStop(stop);
            Set(row + i, count(i, j));
          }
          // The release pairs with the acquire in RowLevel, so a reader that sees this level sees
          // the row's pixels too. A stop within the row skips this store, and the row is counted
          // again next time.
          levels_[j].store(whole ? kCoarseDone : kEdgeDone, std::memory_order_release);
          published();
        },
        [](int) {});
  }
}

void Picture::FullPass(int threads, const deep::StopFlag* stop,
                       const std::function<void()>& published,
                       const std::function<deep::PixelCount(int, int)>& count,
                       const std::function<bool(int, int)>& skip) {
  const std::vector<int> rows = FullRows(height_, focus_);
  deep::RunTasks(
      static_cast<int>(rows.size()), threads,
      [&](int k) {
        const int j = rows[k];
        if (RowLevel(j) >= kFull) return;
        const std::size_t row = static_cast<std::size_t>(j) * width_;
        for (int i = 0; i < width_; ++i) {
          // Coarse pixels were set by CoarsePass and may be being read by now, since their row was
          // published at kCoarseDone; writing them again would disturb that reader.
          if (IsCoarse(i, j) || skip(i, j)) continue;
          deep::CheckStop(stop);
          Set(row + i, count(i, j));
        }
        levels_[j].store(kFull, std::memory_order_release);
        published();
      },
      [](int) {});
}

void Picture::ComputeExact(const Picture* before, int threads, const deep::StopFlag* stop,
                           const std::function<void()>& published) {
  if (view_.automatic && !chosen_) {
    const deep::IterationChoice choice = deep::ChooseIterations(
        view_.region.exact, width_, height_, deep::kAutomaticMost, threads, [](uint32_t) {}, stop);
    // The iterations are replaced before `chosen_` is set, so that whoever sees
    // IterationsSettled() through it reads the chosen limit and not the provisional one.
    Restart(choice.iterations);
    chosen_.store(true, std::memory_order_release);
  }
  // The reference outlives a stop in `checked_`, so a resumed computation goes on to the passes
  // without building it again.
  if (!checked_) {
    const deep::DeepProgress progress{[](uint64_t) {}, [](int, int) {}, stop};
    // The last view's orbit where it serves this one, else one of its own:
    // the counts are render's either way, and the saves say which it was.
    std::optional<deep::DeepPicture> kept;
    if (const deep::DeepPicture* orbit = before != nullptr ? before->KeptOrbit() : nullptr) {
      kept = deep::DeepPicture::Keeping(view_.Deep(), *orbit, stop);
    }
    checked_.emplace(
        deep::MakeCheckedPicture(view_.Deep(), std::nullopt, threads, std::move(kept), progress));
    exact_ = FactsOf(*checked_);
    // Returning here leaves every row at kNone. Compute then finishes the picture unpacked, and
    // Refused() tells it apart.
    if (Disagrees()) {
      checked_.reset();
      return;
    }
  }
  // Chosen before the passes, so the density is known when the first row is published. It is also
  // kept over a stop, since 0 stands for none chosen.
  if (choose_density_ && !Density()) {
    density_.store(ChosenDensity(NeighbourCounts(checked_->picture, threads, stop)),
                   std::memory_order_release);
  }
  const deep::DeepPicture& deep_picture = checked_->picture;
  const auto count = [&](int i, int j) { return deep_picture.Count(i, j, stop); };
  // The shape is kept as the count is made; the passes set the count.
  const auto shaped = [&](int i, int j) -> deep::PixelCount {
    // Runs only when `shapes_` is not None, for which Allocate has made the distances that
    // SetShape writes. The shape is stored before the pass raises the row's level, so it is
    // published together with the count.
    const deep::ShapedCount pixel = deep_picture.Shaped(i, j, stop);
    SetShape(static_cast<std::size_t>(j) * width_ + i, pixel);
    return pixel;
  };
  const auto none = [](int, int) { return false; };
  if (shapes_ != ShadeKind::None) {
    CoarsePass(threads, stop, published, shaped, none);
    FullPass(threads, stop, published, shaped, none);
  } else {
    CoarsePass(threads, stop, published, count, none);
    FullPass(threads, stop, published, count, none);
  }
  // Kept for the next view; the checked picture's other parts are not needed.
  orbit_ = std::make_unique<const deep::DeepPicture>(std::move(checked_->picture));
  // The counting lambdas refer into `checked_->picture`, so it may be moved out and dropped only
  // after both passes are over.
  checked_.reset();
}

void Picture::ComputePc(const Picture* before, int threads, const deep::StopFlag* stop,
                        const std::function<void()>& published) {
  const RenderPlane plane = PlaneOf(view_.region.values, width_, height_);
  const auto x = [&plane](int i) { return plane.left + i * plane.step; };
  const auto y = [&plane](int j) { return plane.top - j * plane.step; };
  // The columns and rows of `before` at the same doubles: its pixels there
  // are this picture's.
  std::vector<int> old_column(width_, -1), old_row(height_, -1);
  // Old counts can stand in for new ones only from a finished pc picture with the same limit;
  // otherwise every column and row stays at -1 and all pixels are counted.
  if (before != nullptr && before->Pc() && before->Finished() &&
      before->Iterations() == Iterations()) {
    const RenderPlane old = PlaneOf(before->view_.region.values, before->width_, before->height_);
    const auto match = [](int count, int old_count, auto now, auto then, std::vector<int>& out,
                          bool descending) {
      // Both sequences run the same way, so one walk through the old positions serves all the new
      // ones. `k` is not advanced on a match, so neighbours that round to the same double can
      // share an old index.
      int k = 0;
      for (int i = 0; i < count; ++i) {
        const double v = now(i);
        while (k < old_count && (descending ? then(k) > v : then(k) < v)) ++k;
        // Only equal doubles match, as a merely close point could escape at another count. After a
        // move of three columns to the right, column 0 takes old column 3 if their doubles agree,
        // and the last three columns stay at -1.
        if (k < old_count && then(k) == v) out[i] = k;
      }
    };
    match(
        width_, before->width_, x, [&old](int i) { return old.left + i * old.step; }, old_column,
        false);
    match(
        height_, before->height_, y, [&old](int j) { return old.top - j * old.step; }, old_row,
        true);
    // Copying raises no level: a row is published only when a pass reaches it, with its missing
    // pixels counted.
    for (int j = 0; j < height_; ++j) {
      deep::CheckStop(stop);
      if (old_row[j] < 0) continue;
      for (int i = 0; i < width_; ++i) {
        if (old_column[i] >= 0)
          Set(static_cast<std::size_t>(j) * width_ + i, before->At(old_column[i], old_row[j]));
      }
    }
  }
  // Has to hold for exactly the pixels copied above, since the passes leave those it names
  // unwritten.
  const auto reused = [&](int i, int j) { return old_column[i] >= 0 && old_row[j] >= 0; };
  const auto count = [&](int i, int j) {
    const auto n = static_cast<uint32_t>(EscapeCount(x(i), y(j)));
    return deep::PixelCount{n, 0};
  };
  CoarsePass(threads, stop, published, count, reused);
  FullPass(threads, stop, published, count, reused);
}

namespace {

// Counts and their fractions as byte planes of their differences from the
// pixel before, block by block: neighbours differ little, so that zlib packs
// them well, and a block at a time keeps the packing's own memory small.
constexpr std::size_t kBlock = std::size_t{1} << 16;

// The differences carried from one block to the next.
struct Last {
  uint32_t count = 0;
  uint32_t fraction = 0;
};

// Plane `byte` holds that byte of every pixel's difference, lowest first: four planes for counts,
// then four for fractions. A count of 300 after 298 gives 2, so three of its four bytes are 0. A
// falling count wraps, 298 after 300 giving 0xFFFFFFFE, and FromPlanes' unsigned addition wraps
// back. Fractions are compared as bits, which loses nothing.
void ToPlanes(std::span<const deep::PixelCount> counts, Last& last, std::vector<uint8_t>& planes) {
  const std::size_t n = counts.size();
  planes.resize(n * 8);
  for (std::size_t k = 0; k < n; ++k) {
    uint32_t fraction = 0;
    std::memcpy(&fraction, &counts[k].fraction, 4);
    const uint32_t a = counts[k].count - last.count;
    const uint32_t b = fraction ^ last.fraction;
    last = {counts[k].count, fraction};
    for (int byte = 0; byte < 4; ++byte) {
      planes[byte * n + k] = static_cast<uint8_t>(a >> (8 * byte));
      planes[(4 + byte) * n + k] = static_cast<uint8_t>(b >> (8 * byte));
    }
  }
}

// Undoes ToPlanes, with `last` carried in the same way from block to block, so blocks must be read
// in order from the first. The size comes from `counts`, as `planes` may go on with distances and
// directions.
void FromPlanes(const std::vector<uint8_t>& planes, Last& last,
                std::span<deep::PixelCount> counts) {
  const std::size_t n = counts.size();
  for (std::size_t k = 0; k < n; ++k) {
    uint32_t a = 0, b = 0;
    for (int byte = 0; byte < 4; ++byte) {
      a |= uint32_t{planes[byte * n + k]} << (8 * byte);
      b |= uint32_t{planes[(4 + byte) * n + k]} << (8 * byte);
    }
    last.count += a;
    last.fraction ^= b;
    counts[k].count = last.count;
    std::memcpy(&counts[k].fraction, &last.fraction, 4);
  }
}

// A shaded picture's distances (or directions) after the counts' planes:
// four byte planes of each float's bits, told from the pixel before by
// their difference (xor), as the fractions are.
void AppendPlanes(const float* values, std::size_t n, uint32_t& last,
                  std::vector<uint8_t>& planes) {
  // Appends at the present end, so ToPlanes, which sizes the vector to 8 bytes a pixel, must have
  // run first. Distances then start at n * 8 and directions at n * 12, where Unpack looks for
  // them.
  const std::size_t at = planes.size();
  planes.resize(at + n * 4);
  for (std::size_t k = 0; k < n; ++k) {
    uint32_t bits = 0;
    std::memcpy(&bits, &values[k], 4);
    const uint32_t b = bits ^ last;
    last = bits;
    for (int byte = 0; byte < 4; ++byte)
      planes[at + byte * n + k] = static_cast<uint8_t>(b >> (8 * byte));
  }
}

void FromAppendedPlanes(const uint8_t* planes, std::size_t n, uint32_t& last, float* values) {
  for (std::size_t k = 0; k < n; ++k) {
    uint32_t b = 0;
    for (int byte = 0; byte < 4; ++byte) b |= uint32_t{planes[byte * n + k]} << (8 * byte);
    last ^= b;
    std::memcpy(&values[k], &last, 4);
  }
}

}  // namespace

std::size_t PackedCounts::Bytes() const {
  std::size_t bytes = 0;
  for (const std::vector<uint8_t>& piece : pieces) bytes += piece.size();
  return bytes;
}

// Makes one zlib stream of all the blocks, at the fastest level, cut into pieces of at most 64 KB
// wherever the output buffer ends rather than at block ends.
std::shared_ptr<const PackedCounts> Picture::Pack(const deep::StopFlag* stop) const {
  z_stream z{};
  deflateInit(&z, 1);
  auto packed = std::make_shared<PackedCounts>();
  std::vector<deep::PixelCount> block;
  std::vector<uint8_t> planes;
  uint8_t out[1 << 16];
  Last last;
  uint32_t last_distance = 0, last_direction = 0;
  const std::size_t all = static_cast<std::size_t>(width_) * height_;
  std::size_t first = 0;
  try {
    do {
      deep::CheckStop(stop);
      const std::size_t n = std::min(kBlock, all - first);
      block.resize(n);
      // Get gives a pc picture's byte counts a fraction of 0, so both arithmetics share one layout
      // and the pc fraction planes are all zeros, which pack to almost nothing.
      for (std::size_t k = 0; k < n; ++k) block[k] = Get(first + k);
      ToPlanes(block, last, planes);
      if (distances_) AppendPlanes(&distances_[first], n, last_distance, planes);
      if (directions_) AppendPlanes(&directions_[first], n, last_direction, planes);
      first += n;
      // Only the last block ends the stream. A picture of 100000 pixels goes in as 65536 without a
      // flush, then 34464 with Z_FINISH.
      const int flush = first == all ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = planes.data();
      z.avail_in = static_cast<uInt>(planes.size());
      // A full output buffer means deflate may have more to give, so it is called until it leaves
      // room; by then it has taken all the input, and `planes` can be reused. A call that gives
      // nothing yet adds an empty piece, which Unpack steps over.
      do {
        z.next_out = out;
        z.avail_out = sizeof out;
        deflate(&z, flush);
        packed->pieces.emplace_back(out, out + (sizeof out - z.avail_out));
      } while (z.avail_out == 0);
    } while (first < all);
  } catch (const deep::Stopped&) {
    // zlib's state is not freed by a destructor, so a stop has to end the stream before it goes on
    // to the caller.
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
  return packed;
}

void Picture::Unpack(const deep::StopFlag* stop, const std::function<void()>& published) {
  z_stream z{};
  inflateInit(&z);
  Last last;
  uint32_t last_distance = 0, last_direction = 0;
  std::vector<uint8_t> planes;
  std::vector<deep::PixelCount> block;
  std::size_t piece = 0;
  const std::size_t all = static_cast<std::size_t>(width_) * height_;
  // Bytes a pixel in the stream: 8, 12 with distances, 16 with directions too. It must match what
  // Pack wrote, and relies on Allocate having made the arrays from the stored shapes.
  const std::size_t bytes = 8 + (distances_ ? 4 : 0) + (directions_ ? 4 : 0);
  // The first row not yet shown, carried over the blocks because they do not end at row ends. At a
  // width of 1000 the first block of 65536 pixels completes rows 0 to 64, and row 65 waits for the
  // second.
  int row = 0;
  try {
    for (std::size_t first = 0; first < all; first += kBlock) {
      const std::size_t n = std::min(kBlock, all - first);
      // Cleared for each block, so any byte the stream does not supply reads as no difference from
      // the pixel before.
      planes.assign(n * bytes, 0);
      z.next_out = planes.data();
      z.avail_out = static_cast<uInt>(planes.size());
      // A piece may hold the ends of several blocks, and zlib what it has
      // not given out yet: inflated until the block is full, whether or not
      // pieces are left.
      while (z.avail_out > 0) {
        if (z.avail_in == 0 && piece < packed_->pieces.size()) {
          z.next_in = const_cast<uint8_t*>(packed_->pieces[piece].data());
          z.avail_in = static_cast<uInt>(packed_->pieces[piece].size());
          ++piece;
        }
        const int status = inflate(&z, Z_SYNC_FLUSH);
        const bool starved =
            status == Z_BUF_ERROR && z.avail_in == 0 && piece == packed_->pieces.size();
        // Z_BUF_ERROR alone only says that this call could make no progress, as after an empty
        // piece; it ends the loop only when no input is left at all.
        if (status == Z_STREAM_END || starved || (status != Z_OK && status != Z_BUF_ERROR)) break;
      }
      block.resize(n);
      FromPlanes(planes, last, block);
      for (std::size_t k = 0; k < n; ++k) Set(first + k, block[k]);
      if (distances_) FromAppendedPlanes(&planes[n * 8], n, last_distance, &distances_[first]);
      if (directions_) FromAppendedPlanes(&planes[n * 12], n, last_direction, &directions_[first]);
      // The rows this block completes are shown.
      for (; row < height_ && static_cast<std::size_t>(row + 1) * width_ <= first + n; ++row) {
        levels_[row].store(kFull, std::memory_order_release);
        published();
      }
      // Checked after the block's rows are published, so each started block is shown before a stop
      // takes effect.
      deep::CheckStop(stop);
    }
  } catch (const deep::Stopped&) {
    inflateEnd(&z);
    throw;
  }
  inflateEnd(&z);
}

}  // namespace cardioid::explore
