/*
 * Gives the process one scratch directory, made and entered as the current directory on the first
 * ScratchDirectory() call, so relative file names land there; it is removed at normal exit.
 */
#include "fuzz_support.h"

#include <stdlib.h>

#include <string>

namespace cardioid::fuzz {

namespace {

std::filesystem::path Base() {
  const std::filesystem::path shm = "/dev/shm";
  std::error_code error;
  // With the error code, a missing /dev/shm gives false instead of throwing.
  return std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
}

std::filesystem::path MakeScratch() {
  // mkdtemp overwrites the X's in place, so `pattern` then holds the real path.
  std::string pattern = (Base() / "cardioid-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("cardioid fuzz: mkdtemp");
    std::abort();
  }
  const std::filesystem::path work = std::filesystem::path(pattern) / "work";
  std::filesystem::create_directory(work);
  std::filesystem::current_path(work);
  std::atexit([] {
    std::error_code ignored;
    // The parent is the mkdtemp directory, so "work" goes with it.
    std::filesystem::remove_all(ScratchDirectory().parent_path(), ignored);
  });
  return work;
}

}  // namespace

const std::filesystem::path& ScratchDirectory() {
  // Never destroyed, so that the clean-up at exit can still use it.
  static const auto* work = new std::filesystem::path(MakeScratch());
  return *work;
}

void EmptyScratchDirectory() {
  // Only the entries go: the directory itself stays, being the current one.
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDirectory())) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace cardioid::fuzz
