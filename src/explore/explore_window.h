#pragma once

#include <string>

#include "explore/explorer.h"

namespace cardioid::explore {

// The explorer's window and its terminal are shared modules
// (cardioid-explore.so, cardioid-explore-tty.so) that the program loads only
// when it uses one, so that other runs never load SDL or chafa. Each defines
// an ExploreWindowModule under the C name below and takes everything else
// from the executable.
struct ExploreWindowModule {
  // Runs the explorer in a window (or the terminal) to its end; the exit
  // status (0, or 128 + the signal that ended it). When it cannot be opened:
  // -1 and the reason in `why_not`.
  int (*run)(Explorer& explorer, std::string& why_not);
};
inline constexpr const char* kExploreWindowSymbol = "cardioid_explore_window";

}  // namespace cardioid::explore
