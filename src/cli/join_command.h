#pragma once

#include <span>
#include <string>

namespace cardioid {

// cardioid join STRIP.png ... -o FILE: the strips of one render made with
// --rows, in any order, as the PNG the whole render writes, byte for byte.
void JoinCommand(std::span<const std::string> args);

}  // namespace cardioid
