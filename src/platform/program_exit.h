#pragma once

#include <string>

namespace cardioid {

// Ends the program from anywhere: thrown, so that open files are closed and
// unfinished replacement files are discarded on the way out, and caught in main.
struct ProgramExit {
  int status;
  std::string message;  // written to standard error when not empty
};

// A file error is fatal: "cardioid: cannot <action> '<name>': <reason>", status 1.
[[noreturn]] void FatalFileError(const char* action, const std::string& name, int error);

}  // namespace cardioid
