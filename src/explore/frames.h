#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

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

// The window's frames of the current picture: its pixels that are done
// (full rows, and coarse pixels as blocks where their rows are not full
// yet) over the frame shown before it, moved and scaled in place to where
// the new view puts it, so that an action shows at once and the picture
// refines. The frame itself holds the backdrop: it takes no memory of its
// own.
class Frames {
 public:
  // The frame of `picture`: its rows that are done, the rest left as they
  // are (the backdrop). Whether any row was painted.
  bool Compose(const FrameBuffer& frame, const Picture& picture, const Coloring& coloring,
               int threads);
  // Keeps what the rectangle of `frame` holds, about to be drawn over, to be
  // put back before the next frame.
  void Cover(const FrameBuffer& frame, int x, int y, int width, int height);
  // A picture of view `next` replaces the one last composed into `frame`,
  // of view `shown`: the frame is moved and scaled to where `next` puts it.
  void Follow(const FrameBuffer& frame, const View& shown, const View& next);

 private:
  struct Covered {
    int x, y, width, height;
    std::vector<uint32_t> pixels;
  };

  void Uncover(const FrameBuffer& frame);

  // The frame's size when it was last composed, and what has been drawn
  // over it since.
  int composed_width_ = 0;
  int composed_height_ = 0;
  std::vector<Covered> covered_;
  // What the frame's rows show: the level of each row of `painted_`'s
  // picture, at its iterations and in its colours. Rows that have not
  // changed are not coloured again.
  const Picture* painted_ = nullptr;
  uint32_t painted_iterations_ = 0;
  Coloring painted_colors_;
  std::vector<uint8_t> painted_levels_;
};

}  // namespace cardioid::explore
