#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cardioid::testing {

// The program under test, as the build made it.
const char* CardioidBinary();

// Standard output or error of a child: a descriptor of the test's, or one of these.
inline constexpr int kInherit = -1;  // the test's own
inline constexpr int kDiscard = -2;  // /dev/null

// How a child program starts.
struct SpawnOptions {
  std::filesystem::path dir;  // its working directory; the test's when empty
  int out = kInherit;
  int err = kInherit;
  std::vector<std::pair<std::string, std::string>> env;  // set for it
  std::vector<std::string> unset;                        // removed for it
  // A limit on the size of the files it writes, as `prlimit --fsize` sets it.
  std::optional<rlim_t> file_size_limit;
};

// Starts argv[0] (looked up on PATH when it names no directory) beside the
// test; its process id, or -1 when it could not be started. A child that
// cannot set itself up, or exec, ends with status 127.
pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// The exit status a waitpid status stands for, or 128 plus the signal that
// ended the process, as a shell reports it.
int ExitStatus(int wait_status);
// Waits for a child to end; its exit status as above.
int WaitFor(pid_t pid);

struct Output {
  int status = -1;
  std::string out;
};
// Runs a program to its end; its exit status and what it wrote to standard
// output. options.out is taken by the pipe that reads it.
Output RunForOutput(const std::vector<std::string>& argv, SpawnOptions options = {});
// Runs a program to its end with standard error on a terminal, and standard
// output too unless options.out sends it elsewhere; its exit status and what
// it wrote to the terminal.
Output RunOnTerminal(const std::vector<std::string>& argv, SpawnOptions options = {});

// cardioid started in `dir` with `args`, running beside the test: standard
// output discarded, standard error kept. An optional limit on the size of
// the files it writes.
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
