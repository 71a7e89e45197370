#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cardioid::testing {

// The screen state a headless session wrote with {screen FILE}.
struct Screen {
  int mode = 0;
  int row = 0;  // cursor
  int col = 0;
  int fg = 0;
  int bg = 0;
  int beeps = 0;
  std::vector<std::u32string> text;  // 25 rows of 80 characters
  std::vector<std::string> fgs;      // 25 rows of 80 hex digits
  std::vector<std::string> bgs;

  // The characters at row, col (1-based) as UTF-8, `length` cells long.
  std::string Text(int row, int col, int length) const;
  std::string Line(int row) const { return Text(row, 1, 80); }
  int Fg(int row, int col) const;
  int Bg(int row, int col) const;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  // The pixel's colour as 0xRRGGBB.
  uint32_t At(int x, int y) const;
  bool operator==(const Image&) const = default;
};

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A headless session in a fresh scratch directory of its own.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  // Runs cardioid --headless --keys script (plus extra arguments) here.
  Result Run(const std::string& script, const std::vector<std::string>& extra = {}) const;
  // Runs with arbitrary arguments.
  Result RunArgs(const std::vector<std::string>& args) const;
  // The same as the unprivileged user when the test runs as root (who may
  // write anywhere), so that file permissions bind the program.
  Result RunArgsUnprivileged(const std::vector<std::string>& args) const;
  // The same under `wrapper`, a program that runs the rest of its command
  // line: {"prlimit", "--as=BYTES"}.
  Result RunArgsUnder(const std::vector<std::string>& wrapper,
                      const std::vector<std::string>& args) const;

  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  // The names of the directory's entries, sorted: to see that nothing appeared.
  std::vector<std::string> Names() const;
  Screen LoadScreen(const std::string& name) const;
  Image LoadPng(const std::string& name) const;

 private:
  Result RunProgram(std::vector<std::string> argv) const;

  std::filesystem::path dir_;
};

// The unprivileged user and group a test run as root runs the program as.
inline constexpr unsigned kUnprivilegedId = 65534;

// Makes `dir` the current directory for as long as it lives, so that the
// program's code run in this process works there.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path old_dir_;
};

// The PC colour numbers 0 to 15 as 0xRRGGBB.
uint32_t PcRgb(int color);

}  // namespace cardioid::testing
