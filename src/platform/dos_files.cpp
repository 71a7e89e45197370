#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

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

bool ProtectedLinks() {
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int value = 0;
  return static_cast<bool>(setting >> value) && value != 0;
}

// The path of an open file as the system names it.
std::optional<std::string> PathOf(int fd) {
  std::string path(PATH_MAX, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || length >= PATH_MAX) return std::nullopt;
  path.resize(static_cast<std::size_t>(length));
  return path;
}

// The path a write to `path` reaches: the file at the end of its symbolic
// links, also when that file does not exist yet, so that the link stays a
// link. A path that is no link is the path itself. None for links that lead
// round in a loop (or further than the system follows). The system follows
// the links to a file that exists, under its own rules; a link to a file not
// there yet is followed here under the same rules, so that a link planted
// in /tmp by another user leads nowhere it would not. Where the system will
// not follow, the path itself is the answer, and the write reports why.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
      std::optional<std::string> real = PathOf(fd);
      close(fd);
      char resolved[PATH_MAX];
      if (!real && realpath(path.c_str(), resolved) != nullptr) real = resolved;
      return real.value_or(path);
    }
    if (errno == ELOOP) return std::nullopt;
    if (errno != ENOENT) return path;
    std::string link(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length <= 0) return path;
    const std::string dir = Split(path).dir.empty() ? "." : Split(path).dir;
    struct stat link_stat {};
    struct stat dir_stat {};
    if (lstat(path.c_str(), &link_stat) == 0 && stat(dir.c_str(), &dir_stat) == 0 &&
        !MayFollowLink(link_stat, dir_stat, geteuid(), ProtectedLinks())) {
      return path;
    }
    link.resize(static_cast<std::size_t>(length));
    path = link.front() == '/' ? link : Split(path).dir + link;
  }
  return std::nullopt;
}

// `.cardioid-<16 hex digits>.tmp`, the digits those of `bits`.
std::string HiddenName(uint64_t bits) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".cardioid-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(bits >> shift) & 15];
  return name + ".tmp";
}

// The hidden name beside a file under which its replacement is given a name
// before it is moved over the file. It is the same for every replacement of
// the file, so a replacement removes the leftover of one that was killed; it
// fits wherever the file's own name fits; and as it does not end in .par or
// .pic, no work file can have it.
std::string TemporaryName(const std::string& base) {
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : base) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211u;
  return HiddenName(hash);
}

// A hidden name that nobody can foresee, or none when the system gives no
// random bits.
std::optional<std::string> RandomName() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return std::nullopt;
  return HiddenName(bits);
}

// As many fresh names as are tried before giving up: only someone who can
// read the random bits could take them all.
constexpr int kNameAttempts = 16;

bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A file of `mode` under a fresh hidden name in `dir` ("" or ending in '/'),
// open to read and write, and unlinked at once: a file with no name on a file
// system that has no unnamed files. -1 and errno on failure.
int NamelessFile(const std::string& dir, mode_t mode) {
  const SignalsHeld held;  // so that no signal to end leaves the name behind
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const auto name = RandomName();
    if (!name) return -1;
    const std::string path = dir + *name;
    const int fd = Retry([&] {
      return System().open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    });
    if (fd >= 0) {
      unlink(path.c_str());
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// A file with no name in `dir` ("" or ending in '/'), open to read and write.
int UnnamedFile(const std::string& dir, mode_t mode) {
  const std::string open_dir = dir.empty() ? "." : dir;
  const int fd =
      Retry([&] { return System().open(open_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
  if (fd >= 0 || !NoUnnamedFiles(errno)) return fd;
  return NamelessFile(dir, mode);
}

// Removes the hidden name `path` if it is a leftover of a replacement that was
// killed: a regular file of this user's that no replacement under way holds
// locked. Whether the name is free now.
bool RemoveLeftover(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | kFlags);
  if (fd < 0) return false;
  // Locked while it is removed, so that no other replacement takes it for its
  // own leftover at the same time.
  struct stat now {};
  const bool removed = fstat(fd, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
                       flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path.c_str()) == 0;
  close(fd);
  return removed;
}

// The file's access list, as the system stores it; none when it has none.
std::optional<std::string> AccessList(int fd) {
  constexpr const char* kAccessList = "system.posix_acl_access";
  for (;;) {
    const ssize_t size = fgetxattr(fd, kAccessList, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = fgetxattr(fd, kAccessList, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      return list;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

}  // namespace

bool MayFollowLink(const struct stat& link, const struct stat& dir, uid_t follower,
                   bool protected_links) {
  const bool open_to_all = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !protected_links || !open_to_all || link.st_uid == follower || link.st_uid == dir.st_uid;
}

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
  size_ = static_cast<uint64_t>(st.st_size);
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
  const auto target = FollowLinks(*path);
  if (!target) FatalFileError("create", name, ELOOP);
  target_ = *target;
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
    old_acl_ = AccessList(target_fd);
  }
  ChooseWay(target_fd);
  buffer_.reserve(kBufferSize);
}

void ReplacementFile::ChooseWay(int target_fd) {
  const auto in_place = [&](int scratch_fd) {
    way_ = Way::kInPlace;
    fd_ = target_fd;
    scratch_fd_ = scratch_fd >= 0 ? scratch_fd : MakeScratch();
  };
  // Other names of the file would not follow a rename.
  if (exists_ && old_.st_nlink > 1) return in_place(-1);
  // The new file itself, unnamed; where the file system has no unnamed files,
  // a nameless one beside it that holds the bytes until Commit copies them
  // into a named one, made as this one was.
  const std::string dir = Split(target_).dir;
  const std::string open_dir = dir.empty() ? "." : dir;
  int fd =
      Retry([&] { return System().open(open_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
  if (fd < 0 && NoUnnamedFiles(errno)) {
    way_ = Way::kNamed;
    fd = NamelessFile(dir, 0666);
  }
  const int error = errno;
  if (fd < 0) {
    // A directory that takes no new files can still hold a file that takes writes.
    if (exists_ && (error == EACCES || error == EPERM)) return in_place(-1);
    if (target_fd >= 0) close(target_fd);
    FatalFileError("create", name_, error);
  }
  // Where a new file cannot stand in for the old one, it serves as the scratch
  // file of a write in place.
  if (!TakeAttributes(fd)) return in_place(fd);
  if (target_fd >= 0) close(target_fd);
  (way_ == Way::kNamed ? scratch_fd_ : fd_) = fd;
}

// A file with no name that holds the new bytes until they are copied into
// place: beside the target where its directory takes one, else in the
// temporary directory.
int ReplacementFile::MakeScratch() const {
  constexpr mode_t kPrivate = 0600;
  int fd = UnnamedFile(Split(target_).dir, kPrivate);
  if (fd >= 0) return fd;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmp_dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (tmp_dir.back() != '/') tmp_dir += '/';
  fd = UnnamedFile(tmp_dir, kPrivate);
  if (fd < 0) FatalFileError("create", name_, errno);
  return fd;
}

bool ReplacementFile::TakeAttributes(int fd) const {
  if (!exists_) return true;
  // The owner first: a change of owner clears the set-user-ID and set-group-ID
  // bits. The mode then sets the access list's mask, so the list is compared
  // last: one inherited from the directory, as the old file's was, is the same.
  struct stat st {};
  return fchown(fd, old_.st_uid, old_.st_gid) == 0 && fchmod(fd, old_.st_mode & 07777) == 0 &&
         fstat(fd, &st) == 0 && st.st_uid == old_.st_uid && st.st_gid == old_.st_gid &&
         (st.st_mode & 07777) == (old_.st_mode & 07777) && AccessList(fd) == old_acl_;
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) close(fd_);
  if (scratch_fd_ >= 0) close(scratch_fd_);
  if (temp_named_) unlink(temp_.c_str());
  if (lock_fd_ >= 0) close(lock_fd_);
}

void ReplacementFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  if (buffer_.size() >= kBufferSize) Flush();
}

void ReplacementFile::WriteAll(int fd, const uint8_t* bytes, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = Retry([&] { return System().write(fd, bytes + done, size - done); });
    if (n <= 0) FatalFileError("write", name_, n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
}

void ReplacementFile::Flush() {
  WriteAll(scratch_fd_ >= 0 ? scratch_fd_ : fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
}

// The scratch file's bytes, written into the new file from its start; their count.
off_t ReplacementFile::CopyScratch() {
  if (lseek(scratch_fd_, 0, SEEK_SET) != 0) FatalFileError("write", name_, errno);
  buffer_.resize(kBufferSize);
  off_t copied = 0;
  for (;;) {
    const ssize_t n =
        Retry([&] { return System().read(scratch_fd_, buffer_.data(), buffer_.size()); });
    if (n < 0) FatalFileError("write", name_, errno);
    if (n == 0) return copied;
    WriteAll(fd_, buffer_.data(), static_cast<std::size_t>(n));
    copied += n;
  }
}

void ReplacementFile::Sync() const {
  if (System().fsync(fd_) != 0) FatalFileError("write", name_, errno);
}

void ReplacementFile::CloseFile() {
  const int fd = fd_;
  fd_ = -1;
  if (System().close(fd) != 0) FatalFileError("write", name_, errno);
}

void ReplacementFile::Commit() {
  Flush();
  if (way_ == Way::kInPlace) return CommitInPlace();
  if (way_ == Way::kUnnamed) Sync();
  // From the first name of the new file to its move over the old one, a
  // signal to end waits, so that it cannot leave the name behind; on a
  // failure the destructor removes the name before the signal is let through.
  held_.emplace();
  if (way_ == Way::kUnnamed) {
    NameUnnamedFile();
  } else {
    CreateNamedFile();
    TakeAttributes(fd_);
    CopyScratch();
    Sync();
  }
  CloseFile();
  if (System().rename(temp_.c_str(), target_.c_str()) != 0) FatalFileError("create", name_, errno);
  temp_named_ = false;
  close(lock_fd_);
  lock_fd_ = -1;
  held_.reset();
}

void ReplacementFile::CommitInPlace() {
  // From the first byte over the old ones to the last sync, a signal to end
  // waits, so that it cannot leave the new bytes followed by the old file's.
  held_.emplace();
  const off_t length = CopyScratch();
  if (Retry([&] { return System().ftruncate(fd_, length); }) != 0) {
    FatalFileError("write", name_, errno);
  }
  Sync();
  CloseFile();
  held_.reset();
}

// Locks the new file, through a second descriptor that keeps the lock after
// the file is closed, so that a replacement of the same file at the same time
// does not take it for a leftover. False only when someone else holds it
// locked (where the file system has no locks, none can be taken).
bool ReplacementFile::LockNewFile() {
  lock_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return lock_fd_ < 0 || flock(lock_fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

std::string ReplacementFile::FreshName() const {
  const auto name = RandomName();
  if (!name) FatalFileError("create", name_, errno);
  return Split(target_).dir + *name;
}

// Gives the new file the hidden name beside the target, or a fresh one where
// that name is taken by anything but a leftover of this user's.
void ReplacementFile::NameUnnamedFile() {
  LockNewFile();  // no one else can open a file with no name
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  bool free = RemoveLeftover(temp_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt, free = false) {
    if (!free) temp_ = FreshName();
    if (System().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_named_ = true;
      return;
    }
    if (errno != EEXIST) FatalFileError("create", name_, errno);
  }
  FatalFileError("create", name_, EEXIST);
}

// The new file made under the hidden name beside the target, or a fresh one
// where that name is taken by anything but a leftover of this user's.
void ReplacementFile::CreateNamedFile() {
  bool free = RemoveLeftover(temp_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt, free = false) {
    if (!free) temp_ = FreshName();
    fd_ = Retry([&] {
      return System().open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    });
    if (fd_ < 0 && errno != EEXIST) FatalFileError("create", name_, errno);
    if (fd_ < 0) continue;
    temp_named_ = true;
    // Until it is locked, another replacement may take it for a leftover and
    // remove it; then it has no name, and the next is tried. A lock held by
    // anyone else also leaves the file to be removed later.
    struct stat st {};
    if (LockNewFile() && fstat(fd_, &st) == 0 && st.st_nlink > 0) return;
    close(fd_);
    if (lock_fd_ >= 0) close(lock_fd_);
    fd_ = lock_fd_ = -1;
    temp_named_ = false;
  }
  FatalFileError("create", name_, EEXIST);
}

}  // namespace cardioid
