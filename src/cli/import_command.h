#pragma once

#include <span>
#include <string>

namespace cardioid {

// cardioid import IMAGE.png NAME: writes NAME.par from the image's
// Cardioid-Region, so that the picture can be generated again.
void ImportCommand(std::span<const std::string> args);

}  // namespace cardioid
