#pragma once

// A deliberately plain picture generator, written apart from the program from
// the description of the iteration and of the picture file, so that the
// program's own, faster code can be checked against it byte for byte. It made
// tests/fractal/full_view.pic.

#include <string>
#include <vector>

#include "reference/plain_escape.h"

namespace cardioid::testing {

// The picture file of the first `columns` columns of the region.
inline std::string ReferencePicture(double cx, double cy, double height, int columns = 640) {
  const double left = cx - (2 * height) / 3;
  const double top = height / 2 + cy;
  const double px = static_cast<double>(((4.0L * height) / 640) / 3.0L);
  const double py = static_cast<double>(static_cast<long double>(height) / 200);

  std::vector<int> counts;
  double x = left;
  for (int col = 0; col < columns; col++) {
    double y = top;
    for (int row = 0; row < 200; row++) {
      counts.push_back(reference::PlainEscapeCount(x, y));
      y = y - py;
    }
    x = x + px;
  }

  std::string file;
  std::size_t i = 0;
  while (i < counts.size()) {
    std::size_t n = 1;
    while (i + n < counts.size() && counts[i + n] == counts[i] && n < 255) n++;
    file += static_cast<char>(n);
    file += static_cast<char>(counts[i]);
    i += n;
  }
  return file;
}

}  // namespace cardioid::testing
