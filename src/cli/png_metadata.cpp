/*
 * Writes a picture's region, rows and coloring as text for PNG metadata, and reads the rows' text
 * back.
 */
#include "cli/png_metadata.h"

#include "state/number_text.h"

namespace cardioid {

std::string RegionText(const std::array<double, 3>& region) {
  std::string text;
  for (const double value : region) {
    const std::string number = NumberText(value);
    const std::size_t first = number.find_first_not_of(' ');
    const std::size_t last = number.find_last_not_of(' ');
    if (!text.empty()) text += ',';
    // Cuts the blanks around the number: " -.5 " has first 1 and last 3, which gives the three
    // characters "-.5". A text of blanks alone would make substr throw.
    text += number.substr(first, last - first + 1);
  }
  return text;
}

std::string RowsText(RowRange rows, int height) {
  return std::to_string(rows.first) + ":" + std::to_string(rows.end) + "/" + std::to_string(height);
}

std::optional<std::pair<RowRange, int>> ParseRowsText(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == text.npos) return std::nullopt;
  // Borrows the size parser to check the height, with a width of 1 to complete it: "0:100/480" is
  // read as the size "1x480", then "0:100" is checked against those 480 rows.
  const std::optional<PictureSize> size = ParseSize("1x" + std::string(text.substr(slash + 1)));
  if (!size) return std::nullopt;
  const std::optional<RowRange> rows = ParseRows(text.substr(0, slash), size->height);
  if (!rows) return std::nullopt;
  return std::pair{*rows, size->height};
}

std::vector<PngText> PictureTexts(const Coloring& coloring,
                                  const std::optional<std::array<double, 3>>& region) {
  std::vector<PngText> texts = {{"Software", "Cardioid " CARDIOID_VERSION}};
  // Without a region its keyword is left out, not written empty.
  if (region) texts.push_back({kRegionKeyword, RegionText(*region)});
  texts.push_back({"Cardioid-Method", MethodName(coloring.method)});
  texts.push_back({"Cardioid-Map", MapText(coloring.map)});
  texts.push_back({"Cardioid-Adapter", AdapterName(coloring.adapter)});
  return texts;
}

}  // namespace cardioid
