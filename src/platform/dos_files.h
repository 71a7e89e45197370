#pragma once

#include <sys/stat.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cardioid {

// DOS file services on the host. The process's current directory is the DOS
// current directory, and a name is resolved as DOS would: letter case is
// ignored, so an existing TEST.PAR is the file that test.par reaches. Every
// size test, open and replacement goes through ResolveDosName, so they never
// disagree.

// The path an open of `name` reaches: an existing directory entry whose name
// matches the last part of `name` with case ignored (the exact spelling
// first), else `name` as typed. Empty for a name with a drive prefix, which
// reaches no file on this host.
std::optional<std::string> ResolveDosName(const std::string& name);

// Size in bytes of the regular file that `name` reaches, or -1.
int64_t DosFileSize(const std::string& name);

// Names of the regular, non-hidden files of the current directory, in
// directory order.
std::vector<std::string> DosDirectory();

// Whether the system follows a symbolic link with `link`'s owner, in a
// directory with `dir`'s mode and owner, for a process of user `follower`:
// always, unless `protected_links` (fs.protected_symlinks) is on and the
// directory is sticky and writable by all (as /tmp is), where only the
// link's owner follows it, or anyone when the directory's owner made it.
bool MayFollowLink(const struct stat& link, const struct stat& dir, uid_t follower,
                   bool protected_links);

// A file read as a stream of bytes, buffered. Errors are fatal.
class InputFile {
 public:
  explicit InputFile(const std::string& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool AtEnd();
  // The file's size when it was opened.
  uint64_t Size() const { return size_; }
  // The next byte, taken or only looked at; only when not AtEnd.
  uint8_t Next() { return buffer_[pos_++]; }
  uint8_t Peek() const { return buffer_[pos_]; }
  void Close();

 private:
  void Fill();

  std::string name_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::vector<uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// The signals that ask the program to end (Ctrl-C, Ctrl-\, SIGTERM,
// SIGHUP) held back while the object lives, on every thread: for the short
// steps that must not be cut in two, such as naming a finished file. One
// that came meanwhile is raised again at the end, to take its usual course.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  static constexpr std::array<int, 4> kEnding = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  std::array<struct sigaction, kEnding.size()> previous_{};
};

// A work file written anew. Until Commit the old file stays as it was, and a
// file that is never committed leaves nothing behind. The bytes go to a file
// as they come, never all into memory. Where it can keep the old file's
// owner, group, mode, access list and links, the new file is made beside the
// old one and renamed over it, so that a fault at any point leaves one of the
// two whole. Otherwise (a file with other links, another user's file, a
// directory the user may not write) the bytes go to a scratch file and are
// copied into the file itself at Commit, with the signals to end held back.
// A file the user may not write, or one that is not a regular file, is
// refused at once. Errors are fatal.
class ReplacementFile {
 public:
  // A work file's name, reached as every open reaches it (letter case ignored).
  explicit ReplacementFile(const std::string& name);
  // A path of the host's, spelled exactly: an output named on the command line
  // must never replace a file whose name differs from it in letter case.
  struct HostPath {
    std::string path;
  };
  explicit ReplacementFile(const HostPath& path);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  void Write(const void* data, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Commit();

 private:
  ReplacementFile(const std::string& name, const std::optional<std::string>& path);

  enum class Way {
    kUnnamed,  // written to an unnamed file beside the target, named at Commit
    kNamed,    // copied at Commit into a named file beside the target
    kInPlace,  // copied at Commit into the target itself
  };

  void ChooseWay(int target_fd);
  int MakeScratch() const;
  bool TakeAttributes(int fd) const;
  void WriteAll(int fd, const uint8_t* bytes, std::size_t size) const;
  void Flush();
  off_t CopyScratch();
  void Sync() const;
  void CloseFile();
  void CommitInPlace();
  void NameUnnamedFile();
  void CreateNamedFile();
  bool LockNewFile();
  std::string FreshName() const;

  std::string name_;    // as typed, for error reports
  std::string target_;  // the path the name reaches, links followed
  std::string temp_;    // the name beside the target that the new file passes under
  bool exists_ = false;
  struct stat old_ {};                  // of the target, when it exists
  std::optional<std::string> old_acl_;  // the target's access list, when it has one
  Way way_ = Way::kUnnamed;
  int fd_ = -1;              // the new file (the target itself for kInPlace)
  int scratch_fd_ = -1;      // where the bytes wait for kNamed and kInPlace
  int lock_fd_ = -1;         // holds the new file's lock until it has the target's name
  bool temp_named_ = false;  // temp_ names our file
  std::vector<uint8_t> buffer_;
  std::optional<SignalsHeld> held_;  // released last, after the destructor's clean-up
};

}  // namespace cardioid
