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

// What a verb says when the system has no more memory for it, status 1.
inline constexpr const char* kOutOfMemory = "cardioid: out of memory";

// A file error is fatal: "cardioid: cannot <action> '<name>': <reason>", status 1.
// The reason is the system's text for `error`, or one given where the system
// reports no error (a file that ends too soon, one that is not a regular file).
[[noreturn]] void FatalFileError(const char* action, const std::string& name, int error);
[[noreturn]] void FatalFileError(const char* action, const std::string& name,
                                 std::string_view reason);

// Text from outside (a file name, a key script) as a message may show it on a
// terminal: control characters, and bytes that are not part of UTF-8 text,
// become \xNN, so that none of them can act on the terminal. Reports quote
// names through it.
std::string Printable(std::string_view text);

}  // namespace cardioid
