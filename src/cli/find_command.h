#pragma once

#include <span>
#include <string>

namespace cardioid {

// cardioid find CX,CY,HEIGHT: the minibrot nearest the region's centre, its
// period, its size and the region framing it, centred on its nucleus with
// every digit it needs, as a line that render and explore take. No minibrot
// near is status 1 and one line saying why.
void FindCommand(std::span<const std::string> args);

}  // namespace cardioid
