#include "files/files_command.h"

#include <strings.h>

#include <algorithm>
#include <string_view>

#include "platform/dos_files.h"

namespace cardioid {

namespace {

constexpr int kColumnStep = 15;
constexpr int kRowFull = 67;  // past the fifth place, column 61

// Matches "*.par" with letter case ignored.
bool IsParameterFileName(std::string_view name) {
  constexpr std::string_view kExtension = ".par";
  return name.size() >= kExtension.size() &&
         strncasecmp(name.data() + name.size() - kExtension.size(), kExtension.data(),
                     kExtension.size()) == 0;
}

std::vector<std::string> ParameterFiles() {
  std::vector<std::string> names = DosDirectory();
  std::erase_if(names, [](const std::string& name) { return !IsParameterFileName(name); });
  return names;
}

}  // namespace

void FilesCommand(Program& p) {
  const std::vector<std::string> names = ParameterFiles();
  if (names.empty()) return;
  TextScreen& text = p.pc.text;
  text.NewLine();
  int col = 1;
  for (const std::string& name : names) {
    text.Locate(text.Row(), col);
    text.Print(name);
    // A name takes one 15-column place; a longer one, which a DOS directory
    // could not hold, takes as many as it covers, so that the next name is
    // not written over it.
    const int length = static_cast<int>(name.size());
    col += kColumnStep * std::max(1, (length + kColumnStep - 1) / kColumnStep);
    if (col > kRowFull) {
      col = 1;
      text.NewLine();
    }
  }
  text.NewLine();
  text.PrintLine("Press any key to continue . . .");
  p.pc.WaitForKey();
}

}  // namespace cardioid
