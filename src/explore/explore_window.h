#pragma once

#include <string>

#include "explore/explorer.h"

namespace cardioid::explore {

// The explorer's window is a shared module (cardioid-explore.so) that the
// program loads only when it opens one, so that headless runs never load
// SDL. It defines an ExploreWindowModule under the C name below and takes
// everything else from the executable.
struct ExploreWindowModule {
  // Runs the explorer in a window to its end; the exit status (0, or 128 +
  // the signal that ended it). When no window can be opened: -1 and the
  // reason in `why_not`.
  int (*run)(Explorer& explorer, std::string& why_not);
};
inline constexpr const char* kExploreWindowSymbol = "cardioid_explore_window";

}  // namespace cardioid::explore
