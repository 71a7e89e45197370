#pragma once

#include <optional>

namespace cardioid {

// Runs the verb the command line starts with (export, render, join, import or find),
// writing its message, if any, to standard error; its exit status. None
// when the command line starts with no verb: it is the interactive
// program's.
std::optional<int> RunVerb(int argc, char** argv);

}  // namespace cardioid
