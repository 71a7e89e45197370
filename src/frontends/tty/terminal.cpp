#include "frontends/tty/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/program_exit.h"

namespace cardioid {

namespace {

// What the signal handlers record. Handlers can reach nothing else, so this
// is the one place that has to be global.
struct SignalFlags {
  std::atomic<int> exit{0};
  std::atomic<int> resized{0};
  std::atomic<int> suspend{0};
  std::atomic<int> continued{0};
  std::atomic<int> wake_fd{-1};  // written to wake a Read
};
static_assert(std::atomic<int>::is_always_lock_free);
SignalFlags g_signals;

void OnSignal(int signal) {
  const int saved_errno = errno;
  switch (signal) {
    case SIGWINCH:
      g_signals.resized = 1;
      break;
    case SIGTSTP:
      g_signals.suspend = 1;
      break;
    case SIGCONT:
      g_signals.continued = 1;
      break;
    default:
      g_signals.exit = signal;
      break;
  }
  const int fd = g_signals.wake_fd;
  if (fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] const auto written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void InstallHandler(int signal, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file operations elsewhere must not fail with EINTR
  sigaction(signal, &action, previous);
}

// Writes to the terminal while restoring it: nothing may throw here.
void WriteQuietly(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// xterm's mouse reporting: presses and releases (1000), moves with a button
// held (1002), in the SGR form (1006), which has no limit on the cell and is
// told apart from keys. Switched off in the reverse order.
constexpr const char* kMouseOn = "\x1B[?1000h\x1B[?1002h\x1B[?1006h";
constexpr const char* kMouseOff = "\x1B[?1006l\x1B[?1002l\x1B[?1000l";

[[noreturn]] void TerminalGone() {
  throw ProgramExit{128 + SIGHUP, ""};
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string Terminal::WhyNot() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "standard input and output are not both a terminal";
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "TERM is not set, so the terminal's type is unknown";
  if (!ReadTerminalCaps(term, "")) {
    return "the terminal type TERM=" + Printable(term) + " cannot address the cursor";
  }
  return "the terminal cannot be set up";
}

std::unique_ptr<Terminal> Terminal::Open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  auto caps = ReadTerminalCaps(Environment("TERM"), Environment("COLORTERM"));
  if (!caps) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  g_signals.wake_fd = fds[1];
  std::unique_ptr<Terminal> terminal(new Terminal(std::move(*caps), fds[0]));
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    InstallHandler(kSignals[i], &terminal->previous_[i]);
  }
  tcgetattr(STDIN_FILENO, &terminal->saved_);
  terminal->Enter();
  return terminal;
}

Terminal::Terminal(TerminalCaps caps, int wake_read)
    : caps_(std::move(caps)), wake_read_(wake_read) {}

Terminal::~Terminal() {
  Leave();
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  const int wake_write = g_signals.wake_fd.exchange(-1);
  close(wake_write);
  close(wake_read_);
}

void Terminal::Enter() {
  termios raw = saved_;
  // Keys one by one, unechoed, Enter as CR. Ctrl-C, Ctrl-\ and Ctrl-Z stay
  // signals, so that they work even while the program is busy.
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  Write(caps_.enter_screen + caps_.keypad_on + caps_.hide_cursor + kMouseOn +
        "\x1B[0m\x1B[H\x1B[2J");
}

void Terminal::Leave() noexcept {
  WriteQuietly(kMouseOff + ("\x1B[0m" + caps_.show_cursor + caps_.keypad_off + caps_.leave_screen));
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
}

Terminal::Size Terminal::QuerySize() const {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    return {80, 25, 0, 0};  // a terminal that does not tell: take the PC's
  }
  return {ws.ws_col, ws.ws_row, ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
}

void Terminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, -1);
    } else if (n == 0 || errno != EINTR) {
      TerminalGone();
    }
  }
}

std::string Terminal::Read(std::optional<Clock::time_point> deadline) {
  int timeout = -1;
  if (deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_read_, POLLIN, 0}};
  if (poll(fds, 2, timeout) <= 0) return {};
  if (fds[1].revents != 0) {
    char drain[64];
    while (read(wake_read_, drain, sizeof drain) > 0) {
    }
  }
  if (fds[0].revents == 0) return {};
  char buffer[4096];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {};
  TerminalGone();  // end of input or an error: the terminal hung up
}

Terminal::Signals Terminal::TakeSignals() {
  return {g_signals.exit.exchange(0), g_signals.resized.exchange(0) != 0,
          g_signals.suspend.exchange(0) != 0, g_signals.continued.exchange(0) != 0};
}

void Terminal::Suspend() {
  Leave();
  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);  // stops here until continued
  sigaction(SIGTSTP, &ours, nullptr);
  tcgetattr(STDIN_FILENO, &saved_);  // the modes the shell left for us
  g_signals.continued = 0;
  Enter();
}

void Terminal::Resume() {
  Enter();
}

bool Terminal::FollowStops(const Signals& signals, std::string_view before_stop) {
  if (signals.suspend) {
    Write(before_stop);
    Suspend();
  } else if (signals.continued) {
    Resume();
  }
  return signals.resized || signals.suspend || signals.continued;
}

}  // namespace cardioid
