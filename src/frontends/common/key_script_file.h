#pragma once

#include <cstddef>
#include <string>

namespace cardioid {

// The largest key script a file may hold: far more than any session types,
// little enough to hold in memory.
inline constexpr std::size_t kKeyScriptFileLimit = std::size_t{16} << 20;

// The whole text of the key-script file `path`, a regular file, a pipe or a
// device, read to its end but never more than `limit` bytes and one more to
// tell. Throws ProgramExit: status 1 and "cardioid: cannot open|read
// '<path>': <reason>" when it cannot be read, status 2 when it holds more
// than `limit` bytes.
std::string ReadKeyScriptFile(const std::string& path, std::size_t limit = kKeyScriptFileLimit);

}  // namespace cardioid
