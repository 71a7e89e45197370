#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "platform/program_exit.h"

namespace cardioid {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

bool HasDrivePrefix(const std::string& name) {
  return name.size() > 2 && name[1] == ':';
}

struct SplitName {
  std::string dir;  // "" for the current directory, else ends with '/'
  std::string base;
};

SplitName Split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Retries a system call that was interrupted by a signal.
template <typename Call>
auto Retry(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

std::optional<std::string> ResolveDosName(const std::string& name) {
  if (HasDrivePrefix(name)) return std::nullopt;
  const SplitName split = Split(name);
  if (split.base.empty() || Exists(name)) return name;
  DIR* dir = opendir(split.dir.empty() ? "." : split.dir.c_str());
  if (dir == nullptr) return name;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, split.base.c_str()) == 0 &&
        (!found || split.dir + entry->d_name < *found)) {
      found = split.dir + entry->d_name;
    }
  }
  closedir(dir);
  return found ? found : name;
}

int64_t DosFileSize(const std::string& name) {
  const auto path = ResolveDosName(name);
  struct stat st {};
  if (!path || stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

std::vector<std::string> DosDirectory() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    struct stat st {};
    if (entry->d_name[0] != '.' && stat(entry->d_name, &st) == 0 && S_ISREG(st.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return names;
}

InputFile::InputFile(const std::string& name) : name_(name), buffer_(kBufferSize) {
  const auto path = ResolveDosName(name);
  if (!path) FatalFileError("open", name, ENODEV);
  fd_ = Retry([&] { return open(path->c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd_ < 0) FatalFileError("open", name, errno);
  struct stat st {};
  if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    FatalFileError("open", name, EISDIR);
  }
}

InputFile::~InputFile() {
  Close();
}

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pos_ = len_ = 0;
}

bool InputFile::AtEnd() {
  if (pos_ < len_) return false;
  Fill();
  return pos_ >= len_;
}

void InputFile::Fill() {
  pos_ = len_ = 0;
  if (fd_ < 0) return;
  const ssize_t n = Retry([&] { return read(fd_, buffer_.data(), buffer_.size()); });
  if (n < 0) FatalFileError("read", name_, errno);
  len_ = static_cast<std::size_t>(n);
}

ReplacementFile::ReplacementFile(const std::string& name) : name_(name) {
  const auto resolved = ResolveDosName(name);
  if (!resolved) FatalFileError("create", name, ENODEV);
  target_ = *resolved;
  // Replace the file a symbolic link points to, not the link.
  char real[PATH_MAX];
  if (realpath(target_.c_str(), real) != nullptr) target_ = real;

  struct stat st {};
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) FatalFileError("create", name, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe cannot be replaced: write to it directly.
    fd_ = Retry([&] { return open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); });
    if (fd_ < 0) FatalFileError("create", name, errno);
    target_.clear();
    return;
  }
  const std::string dir = Split(target_).dir.empty() ? "." : Split(target_).dir;
  fd_ = Retry([&] { return open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
  if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    FatalFileError("create", name, errno);
  }
  if (fd_ < 0) {
    temp_ = Split(target_).dir + "." + Split(target_).base + ".XXXXXX";
    fd_ = mkstemp(temp_.data());
    if (fd_ < 0) {
      temp_.clear();
      FatalFileError("create", name, errno);
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
  if (exists) fchmod(fd_, st.st_mode & 07777);
  buffer_.reserve(kBufferSize);
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

void ReplacementFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  if (buffer_.size() >= kBufferSize) Flush();
}

void ReplacementFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n =
        Retry([&] { return write(fd_, buffer_.data() + done, buffer_.size() - done); });
    if (n < 0) FatalFileError("write", name_, errno);
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void ReplacementFile::Commit() {
  Flush();
  if (!target_.empty()) {
    if (fsync(fd_) != 0) FatalFileError("write", name_, errno);
    if (temp_.empty()) {
      // Give the unnamed file a name beside the target, then move it over.
      std::random_device random;
      temp_ = Split(target_).dir + "." + Split(target_).base + "." + std::to_string(random());
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        temp_.clear();
        FatalFileError("create", name_, error);
      }
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) FatalFileError("create", name_, errno);
    temp_.clear();
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) FatalFileError("write", name_, errno);
}

}  // namespace cardioid
