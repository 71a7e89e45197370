#include "support/work_files.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>

#include "state/number_text.h"
#include "state/parameter_file.h"

namespace cardioid::testing {

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Whether `text` is the text form of a double that reads back as `value`.
// A 16-digit form reads back to its nearest double, which just below a power
// of ten can be the neighbour of the double that was written.
bool WrittenFor(std::string_view text, double value) {
  for (const double written :
       {value, std::nextafter(value, -DBL_MAX), std::nextafter(value, DBL_MAX)}) {
    if (NumberText(written) == text) return true;
  }
  return false;
}

}  // namespace

std::string ParameterFileProblem(std::string_view bytes) {
  const auto values = ReadParameterValues(bytes);
  if (!values) return "ends before its third value";
  std::size_t pos = 0;
  for (const double value : *values) {
    const std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string_view::npos || !WrittenFor(bytes.substr(pos, end - pos), value)) {
      return "is not what the program writes for its values";
    }
    pos = end + 2;
  }
  return pos == bytes.size() ? "" : "holds more than three lines";
}

std::vector<std::string> WorkFileProblems(const std::filesystem::path& dir,
                                          const std::set<std::string>& others) {
  std::vector<std::string> problems;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (others.contains(name)) continue;
    const auto report = [&](const std::string& what) { problems.push_back(name + ": " + what); };
    if (!entry.is_regular_file()) {
      report("not a regular file");
    } else if (name.ends_with(".par")) {
      if (const std::string problem = ParameterFileProblem(Slurp(entry.path())); !problem.empty()) {
        report(problem);
      }
    } else if (name.ends_with(".pic")) {
      if (entry.file_size() % 2 != 0) report("a picture file of odd length");
    } else {
      report("a stray file");
    }
  }
  return problems;
}

}  // namespace cardioid::testing
