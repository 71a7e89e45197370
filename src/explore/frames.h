#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "explore/frame_threads.h"
#include "explore/picture.h"
#include "image/picture_colors.h"
#include "platform/palette.h"

namespace cardioid::explore {

// Packed pixels of `bytes` bytes, each colour's top bits at its shift, as a
// window system holds them.
struct FrameFormat {
  int bytes = 4;
  int r_shift = 16, g_shift = 8, b_shift = 0;
  int r_loss = 0, g_loss = 0, b_loss = 0;
  uint32_t alpha = 0;

  uint32_t Map(Rgb c) const {
    return static_cast<uint32_t>(c.r >> r_loss) << r_shift |
           static_cast<uint32_t>(c.g >> g_loss) << g_shift |
           static_cast<uint32_t>(c.b >> b_loss) << b_shift | alpha;
  }
  Rgb Unmap(uint32_t value) const {
    const auto channel = [value](int shift, int loss) {
      return static_cast<uint8_t>(((value >> shift) & (0xFFu >> loss)) << loss);
    };
    return {channel(r_shift, r_loss), channel(g_shift, g_loss), channel(b_shift, b_loss)};
  }
};

// A frame to draw into: the window's own buffer.
struct FrameBuffer {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  FrameFormat format;

  uint8_t* Row(int j) const { return pixels + static_cast<std::ptrdiff_t>(j) * pitch; }
  // Least significant byte first, as x86 and ARM hold pixels.
  void Put(uint8_t* row, int i, uint32_t value) const {
    if (format.bytes == 4) {
      std::memcpy(row + static_cast<std::ptrdiff_t>(i) * 4, &value, 4);
    } else {
      std::memcpy(row + static_cast<std::ptrdiff_t>(i) * format.bytes, &value, format.bytes);
    }
  }
  uint32_t Get(const uint8_t* row, int i) const {
    uint32_t value = 0;
    if (format.bytes == 4) {
      std::memcpy(&value, row + static_cast<std::ptrdiff_t>(i) * 4, 4);
    } else {
      std::memcpy(&value, row + static_cast<std::ptrdiff_t>(i) * format.bytes, format.bytes);
    }
    return value;
  }
};

// Where a frame shows no picture yet: a grey that no colour map has, and
// that the set's inside (black) is not.
inline constexpr Rgb kNeutral{64, 64, 64};

// What a frame cost, as work done: colours worked out from counts (one a
// pixel coloured from its count, one an entry of the lookup a cycle step
// makes), and pixels written.
struct FrameWork {
  long long colours = 0;
  long long pixels = 0;
};

// Rows [first, end) of a frame.
struct RowSpan {
  int first = 0;
  int end = 0;
  bool operator==(const RowSpan&) const = default;
};

// The window's frames of the current picture: its pixels that are done
// (full rows, and coarse pixels as blocks, stretched down over the rows
// whose own coarse row is not done yet) over the frame shown before it,
// moved and scaled in place to where the new view puts it, so that an
// action shows at once and the picture refines. The frame itself holds the
// backdrop: it takes no memory of its own, but for the places of its
// pixels' colours while colours cycle.
class Frames {
 public:
  // The frame of `picture`: its rows that are done, the rest left as they
  // are (the backdrop). While `cycling`, a new colouring that keeps each
  // count's place in the colours (the map turned or another map, the
  // smooth colours' offset moved) is drawn through a lookup of the places'
  // colours, with smooth colours true to within a level, until cycling
  // stops; otherwise each pixel is coloured from its count, as a saved
  // picture has it.
  FrameWork Compose(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring,
                    int threads, bool cycling);
  // Keeps what the rectangle of `frame` holds, about to be drawn over, to be
  // put back before the next frame.
  void Cover(const FrameBuffer& frame, int x, int y, int width, int height);
  // A picture of view `next` replaces the one last composed into `frame`,
  // of view `shown` (both at the frame's size): the frame is moved and
  // scaled to where `next` puts it, the pixels no earlier picture covers in
  // the neutral grey. The part of the frame that shows earlier pictures.
  Backdrop Follow(const FrameBuffer& frame, const View& shown, const View& next);
  // The rows `picture` has done, of a view of another size but the frame's
  // region, scaled into `frame`; the rest in the neutral grey.
  void Scale(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring,
             int threads);
  // The rows whose pixels changed since the last call, as spans, and when
  // the overlays changed also those drawn over now and before: what the
  // display needs sent again.
  std::vector<RowSpan> Changed(bool overlays_changed);

 private:
  // How a part of a frame's row shows the picture, worst first: not at all,
  // the coarse pixels of a row above stretched down (from the first row of
  // its group, or from the one halfway), those of its own block, its own
  // pixels.
  enum Shown : uint8_t { kUnshown, kFromGroup, kFromHalf, kBlocks, kOwn };
  // A row's two parts: its edges, the columns the picture's backdrop does
  // not show (all of them where no backdrop is behind the row), and its
  // inside, those it does. A part with no columns is shown at kOwn.
  enum Part : uint8_t { kEdges = 1, kInside = 2 };
  struct RowShown {
    uint8_t edges = kUnshown;
    uint8_t inside = kUnshown;
    uint8_t stale = 0;  // the parts painted at iterations since replaced
  };
  // A row to paint, and its parts to paint.
  struct Paint {
    int row;
    uint8_t parts;
  };
  struct Covered {
    int x, y, width, height;
    std::vector<uint32_t> pixels;
  };

  static RowShown ShownOf(const Picture& picture, const std::vector<uint8_t>& levels, int j);
  static int SourceRow(int j, uint8_t shown);
  static uint8_t PartsShown(const RowShown& shown);
  void Uncover(const FrameBuffer& frame);
  void Restart(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring);
  void PaintRows(const FrameBuffer& frame, const Picture& picture, const std::vector<Paint>& rows,
                 const std::vector<uint32_t>* lookup, const Coloring& coloring, int threads,
                 FrameWork& work);

  // The frame's size when it was last composed, what has been drawn over it
  // since, and the rows drawn over before.
  int composed_width_ = 0;
  int composed_height_ = 0;
  std::vector<Covered> covered_;
  std::vector<uint8_t> uncovered_;
  std::vector<uint8_t> changed_;  // rows changed since last told
  // The part of the frame showing pictures, not the grey, and whether some
  // of it is enlarged, coarser than the coarse rows of the picture now.
  Backdrop content_;
  // What the frame's rows show of `painted_`'s picture, at its iterations
  // and in its colours. Rows that have not changed are not coloured again.
  const Picture* painted_ = nullptr;
  uint32_t painted_iterations_ = 0;
  Coloring painted_colors_;
  std::vector<RowShown> shown_;
  // While colours cycle: each pixel's place in the colours, for the rows
  // `placed_`, and whether a lookup of smooth colours drew any row.
  std::vector<uint16_t> places_;
  std::vector<uint8_t> placed_;
  bool approximate_ = false;
  std::unique_ptr<FrameThreads> threads_ = std::make_unique<FrameThreads>();
};

}  // namespace cardioid::explore
