#pragma once

#include <string>
#include <string_view>

namespace cardioid {

// Ends the program from anywhere: thrown, so that open files are closed and
// unfinished replacement files are discarded on the way out, and caught in main.
struct ProgramExit {
  int status;
  std::string message;  // written to standard error when not empty
};

// A file error is fatal: "cardioid: cannot <action> '<name>': <reason>", status 1.
// The reason is the system's text for `error`, or one given where the system
// reports no error (a file that ends too soon).
[[noreturn]] void FatalFileError(const char* action, const std::string& name, int error);
[[noreturn]] void FatalFileError(const char* action, const std::string& name,
                                 std::string_view reason);

}  // namespace cardioid
