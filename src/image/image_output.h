#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/dos_files.h"

namespace cardioid {

// Where a verb writes its image: "-" is standard output; any other name a
// file that is replaced as a work file is, so that it is there complete or
// not at all, whatever ends the program first.
class ImageOutput {
 public:
  explicit ImageOutput(const std::string& name);

  // The name for messages.
  const std::string& Name() const { return name_; }
  void Write(const void* data, std::size_t size);
  // Puts the file in place; after the last Write.
  void Commit();

 private:
  std::string name_;
  std::optional<ReplacementFile> file_;  // none for standard output
};

}  // namespace cardioid
