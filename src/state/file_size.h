#pragma once

#include <cstdint>
#include <string>

namespace cardioid {

// Size in bytes of the file that the name reaches, case ignored, or -1.
int32_t FileSize(const std::string& name);
bool FileExists(const std::string& name);

}  // namespace cardioid
