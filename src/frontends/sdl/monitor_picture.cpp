#include "frontends/sdl/monitor_picture.h"

#include <algorithm>
#include <cmath>

namespace cardioid {

namespace {

constexpr int kMonitorWidth = 640;
constexpr int kMonitorHeight = 480;

uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  if (weight == 0) return a;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF;
    const uint32_t cb = (b >> shift) & 0xFF;
    out |= ((ca * (256 - weight) + cb * weight + 128) >> 8) << shift;
  }
  return out;
}

}  // namespace

PixelBox FitMonitor(int window_width, int window_height) {
  const int factor = std::min(window_width / kMonitorWidth, window_height / kMonitorHeight);
  int width = factor * kMonitorWidth;
  int height = factor * kMonitorHeight;
  if (factor == 0) {
    width = std::max(0, std::min(window_width, window_height * 4 / 3));
    height = width * 3 / 4;
  }
  return {(window_width - width) / 2, (window_height - height) / 2, width, height};
}

StretchedPicture::StretchedPicture(int source_width, int source_height, int width, int height)
    : across_(Taps(source_width, width)), down_(Taps(source_height, height)) {}

std::vector<StretchedPicture::Tap> StretchedPicture::Taps(int source, int dest) {
  const int factor = std::max(1, dest / source);
  const int scaled = source * factor;
  std::vector<Tap> taps(dest);
  for (int d = 0; d < dest; ++d) {
    // The centre of result pixel d in the whole-factor picture, counted
    // from the centre of its first pixel.
    const double u = std::clamp((d + 0.5) * scaled / dest - 0.5, 0.0, scaled - 1.0);
    const int i = static_cast<int>(u);
    const int first = i / factor;
    const int second = std::min(i + 1, scaled - 1) / factor;
    const auto weight = static_cast<uint32_t>(std::lround((u - i) * 256));
    taps[d] = first == second ? Tap{first, first, 0} : Tap{first, second, weight};
  }
  return taps;
}

std::pair<int, int> StretchedPicture::Span(const std::vector<Tap>& taps, int from, int to) {
  // Taps never go back, so the reaching pixels are one run.
  const auto reaches = [&](const Tap& t) { return t.second >= from && t.first < to; };
  const auto begin = std::find_if(taps.begin(), taps.end(), reaches);
  const auto end = std::find_if_not(begin, taps.end(), reaches);
  return {static_cast<int>(begin - taps.begin()), static_cast<int>(end - taps.begin())};
}

PixelBox StretchedPicture::Reach(const PixelBox& source) const {
  const auto [x0, x1] = Span(across_, source.x, source.x + source.width);
  const auto [y0, y1] = Span(down_, source.y, source.y + source.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

void StretchedPicture::Draw(const Picture& picture, const PixelBox& part, uint32_t* out,
                            int pitch) const {
  const auto pixel = [&picture](int x, int y) {
    const uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  for (int y = 0; y < part.height; ++y) {
    const Tap& down = down_[part.y + y];
    uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < part.width; ++x) {
      const Tap& across = across_[part.x + x];
      const uint32_t top =
          Blend(pixel(across.first, down.first), pixel(across.second, down.first), across.weight);
      row[x] = down.weight == 0 ? top
                                : Blend(top,
                                        Blend(pixel(across.first, down.second),
                                              pixel(across.second, down.second), across.weight),
                                        down.weight);
    }
  }
}

}  // namespace cardioid
