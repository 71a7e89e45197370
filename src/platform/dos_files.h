#pragma once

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

// A file read as a stream of bytes, buffered. Errors are fatal.
class InputFile {
 public:
  explicit InputFile(const std::string& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool AtEnd();
  // The next byte, taken or only looked at; only when not AtEnd.
  uint8_t Next() { return buffer_[pos_++]; }
  uint8_t Peek() const { return buffer_[pos_]; }
  void Close();

 private:
  void Fill();

  std::string name_;
  int fd_ = -1;
  std::vector<uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// A file written anew, replacing any file of that name only when Commit is
// called: until then the old file stays whole, and a replacement that is
// never committed leaves nothing behind. Errors are fatal.
class ReplacementFile {
 public:
  explicit ReplacementFile(const std::string& name);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  void Write(const void* data, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Commit();

 private:
  void Flush();

  std::string name_;    // as typed, for error reports
  std::string target_;  // the path the name reaches
  std::string temp_;    // named temporary, when the host has no unnamed ones
  int fd_ = -1;
  std::vector<uint8_t> buffer_;
};

}  // namespace cardioid
