/*
 * Sends image bytes to standard output as they come, or into a replacement file that Commit puts
 * in place; whether file_ is set decides which.
 */
#include "image/image_output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/program_exit.h"

namespace cardioid {

namespace {

constexpr const char* kStandardOutput = "standard output";

}  // namespace

ImageOutput::ImageOutput(const std::string& name) : name_(name == "-" ? kStandardOutput : name) {
  if (name != "-") file_.emplace(ReplacementFile::HostPath{name});
}

void ImageOutput::Write(const void* data, std::size_t size) {
  if (file_) return file_->Write(data, size);
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A short write just moves on by n; a return of 0 sets no errno, so EIO stands in.
    if (n <= 0) FatalFileError("write", name_, n < 0 ? errno : EIO);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void ImageOutput::Commit() {
  if (file_) file_->Commit();
}

}  // namespace cardioid
