/*
 * Checks the work files in a directory and returns one line of text per problem, so an empty
 * result means nothing was found. Parameter files are judged by a round trip through the program's
 * own number reader and writer, picture files only by their length.
 */
#include "work_files.h"

#include <fstream>
#include <sstream>

#include "shell/number_rule.h"
#include "shell/number_text.h"

namespace cardioid::testing {

namespace {

std::string Slurp(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace

std::string ParameterFileProblem(std::string_view bytes) {
  const auto values = ReadParameterValues(bytes);
  if (!values) return "ends before its third value";
  std::string written;
  for (const double value : *values) written += NumberText(value) + "\r\n";
  // Comparing whole bytes also catches anything left over after the values that were read.
  return bytes == written ? "" : "is not what the program writes for its values";
}

std::vector<std::string> WorkFileProblems(const std::filesystem::path& dir,
                                          const std::set<std::string>& others) {
  std::vector<std::string> problems;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (others.contains(name)) continue;
    const auto report = [&](const std::string& what) { problems.push_back(name + ": " + what); };
    // This follows symbolic links, so a link to a regular file goes on to the checks by name.
    if (!entry.is_regular_file()) {
      report("not a regular file");
    } else if (name.ends_with(".par")) {
      if (const std::string problem = ParameterFileProblem(Slurp(entry.path())); !problem.empty()) {
        report(problem);
      }
    } else if (name.ends_with(".pic")) {
      // An empty picture passes, as does one of 4000 bytes; 4001 is reported.
      if (entry.file_size() % 2 != 0) report("a picture file of odd length");
    } else {
      report("a stray file");
    }
  }
  return problems;
}

}  // namespace cardioid::testing
