/*
 * Draws the PC's screen as an RGB picture, row by row from the top left. RenderScreen chooses by
 * the video mode: a graphics frame is coloured pixel for pixel, text cells are drawn glyph by
 * glyph in the console font. Both ways take their final colours from kPcPalette.
 */
#include "frontends/common/render.h"

#include "frontends/common/font.h"
#include "platform/palette.h"

namespace cardioid {

namespace {

void PutRgb(uint8_t* out, Rgb c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
}

Picture RenderText(const TextScreen& text) {
  constexpr int kWidth = kTextCols * kGlyphWidth;
  constexpr int kHeight = kTextRows * kGlyphHeight;
  Picture picture{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight * 3)};
  const Font& font = ConsoleFont();
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= kTextCols; ++col) {
      const Cell& cell = text.At(row, col);
      for (int gy = 0; gy < kGlyphHeight; ++gy) {
        const uint8_t bits = font[cell.ch][gy];
        const int y = (row - 1) * kGlyphHeight + gy;
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
          const int x = (col - 1) * kGlyphWidth + gx;
          // The top bit is the leftmost pixel: 0xC0 lights gx 0 and 1.
          const bool on = (bits & (0x80 >> gx)) != 0;
          PutRgb(&picture.rgb[(y * kWidth + x) * 3], kPcPalette[on ? cell.fg : cell.bg]);
        }
      }
    }
  }
  return picture;
}

}  // namespace

Picture RenderFrame(const VideoCard& video) {
  Picture picture{ScreenWidth, ScreenHeight, std::vector<uint8_t>(ScreenWidth * ScreenHeight * 3)};
  const auto& frame = video.Frame();
  for (std::size_t i = 0; i < frame.size(); ++i) {
    PutRgb(&picture.rgb[i * 3], kPcPalette[video.ShownColor(frame[i])]);
  }
  return picture;
}

Picture RenderScreen(const Pc& pc) {
  return pc.video.Graphics() ? RenderFrame(pc.video) : RenderText(pc.text);
}

}  // namespace cardioid
