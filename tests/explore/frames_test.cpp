// The window's frames: a new view's frame is the old one moved and scaled in
// place, pixel for pixel as a resampling into a second buffer would make it,
// whatever the move, what no picture covers grey and the new picture's
// first pixels there; what was drawn over the frame is not carried along.
// A growing picture sends only its new rows, each coarse row stretched over
// the rows still missing below it; a cycle step costs a lookup of colours,
// not a colouring of the picture; a picture of another size is scaled.
#include "explore/frames.h"

#include <gtest/gtest.h>

#include <cmath>

#include "deep/view_geometry.h"

namespace cardioid::explore {

void PrintTo(const RowSpan& span, std::ostream* out) {
  *out << "[" << span.first << ", " << span.end << ")";
}
void PrintTo(const Backdrop& b, std::ostream* out) {
  *out << "[" << b.left << ", " << b.right << ") x [" << b.top << ", " << b.bottom << ")";
}

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 60;

View ViewOf(const deep::ExactRegion& region) {
  View view;
  view.region = *RegionOfText(region.Text()).first;
  view.width = kWidth;
  view.height = kHeight;
  view.automatic = false;
  return view;
}

uint32_t At(const std::vector<uint32_t>& pixels, int i, int j, int width = kWidth) {
  return pixels[static_cast<std::size_t>(j) * width + i];
}

// A frame of its own pixels.
struct Buffer {
  explicit Buffer(int width = kWidth, int height = kHeight)
      : pixels(static_cast<std::size_t>(width) * height),
        frame{reinterpret_cast<uint8_t*>(pixels.data()), width * 4, width, height, {}} {}
  std::vector<uint32_t> pixels;
  FrameBuffer frame;
};

// Computes `picture` on one thread, in order, until `rows` more rows are
// published.
void ComputeRows(Picture& picture, int rows) {
  deep::StopFlag stop{false};
  int published = 0;
  try {
    picture.Compute(nullptr, 1, &stop, [&] {
      if (++published == rows) stop = true;
    });
  } catch (const deep::Stopped&) {
  }
}

Coloring Smooth() {
  Coloring coloring;
  coloring.smooth = true;
  coloring.map = *ParseMap("normal");
  return coloring;
}

// The frame of a finished picture of `view`, each pixel coloured from its
// count.
std::vector<uint32_t> Finished(const View& view, const Coloring& coloring) {
  Picture picture(view, coloring.smooth);
  picture.Compute(nullptr, 2, nullptr, [] {});
  Buffer buffer(view.width, view.height);
  Frames frames;
  frames.Compose(buffer.frame, picture, coloring, 2, false);
  return buffer.pixels;
}

TEST(ExploreFrames, ANewViewsFrameIsTheOldMovedAndScaledInPlace) {
  const View start = ViewOf(deep::ParseExactRegion("-0.75,0.1,0.5"));
  const deep::DeepView d = start.Deep();
  const struct {
    const char* move;
    deep::ExactRegion to;
  } moves[] = {
      {"pan right and up", deep::Panned(d, 7, -5)},
      {"pan left and down", deep::Panned(d, -30, 12)},
      {"in about the centre", deep::Zoomed(d, {48, 30}, 1)},
      {"in about a corner", deep::Zoomed(d, {3, 57}, 3)},
      {"out about a point", deep::Zoomed(d, {70, 12}, -1)},
      {"far out", deep::Zoomed(d, {20, 20}, -6)},
      {"a rectangle", deep::Framed(d, {10, 5}, {50, 40})},
      {"elsewhere, larger", deep::ParseExactRegion("-0.70,0.05,0.1")},
      {"elsewhere, smaller", deep::ParseExactRegion("-0.80,0.2,2")},
  };
  const Coloring coloring;
  for (const auto& [move, to] : moves) {
    std::vector<uint32_t> pixels(std::size_t{kWidth} * kHeight);
    const FrameBuffer frame{
        reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4, kWidth, kHeight, {}};
    Frames frames;
    const Picture nothing(start, false);  // no pixel done: the frame is the backdrop
    frames.Compose(frame, nothing, coloring, 2, false);
    // Every pixel different: its index.
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint32_t>(k + 1);
    const std::vector<uint32_t> before = pixels;
    // Drawn over, as the window's text is: not carried along.
    frames.Cover(frame, 0, 50, 40, 10);
    for (int j = 50; j < 60; ++j) {
      for (int i = 0; i < 40; ++i) frame.Put(frame.Row(j), i, 0xFFFFFF);
    }
    const View next = ViewOf(to);
    frames.Follow(frame, start, next);
    const deep::Placement p = deep::PlacementOf(start.Deep(), next.Deep());
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const double u = std::floor((i + 0.5 - p.x) / p.scale);
        const double v = std::floor((j + 0.5 - p.y) / p.scale);
        const bool inside = u >= 0 && u < kWidth && v >= 0 && v < kHeight;
        const uint32_t expected = inside ? At(before, static_cast<int>(u), static_cast<int>(v))
                                         : frame.format.Map(kNeutral);
        ASSERT_EQ(At(pixels, i, j), expected) << move << " at " << i << ", " << j;
      }
    }
  }
}

TEST(ExploreFrames, AGrowingPictureSendsItsNewRowsEachCoarseRowStretchedOverTheRowsBelow) {
  const View view = ViewOf(deep::ParseExactRegion("-0.75,0.1,0.5"));
  const Coloring coloring = Smooth();
  const std::vector<uint32_t> whole = Finished(view, coloring);
  Picture picture(view, true);
  picture.FocusOn(0);  // each pass from the top down
  Buffer buffer;
  Frames frames;
  const auto compose = [&] { return frames.Compose(buffer.frame, picture, coloring, 2, false); };
  compose();
  EXPECT_EQ(frames.Changed(false), (std::vector<RowSpan>{{0, 60}})) << "a new buffer";
  // The first row of each group of 16 rows comes first, then the one
  // halfway; the other rows show the coarse row above them.
  const struct {
    int rows;
    std::vector<RowSpan> sent;
  } steps[] = {{2, {{0, 32}}}, {0, {}}, {2, {{32, 60}}}, {1, {{8, 16}}}};
  int step = 0;
  for (const auto& [rows, sent] : steps) {
    SCOPED_TRACE(step++);
    if (rows > 0) ComputeRows(picture, rows);
    const FrameWork work = compose();
    EXPECT_EQ(frames.Changed(false), sent);
    EXPECT_EQ(work.pixels == 0, sent.empty());
  }
  for (int j = 0; j < kHeight; ++j) {
    const int from = j >= 8 && j < 16 ? 8 : j - j % 16;
    for (int i = 0; i < kWidth; ++i) ASSERT_EQ(At(buffer.pixels, i, j), At(whole, i - i % 4, from));
  }
  picture.Compute(nullptr, 2, nullptr, [] {});
  compose();
  EXPECT_EQ(frames.Changed(false), (std::vector<RowSpan>{{0, 60}}));
  EXPECT_EQ(buffer.pixels, whole);

  // Overlays: their rows are sent when they change, now and where they were.
  frames.Cover(buffer.frame, 0, 50, 40, 10);
  EXPECT_EQ(frames.Changed(true), (std::vector<RowSpan>{{50, 60}}));
  compose();
  frames.Cover(buffer.frame, 0, 50, 40, 10);
  EXPECT_EQ(frames.Changed(false), std::vector<RowSpan>{}) << "the same overlay";
  compose();
  frames.Cover(buffer.frame, 0, 20, 10, 4);
  EXPECT_EQ(frames.Changed(true), (std::vector<RowSpan>{{20, 24}, {50, 60}}));
  frames.Follow(buffer.frame, view, ViewOf(deep::Panned(view.Deep(), 3, 0)));
  EXPECT_EQ(frames.Changed(false), (std::vector<RowSpan>{{0, 60}}));
}

TEST(ExploreFrames, WhatAMoveExposesIsGreyAndTheNextPictureFillsItFirst) {
  const View start = ViewOf(deep::ParseExactRegion("-0.75,0.1,0.5"));
  const Coloring coloring = Smooth();
  const uint32_t grey = FrameFormat{}.Map(kNeutral);
  Buffer buffer;
  Frames frames;
  Picture first(start, true);
  first.Compute(nullptr, 2, nullptr, [] {});
  frames.Compose(buffer.frame, first, coloring, 2, false);
  // A drag by (30, 12), then by (5, 5) before anything was computed: the
  // grey of both moves is what the next picture computes first.
  const View moved = ViewOf(deep::Panned(start.Deep(), 30, 12));
  EXPECT_EQ(frames.Follow(buffer.frame, start, moved), (Backdrop{30, 12, 96, 60}));
  const View next = ViewOf(deep::Panned(moved.Deep(), 5, 5));
  const Backdrop backdrop = frames.Follow(buffer.frame, moved, next);
  EXPECT_EQ(backdrop, (Backdrop{35, 17, 96, 60}));
  const std::vector<uint32_t> start_frame = Finished(start, coloring);
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      ASSERT_EQ(At(buffer.pixels, i, j), i < 35 || j < 17 ? grey : At(start_frame, i - 35, j - 17))
          << i << ", " << j;
    }
  }
  const std::vector<uint32_t> moved_frame = buffer.pixels;
  Picture picture(next, true);
  picture.ShowOver(backdrop);
  ComputeRows(picture, (kHeight + 3) / 4);  // the first round: the coarse rows once
  frames.Compose(buffer.frame, picture, coloring, 2, false);
  const std::vector<uint32_t> whole = Finished(next, coloring);
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      // The blocks the backdrop does not show whole, and the backdrop.
      if (i - i % 4 < 35 || j - j % 4 < 17) {
        ASSERT_EQ(At(buffer.pixels, i, j), At(whole, i - i % 4, j - j % 4)) << i << ", " << j;
      } else {
        ASSERT_EQ(At(buffer.pixels, i, j), At(moved_frame, i, j)) << i << ", " << j;
      }
    }
  }
  // The frame now shows pictures everywhere.
  EXPECT_EQ(frames.Follow(buffer.frame, next, ViewOf(deep::Panned(next.Deep(), -4, 0))),
            (Backdrop{0, 0, 92, 60}));
}

TEST(ExploreFrames, AZoomsCoarseRowsAreStretchedOverTheEnlargedBackdrop) {
  const View start = ViewOf(deep::ParseExactRegion("-0.75,0.1,0.5"));
  const Coloring coloring = Smooth();
  Buffer buffer;
  Frames frames;
  Picture first(start, true);
  first.Compute(nullptr, 2, nullptr, [] {});
  frames.Compose(buffer.frame, first, coloring, 2, false);
  const View next = ViewOf(deep::Zoomed(start.Deep(), {40, 20}, 1));
  const Backdrop backdrop = frames.Follow(buffer.frame, start, next);
  EXPECT_EQ(backdrop, (Backdrop{0, 0, 96, 60, true}));
  const std::vector<uint32_t> moved_frame = buffer.pixels;
  Picture picture(next, true);
  picture.ShowOver(backdrop);
  picture.FocusOn(0);  // each pass from the top down
  // The first round has nothing to do; of the second the first rows of the
  // first two groups.
  ComputeRows(picture, (kHeight + 3) / 4 + 2);
  frames.Compose(buffer.frame, picture, coloring, 2, false);
  const std::vector<uint32_t> whole = Finished(next, coloring);
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      ASSERT_EQ(At(buffer.pixels, i, j),
                j < 32 ? At(whole, i - i % 4, j - j % 16) : At(moved_frame, i, j))
          << i << ", " << j;
    }
  }
}

// Each colouring a cycle step keeps: the pc arithmetic, cutoff colours with
// more iterations, smooth colours.
TEST(ExploreFrames, ACycleStepRecoloursThroughALookupOfColoursNotThePicture) {
  struct Case {
    const char* name;
    bool smooth;
    uint32_t iterations;
  };
  for (const auto& [name, smooth, iterations] :
       {Case{"pc", false, 255}, Case{"cutoff", false, 300}, Case{"smooth", true, 300}}) {
    SCOPED_TRACE(name);
    constexpr int kW = 160, kH = 100;
    View view = ViewOf(deep::ParseExactRegion("-0.75,0.1,0.5"));
    view.width = kW;
    view.height = kH;
    view.iterations = iterations;
    Coloring coloring = Smooth();
    coloring.smooth = smooth;
    Picture picture(view, smooth);
    picture.Compute(nullptr, 2, nullptr, [] {});
    ASSERT_EQ(picture.Pc(), iterations == 255);
    Buffer buffer(kW, kH);
    Frames frames;
    EXPECT_EQ(frames.Compose(buffer.frame, picture, coloring, 2, true).colours, kW * kH);
    const auto exact = [&] {
      Buffer alone(kW, kH);
      Frames fresh;
      fresh.Compose(alone.frame, picture, coloring, 2, false);
      return alone.pixels;
    };
    for (int step = 0; step < 3; ++step) {
      if (smooth) {
        coloring.offset += 0.37;
      } else {
        std::rotate(coloring.map.begin(), coloring.map.begin() + 1, coloring.map.end());
      }
      const FrameWork work = frames.Compose(buffer.frame, picture, coloring, 2, true);
      EXPECT_EQ(work.pixels, kW * kH);
      EXPECT_LE(work.colours, 4097) << "colours worked out in a step";
      const std::vector<uint32_t> want = exact();
      for (int k = 0; k < kW * kH; ++k) {
        const Rgb a = FrameFormat{}.Unmap(buffer.pixels[k]), b = FrameFormat{}.Unmap(want[k]);
        ASSERT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), smooth ? 3 : 0)
            << k;
      }
    }
    // Cycling stopped: every pixel as a saved picture has it.
    frames.Compose(buffer.frame, picture, coloring, 2, false);
    EXPECT_EQ(buffer.pixels, exact());
  }
}

TEST(ExploreFrames, APictureOfAnotherSizeIsScaledToTheFrame) {
  View small = ViewOf(deep::ParseExactRegion("-0.75,0.1,0.5"));
  small.width = 48;
  small.height = 30;
  const Coloring coloring = Smooth();
  const std::vector<uint32_t> colours = Finished(small, coloring);
  Picture picture(small, true);
  picture.Compute(nullptr, 2, nullptr, [] {});
  const uint32_t grey = FrameFormat{}.Map(kNeutral);
  // Twice the size; and as tall but wider, the picture in the middle.
  Buffer twice(96, 60);
  Frames frames;
  frames.Scale(twice.frame, picture, coloring, 2);
  for (int j = 0; j < 60; ++j) {
    for (int i = 0; i < 96; ++i) ASSERT_EQ(At(twice.pixels, i, j), At(colours, i / 2, j / 2, 48));
  }
  Buffer wider(80, 30);
  frames.Scale(wider.frame, picture, coloring, 2);
  for (int j = 0; j < 30; ++j) {
    for (int i = 0; i < 80; ++i) {
      const bool inside = i >= 16 && i < 64;
      ASSERT_EQ(At(wider.pixels, i, j, 80), inside ? At(colours, i - 16, j, 48) : grey);
    }
  }
}

// A shaded picture's frame is its saved rows' colours, lit pixel by pixel,
// also after a cycle step (no lookup of places can hold a shade) and
// scaled; kept by history, it comes back with its shapes.
TEST(ExploreFrames, AShadedPictureIsShownAsItsSavedRowsAtEveryStep) {
  for (const ShadeKind kind : {ShadeKind::Distance, ShadeKind::Slope}) {
    SCOPED_TRACE(ShadeName(kind));
    View view = ViewOf(deep::ParseExactRegion("-0.745,0.113,0.01"));
    view.iterations = 400;
    Coloring coloring = Smooth();
    coloring.shade = {kind, 120, 0.8};
    Picture picture(view, true, kind);
    picture.Compute(nullptr, 2, nullptr, [] {});
    const auto saved = [&](const Picture& p, const Coloring& c) {
      const RowColors colors(c, p.Iterations(), p.Pc());
      const FrameFormat format;
      std::vector<uint32_t> pixels;
      std::vector<uint8_t> line;
      for (int j = 0; j < p.Height(); ++j) {
        p.ColorRow(j, colors, line);
        for (int i = 0; i < p.Width(); ++i) {
          pixels.push_back(format.Map({line[3 * i], line[3 * i + 1], line[3 * i + 2]}));
        }
      }
      return pixels;
    };
    Coloring unshaded = coloring;
    unshaded.shade.kind = ShadeKind::None;
    ASSERT_NE(saved(picture, coloring), saved(picture, unshaded)) << "the shade lights nothing";
    Buffer buffer;
    Frames frames;
    frames.Compose(buffer.frame, picture, coloring, 2, true);
    EXPECT_EQ(buffer.pixels, saved(picture, coloring));
    coloring.offset += 0.37;
    EXPECT_EQ(frames.Compose(buffer.frame, picture, coloring, 2, true).colours, kWidth * kHeight);
    EXPECT_EQ(buffer.pixels, saved(picture, coloring));

    Picture again(picture.Stored());
    ASSERT_EQ(again.Shapes(), kind);
    again.Compute(nullptr, 1, nullptr, [] {});
    EXPECT_EQ(saved(again, coloring), saved(picture, coloring));
    Buffer twice(2 * kWidth, 2 * kHeight);
    frames.Scale(twice.frame, again, coloring, 2);
    const std::vector<uint32_t> want = saved(picture, coloring);
    for (int j = 0; j < 2 * kHeight; ++j) {
      for (int i = 0; i < 2 * kWidth; ++i) {
        ASSERT_EQ(At(twice.pixels, i, j, 2 * kWidth), At(want, i / 2, j / 2));
      }
    }
  }
}

// What was drawn over a frame that then shrank (a resized window) is put
// back only where it still falls inside the smaller frame.
TEST(ExploreFrames, WhatWasDrawnOverAFrameThatShrankStaysInsideIt) {
  View small = ViewOf(deep::ParseExactRegion("-0.75,0.1,0.5"));
  small.width = 48;
  small.height = 30;
  Picture picture(small, true);
  picture.Compute(nullptr, 2, nullptr, [] {});
  Buffer large(96, 60);
  Frames frames;
  frames.Cover(large.frame, 40, 20, 56, 40);  // to the corner of the large frame
  Buffer shrunk(48, 30);
  frames.Scale(shrunk.frame, picture, Smooth(), 2);
  EXPECT_EQ(shrunk.pixels, Finished(small, Smooth()));
}

}  // namespace
}  // namespace cardioid::explore
