/*
 * Runs the program in a scratch directory made for one session and turns what it leaves there into
 * values a test can compare. The Run variants differ only in the command line they build, and
 * RunProgram starts it, waits and collects status and output. Afterwards the test reads files by
 * name, with LoadScreen and LoadPng parsing them into a Screen or an Image. The directory lives as
 * long as the Session, so successive runs see each other's files.
 */
#include "support/session.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "frontends/common/cp437.h"
#include "support/child_process.h"

namespace cardioid::testing {

namespace {

// Bit 0 of the index adds blue, bit 1 green and bit 2 red at 0xAA, and bit 3 adds 0x55 to each
// channel. Colour 6 is the exception: its green is 0x55, which makes brown.
constexpr std::array<uint32_t, 16> kRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  // The loop has no step of its own: NextUtf8 advances pos. A sequence it cannot decode becomes
  // "?".
  for (std::size_t pos = 0; pos < s.size();) out.push_back(NextUtf8(s, pos).value_or(U'?'));
  return out;
}

std::string EncodeUtf8(const std::u32string& s) {
  std::string out;
  for (const char32_t c : s) AppendUtf8(out, c);
  return out;
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// A number outside 0 to 15 throws std::out_of_range; a negative one becomes a huge index in the
// cast.
uint32_t PcRgb(int color) {
  return kRgb.at(static_cast<std::size_t>(color));
}

// Rows are held as UTF-32, so substr counts cells, not bytes. A length past the row's end is cut
// short: column 79 with length 5 gives two cells of an 80-cell row.
std::string Screen::Text(int r, int c, int length) const {
  return EncodeUtf8(text.at(r - 1).substr(c - 1, length));
}
// One hex digit per cell: "e" gives 14.
int Screen::Fg(int r, int c) const {
  return std::stoi(fgs.at(r - 1).substr(c - 1, 1), nullptr, 16);
}
int Screen::Bg(int r, int c) const {
  return std::stoi(bgs.at(r - 1).substr(c - 1, 1), nullptr, 16);
}

uint32_t Image::At(int x, int y) const {
  // Three bytes per pixel, rows from the top without padding: in an image 4 wide, (1, 2) starts at
  // (2 * 4 + 1) * 3 = 27.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return (uint32_t{rgb.at(i)} << 16) | (uint32_t{rgb.at(i + 1)} << 8) | rgb.at(i + 2);
}

Session::Session() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cardioid-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

Session::~Session() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

Result Session::Run(const std::string& script, const std::vector<std::string>& extra) const {
  std::vector<std::string> args = {"--headless", "--keys", script};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunArgs(args);
}

Result Session::RunArgs(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {CardioidBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

Result Session::RunArgsUnprivileged(const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    const std::string id = std::to_string(kUnprivilegedId);
    // Root's supplementary groups must go too, or they could still grant access.
    argv = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
  }
  argv.push_back(CardioidBinary());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

Result Session::RunArgsUnder(const std::vector<std::string>& wrapper,
                             const std::vector<std::string>& args) const {
  std::vector<std::string> argv = wrapper;
  argv.push_back(CardioidBinary());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

// Output goes to files rather than pipes, so the child cannot block on a full pipe while the test
// waits for it.
Result Session::RunProgram(std::vector<std::string> argv) const {
  const std::filesystem::path out = dir_ / ".stdout";
  const std::filesystem::path err = dir_ / ".stderr";
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot create " + out.string());
  SpawnOptions options;
  options.dir = dir_;
  options.out = out_fd;
  options.err = err_fd;
  const pid_t pid = Spawn(argv, options);
  close(out_fd);
  close(err_fd);
  if (pid < 0) throw std::runtime_error("fork failed");
  // Braced initializers are evaluated left to right, so the child has ended before its output is
  // read.
  Result result{WaitFor(pid), Slurp(out), Slurp(err)};
  // Removed so that Names lists only what the program or the test made.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

std::vector<std::string> Session::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

void Session::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream file(Path(name), std::ios::binary);
  file << bytes;
}

std::string Session::ReadFile(const std::string& name) const {
  return Slurp(Path(name));
}

Screen Session::LoadScreen(const std::string& name) const {
  const auto json = nlohmann::json::parse(ReadFile(name));
  Screen s;
  s.mode = json.at("mode");
  s.row = json.at("cursor").at(0);
  s.col = json.at("cursor").at(1);
  s.fg = json.at("fg");
  s.bg = json.at("bg");
  s.beeps = json.at("beeps");
  for (const auto& row : json.at("text")) s.text.push_back(DecodeUtf8(row.get<std::string>()));
  for (const auto& row : json.at("fgs")) s.fgs.push_back(row.get<std::string>());
  for (const auto& row : json.at("bgs")) s.bgs.push_back(row.get<std::string>());
  return s;
}

// The current directory belongs to the whole process, so nested objects must end in reverse order
// to restore it.
InDirectory::InDirectory(const std::filesystem::path& dir)
    : old_dir_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
  std::filesystem::current_path(old_dir_);
}

Image Session::LoadPng(const std::string& name) const {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string path = Path(name).string();
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error("cannot read PNG " + path);
  }
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  Image result{static_cast<int>(image.width), static_cast<int>(image.height),
               std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr);
  return result;
}

}  // namespace cardioid::testing
