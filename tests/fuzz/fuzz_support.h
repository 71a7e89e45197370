#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// A property of the code under test that failed: libFuzzer keeps the input,
// a replay fails the test.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace cardioid::fuzz {

// A directory "work" inside a fresh directory of its own, made once per
// process on a memory file system where there is one, made the current
// directory and removed when the process ends.
const std::filesystem::path& ScratchDirectory();

// Removes everything inside the scratch directory, so that every input
// starts from the same files.
void EmptyScratchDirectory();

}  // namespace cardioid::fuzz
