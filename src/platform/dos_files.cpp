#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/program_exit.h"
#include "platform/system_calls.h"

namespace cardioid {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kMaxLinks = 40;  // as many symbolic links as the system follows in one path
const std::string kNotRegular = "not a regular file";

// The signal that came while SignalsHeld held them, or 0; all a handler may touch.
std::atomic<int> g_held_signal{0};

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

// The path a write to `path` reaches: the file at the end of its symbolic
// links, also when that file does not exist yet, so that the link stays a
// link. A path that is no link is the path itself.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) != nullptr) return real;
    std::string link(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length <= 0) return path;
    link.resize(static_cast<std::size_t>(length));
    path = link.front() == '/' ? link : Split(path).dir + link;
  }
  return path;
}

// The hidden name beside a file under which its replacement is given a name
// before it is moved over the file. It is the same for every replacement of
// the file, so a replacement removes the leftover of one that was killed; it
// fits wherever the file's own name fits; and as it does not end in .par or
// .pic, no work file can have it.
std::string TemporaryName(const std::string& base) {
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : base) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211u;
  constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".cardioid-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 15];
  return name + ".tmp";
}

// Whether an access list widens or narrows what the mode bits of the file
// say: a rename would lose it.
bool HasAccessList(int fd) {
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0;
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
  // Not blocking: a named pipe with no writer must not hold the program.
  fd_ = Retry([&] {
    return System().open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  });
  if (fd_ < 0) FatalFileError("open", name, errno);
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    if (S_ISDIR(st.st_mode)) FatalFileError("open", name, EISDIR);
    FatalFileError("open", name, kNotRegular);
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
  const ssize_t n = Retry([&] { return System().read(fd_, buffer_.data(), buffer_.size()); });
  if (n < 0) FatalFileError("read", name_, errno);
  len_ = static_cast<std::size_t>(n);
}

SignalsHeld::SignalsHeld() {
  // Handlers, not a blocked mask, as a mask holds on one thread only.
  struct sigaction hold {};
  hold.sa_handler = [](int signal) { g_held_signal = signal; };
  sigemptyset(&hold.sa_mask);
  hold.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEnding.size(); ++i) sigaction(kEnding[i], &hold, &previous_[i]);
}

SignalsHeld::~SignalsHeld() {
  for (std::size_t i = 0; i < kEnding.size(); ++i) sigaction(kEnding[i], &previous_[i], nullptr);
  if (const int signal = g_held_signal.exchange(0)) raise(signal);
}

ReplacementFile::ReplacementFile(const std::string& name)
    : ReplacementFile(name, ResolveDosName(name)) {}

ReplacementFile::ReplacementFile(const HostPath& path) : ReplacementFile(path.path, path.path) {}

ReplacementFile::ReplacementFile(const std::string& name, const std::optional<std::string>& path)
    : name_(name) {
  if (!path) FatalFileError("create", name, ENODEV);
  target_ = FollowLinks(*path);
  temp_ = Split(target_).dir + TemporaryName(Split(target_).base);
  exists_ = stat(target_.c_str(), &old_) == 0;
  if (exists_ && S_ISDIR(old_.st_mode)) FatalFileError("create", name, EISDIR);
  if (exists_ && !S_ISREG(old_.st_mode)) FatalFileError("create", name, kNotRegular);
  int target_fd = -1;
  if (exists_) {
    // Whether the file may be changed is for its own permissions to say, as
    // for a plain open for writing; not blocking, should it be a pipe by now.
    target_fd = Retry([&] {
      return System().open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    });
    if (target_fd < 0) FatalFileError("create", name, errno);
    if (fstat(target_fd, &old_) != 0 || !S_ISREG(old_.st_mode)) {
      close(target_fd);
      FatalFileError("create", name, kNotRegular);
    }
  }
  ChooseWay(target_fd);
  buffer_.reserve(kBufferSize);
}

void ReplacementFile::ChooseWay(int target_fd) {
  const auto in_place = [&] {
    way_ = Way::kInPlace;
    fd_ = target_fd;
  };
  // Other names of the file, or its access list, would not follow a rename.
  if (exists_ && (old_.st_nlink > 1 || HasAccessList(target_fd))) return in_place();
  int fd = MakeFile(false);
  int error = errno;
  if (fd < 0 && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
    // No unnamed files here: try a named one, which lives only at Commit.
    way_ = Way::kNamed;
    const SignalsHeld held;
    fd = MakeFile(true);
    error = errno;
    if (fd >= 0) {
      unlink(temp_.c_str());
      temp_named_ = false;
    }
  }
  if (fd < 0) {
    // A directory that takes no new files can still hold a file that takes writes.
    if (exists_ && (error == EACCES || error == EPERM)) return in_place();
    if (target_fd >= 0) close(target_fd);
    FatalFileError("create", name_, error);
  }
  const bool keeps = TakeAttributes(fd);
  if (way_ == Way::kNamed || !keeps) {
    close(fd);
    fd = -1;
  }
  if (!keeps) return in_place();
  if (target_fd >= 0) close(target_fd);
  fd_ = fd;
}

int ReplacementFile::MakeFile(bool named) {
  if (!named) {
    const std::string dir = Split(target_).dir.empty() ? "." : Split(target_).dir;
    return Retry(
        [&] { return System().open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
  }
  unlink(temp_.c_str());  // the leftover of a replacement that was killed
  const int fd = Retry([&] {
    return System().open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  });
  temp_named_ = fd >= 0;
  return fd;
}

bool ReplacementFile::TakeAttributes(int fd) const {
  if (!exists_) return true;
  if (HasAccessList(fd)) return false;
  // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
  struct stat st {};
  return fchown(fd, old_.st_uid, old_.st_gid) == 0 && fchmod(fd, old_.st_mode & 07777) == 0 &&
         fstat(fd, &st) == 0 && st.st_uid == old_.st_uid && st.st_gid == old_.st_gid &&
         (st.st_mode & 07777) == (old_.st_mode & 07777);
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) close(fd_);
  if (temp_named_) unlink(temp_.c_str());
}

void ReplacementFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  // Only an unnamed file takes the bytes as they come; any other is written
  // in one go at Commit, from the whole file held here (a picture is at
  // most 256,000 bytes).
  if (way_ == Way::kUnnamed && buffer_.size() >= kBufferSize) Flush();
}

void ReplacementFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n =
        Retry([&] { return System().write(fd_, buffer_.data() + done, buffer_.size() - done); });
    if (n <= 0) FatalFileError("write", name_, n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  written_ += done;
  buffer_.clear();
}

void ReplacementFile::Sync() {
  if (System().fsync(fd_) != 0) FatalFileError("write", name_, errno);
}

void ReplacementFile::CloseFile() {
  const int fd = fd_;
  fd_ = -1;
  if (System().close(fd) != 0) FatalFileError("write", name_, errno);
}

void ReplacementFile::Commit() {
  if (way_ != Way::kInPlace) return CommitReplacement();
  // Over the old bytes, and then cut to the new length.
  Flush();
  if (Retry([&] { return System().ftruncate(fd_, static_cast<off_t>(written_)); }) != 0) {
    FatalFileError("write", name_, errno);
  }
  Sync();
  CloseFile();
}

void ReplacementFile::CommitReplacement() {
  if (way_ == Way::kUnnamed) {
    Flush();
    Sync();
  }
  // From the first name of the new file to its move over the old one, a
  // signal to end waits, so that it cannot leave the name behind; on a
  // failure the destructor removes the name before the signal is let through.
  held_.emplace();
  if (way_ == Way::kNamed) {
    fd_ = MakeFile(true);
    if (fd_ < 0) FatalFileError("create", name_, errno);
    TakeAttributes(fd_);
    Flush();
    Sync();
  } else {
    unlink(temp_.c_str());  // the leftover of a replacement that was killed
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (System().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      FatalFileError("create", name_, errno);
    }
    temp_named_ = true;
  }
  CloseFile();
  if (System().rename(temp_.c_str(), target_.c_str()) != 0) FatalFileError("create", name_, errno);
  temp_named_ = false;
  held_.reset();
}

}  // namespace cardioid
