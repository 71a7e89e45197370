#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/picture_colors.h"
#include "cli/png_stream.h"

namespace cardioid {

inline constexpr const char* kRegionKeyword = "Cardioid-Region";

// cx, cy and Height as a parameter file holds them, joined by commas without
// blanks: "-.5,0,2.5".
std::string RegionText(const std::array<double, 3>& region);

// Whether a region's text (three numbers by the number rule) says no more
// than the parameter file of its values would: each number the same decimal
// value as the parameter file's text of the nearest double.
bool FitsParameterFile(std::string_view text, const std::array<double, 3>& values);

// The tEXt chunks of a picture the verbs write: Software, Cardioid-Region
// (when the region is known), Cardioid-Method, Cardioid-Map and
// Cardioid-Adapter.
std::vector<PngText> PictureTexts(const Coloring& coloring,
                                  const std::optional<std::array<double, 3>>& region);

}  // namespace cardioid
