/*
 * Starts programs with fork and exec, collects what they write through a pipe or a
 * pseudo-terminal, and reaps them. Every start goes through Spawn, which sets up directory,
 * descriptors, environment and limit in the child before the exec. Callers that read output keep
 * one order: close their own copy of the writing end, read to the end, then wait. Waiting first
 * could hang, since a child blocked on a full pipe does not exit.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace cardioid::testing {

namespace {

// Puts `fd` (or /dev/null, or nothing) on the child's descriptor `target`.
bool Redirect(int fd, int target) {
  if (fd == kInherit) return true;
  if (fd == kDiscard) {
    fd = open("/dev/null", O_WRONLY);
    if (fd < 0) return false;
  }
  // The copy does not inherit close-on-exec, so a pipe end opened with O_CLOEXEC survives the exec
  // only as `target`.
  return dup2(fd, target) >= 0;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  // An error ends the loop just as end of file does. Linux reports EIO on a pseudo-terminal's
  // master once the other side is closed everywhere.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

const char* CardioidBinary() {
  return CARDIOID_BINARY;
}

pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  // Below here only the child runs. It leaves by _exit, so that it neither returns into the test
  // nor flushes the test's copied stdio buffers.
  if (pid != 0) return pid;
  if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(127);
  if (!Redirect(options.out, STDOUT_FILENO) || !Redirect(options.err, STDERR_FILENO)) _exit(127);
  for (const auto& name : options.unset) unsetenv(name.c_str());
  // Setting comes after unsetting, so a name in both lists ends up set.
  for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
  if (options.file_size_limit) {
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  execvp(args[0], args.data());
  _exit(127);
}

int ExitStatus(int wait_status) {
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return ExitStatus(status);
}

Output RunForOutput(const std::vector<std::string>& argv, SpawnOptions options) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  options.out = out[1];
  const pid_t pid = Spawn(argv, options);
  // While this process holds a writing end, the read below would not see end of file.
  close(out[1]);
  Output result;
  result.out = ReadAll(out[0]);
  close(out[0]);
  if (pid < 0) throw std::runtime_error("fork failed");
  result.status = WaitFor(pid);
  return result;
}

Output RunOnTerminal(const std::vector<std::string>& argv, SpawnOptions options) {
  int master = -1;
  int terminal = -1;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  options.err = terminal;
  if (options.out == kInherit) options.out = terminal;
  const pid_t pid = Spawn(argv, options);
  close(terminal);
  Output result;
  result.out = ReadAll(master);
  close(master);
  if (pid < 0) throw std::runtime_error("fork failed");
  result.status = WaitFor(pid);
  return result;
}

Child::Child(const std::filesystem::path& dir, const std::vector<std::string>& args,
             std::optional<rlim_t> file_size_limit) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {CardioidBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options;
  options.dir = dir;
  options.out = kDiscard;
  options.err = pipe_fds[1];
  options.file_size_limit = file_size_limit;
  pid_ = Spawn(argv, options);
  close(pipe_fds[1]);
  err_fd_ = pipe_fds[0];
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

Child::~Child() {
  // Wait resets pid_, so a child already reaped is not signalled under an id that may have been
  // reused.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (err_fd_ >= 0) close(err_fd_);
}

int Child::Wait() {
  err_ += ReadAll(err_fd_);
  const int status = WaitFor(pid_);
  pid_ = -1;
  return status;
}

}  // namespace cardioid::testing
