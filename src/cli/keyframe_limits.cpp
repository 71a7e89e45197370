#include "cli/keyframe_limits.h"

#include <string_view>

#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "rendering/render_setup.h"
#include "state/file_size.h"

namespace cardioid {

namespace {

constexpr std::string_view kMagic = "Cardioid keyframe limits 1\n";
constexpr std::string_view kBeyond = "beyond ";

// The magic line and the lines naming the inputs.
std::string Header(const LimitsInputs& inputs) {
  return std::string(kMagic) + inputs.target.Text() + "\nfrom " + inputs.start_height + "\n" +
         std::to_string(inputs.width) + "x" + std::to_string(inputs.height) +
         " auto:" + std::to_string(inputs.most) + "\n";
}

// The lines of `text`, each without its newline; the last must end in one.
std::optional<std::vector<std::string_view>> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The limits in the lines after the header, as SaveKeyframeLimits writes
// them and as a choice makes them: n limits from 1 to the most allowed that
// never fall, then the beyond keyframe's line, held at the most, where
// there is one.
std::optional<KeyframeLimits> ParsedLimits(std::string_view text, uint32_t most, int n) {
  const auto lines = Lines(text);
  const auto count = static_cast<std::size_t>(n);
  if (!lines || lines->size() < count || lines->size() > count + 1) return std::nullopt;
  KeyframeLimits chosen;
  for (std::size_t k = 0; k < count; ++k) {
    const auto limit = ParseInRange<uint32_t>((*lines)[k], 1, most);
    if (!limit || (k > 0 && *limit < chosen.limits.back())) return std::nullopt;
    chosen.limits.push_back(*limit);
  }
  if (lines->size() == count) return chosen;
  const std::string_view last = lines->back();
  if (!last.starts_with(kBeyond)) return std::nullopt;
  chosen.beyond = ParseInRange(last.substr(kBeyond.size()), 0, n - 1);
  if (!chosen.beyond || chosen.limits[*chosen.beyond] != most) return std::nullopt;
  return chosen;
}

}  // namespace

void SaveKeyframeLimits(const std::string& path, const LimitsInputs& inputs,
                        const KeyframeLimits& chosen) {
  std::string text = Header(inputs);
  for (const uint32_t limit : chosen.limits) text += std::to_string(limit) + "\n";
  if (chosen.beyond) text += std::string(kBeyond) + std::to_string(*chosen.beyond) + "\n";
  ReplacementFile file(ReplacementFile::HostPath{path});
  file.Write(text);
  file.Commit();
}

std::optional<KeyframeLimits> LoadKeyframeLimits(const std::string& path,
                                                 const LimitsInputs& inputs, int n) {
  if (!FileExists(path)) return std::nullopt;
  InputFile file(path);
  std::string text;
  while (!file.AtEnd()) text.push_back(static_cast<char>(file.Next()));
  const std::string header = Header(inputs);
  if (!text.starts_with(header)) {
    FatalFileError("read", path,
                   "it is not the keyframe limits of " + inputs.target.Text() + " from Height " +
                       inputs.start_height + " at " + std::to_string(inputs.width) + "x" +
                       std::to_string(inputs.height) + ", auto:" + std::to_string(inputs.most));
  }
  std::optional<KeyframeLimits> chosen =
      ParsedLimits(std::string_view(text).substr(header.size()), inputs.most, n);
  if (!chosen) {
    FatalFileError("read", path,
                   "it is damaged (it does not hold " + std::to_string(n) +
                       " limits that never fall, each up to the most allowed)");
  }
  return chosen;
}

}  // namespace cardioid
