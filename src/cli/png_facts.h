#pragma once

#include <map>
#include <string>

namespace cardioid {

// What a PNG says of itself before its image data: its size and the text of
// each tEXt keyword (the first chunk of each). Chunks with a wrong CRC do
// not count; a chunk of more than a megabyte is passed over unread.
struct PngFacts {
  int width = 0;
  int height = 0;
  std::map<std::string, std::string> texts;
};

// The facts of the PNG file `name`; a file that cannot be read or is not a
// PNG is a fatal file error.
PngFacts ReadPngFacts(const std::string& name);

}  // namespace cardioid
