#pragma once

#include <span>
#include <string>

namespace cardioid {

// cardioid export NAME [options]: writes NAME.pic as a PNG, as Display
// shows it, each PC pixel a block of the chosen size.
void ExportCommand(std::span<const std::string> args);

}  // namespace cardioid
