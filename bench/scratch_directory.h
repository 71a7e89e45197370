#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace cardioid::bench {

// Makes a fresh directory the current one for as long as it lives.
class ScratchDirectory {
 public:
  ScratchDirectory() : home_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cardioid-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

 private:
  std::filesystem::path home_;
  std::filesystem::path path_;
};

}  // namespace cardioid::bench
