/*
 * Forks and starts the program with its standard error on a pipe, which Wait reads to the end
 * before it collects the exit status.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace cardioid::testing {

Child::Child(const std::filesystem::path& dir, const std::vector<std::string>& args,
             std::optional<rlim_t> file_size_limit) {
  int pipe_fds[2];
  // Close-on-exec shuts both pipe ends in the started program; the copy dup2 makes on standard
  // error stays open.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv = {const_cast<char*>(CARDIOID_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(dir.c_str()) != 0 || dup2(null, STDOUT_FILENO) < 0 ||
        dup2(pipe_fds[1], STDERR_FILENO) < 0) {
      _exit(127);
    }
    if (file_size_limit) {
      const rlimit limit{*file_size_limit, *file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execv(CARDIOID_BINARY, argv.data());
    _exit(127);
  }
  // While the parent held this end, read in Wait would never see the end of the pipe.
  close(pipe_fds[1]);
  err_fd_ = pipe_fds[0];
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (err_fd_ >= 0) close(err_fd_);
}

int Child::Wait() {
  char buffer[4096];
  // Reading comes before waitpid because a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(err_fd_, buffer, sizeof buffer)) > 0;) err_.append(buffer, n);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Stops the destructor from killing a process id already collected.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace cardioid::testing
