#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cardioid::testing {

// cardioid started in `dir` with `args`, running beside the test: standard
// output discarded, standard error kept. An optional limit on the size of
// the files it writes, as `prlimit --fsize` sets it.
class Child {
 public:
  Child(const std::filesystem::path& dir, const std::vector<std::string>& args,
        std::optional<rlim_t> file_size_limit = std::nullopt);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits for the end: the exit status, or 128 plus the signal that ended it.
  int Wait();
  // What it wrote to standard error; after Wait.
  const std::string& Err() const { return err_; }

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::string err_;
};

}  // namespace cardioid::testing
