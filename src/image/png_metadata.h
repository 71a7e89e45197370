#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/picture_colors.h"
#include "image/picture_size.h"
#include "image/png_stream.h"

namespace cardioid {

inline constexpr const char* kRegionKeyword = "Cardioid-Region";
// Which rows of the whole picture a strip made with render --rows holds.
inline constexpr const char* kRowsKeyword = "Cardioid-Rows";

// cx, cy and Height as a parameter file holds them, joined by commas without
// blanks: "-.5,0,2.5".
std::string RegionText(const std::array<double, 3>& region);

// Whether a region's text (three numbers by the number rule) says no more
// than the parameter file of its values would: each number the same decimal
// value as the parameter file's text of the nearest double.
bool FitsParameterFile(std::string_view text, const std::array<double, 3>& values);
// Whether a parameter file holds the region: each number of its text has no
// more significant digits than the file's text form, and the file's text of
// its double (the nearest, not a stand-in for a number beyond a double's
// range) reads back to that double.
bool ParameterFileHolds(std::string_view text, const std::array<double, 3>& values);
// "A:B/H": rows A to B-1 of a picture H rows high.
std::string RowsText(RowRange rows, int height);
// The rows and the height of a RowsText; empty for any other text.
std::optional<std::pair<RowRange, int>> ParseRowsText(std::string_view text);

// The tEXt chunks of a picture the verbs write: Software, Cardioid-Region
// (when the region is known), Cardioid-Method, Cardioid-Map and
// Cardioid-Adapter.
std::vector<PngText> PictureTexts(const Coloring& coloring,
                                  const std::optional<std::array<double, 3>>& region);

}  // namespace cardioid
