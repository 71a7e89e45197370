#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cardioid::testing {

// What is wrong with the bytes of a parameter file, or empty: it must be three
// lines, each the text that the program writes for a value that reads back
// as the value read.
std::string ParameterFileProblem(std::string_view bytes);

// What is wrong with the work files of `dir`, one line each: every file must
// be a parameter file (".par") as the program writes it or a picture file
// (".pic") of even length; any other entry, but those in `others`, is a
// stray.
std::vector<std::string> WorkFileProblems(const std::filesystem::path& dir,
                                          const std::set<std::string>& others = {});

}  // namespace cardioid::testing
