// The name rules of the file-name entry on any typed line, and the DOS name
// lookup of the name they give: the size test and the opening of a file
// always agree on which file a name reaches.
#include <strings.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/dos_files.h"
#include "state/file_size.h"
#include "state/number_rule.h"

namespace {

using namespace cardioid;

// A directory to look names up in: files in several letter cases, an empty
// one and a directory that a name may also reach.
void MakeFixture() {
  static const bool made = [] {
    fuzz::ScratchDirectory();
    const auto write = [](const char* name, const std::string& bytes) {
      std::ofstream(name, std::ios::binary) << bytes;
    };
    write("TEST.PAR", " 1 \r\n 2 \r\n 3 \r\n");
    write("test.pic", std::string(1004, '\x02'));
    write("Mixed.Par", "");
    write("a.b.c", "abc");
    std::filesystem::create_directory("Dir.par");
    return true;
  }();
  (void)made;
}

// The typed line: the line entry takes characters 32 to 126 only.
std::string TypedLine(const uint8_t* data, size_t size) {
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] >= 32 && data[i] <= 126) line.push_back(static_cast<char>(data[i]));
  }
  return line;
}

size_t BytesIn(InputFile& file) {
  size_t n = 0;
  for (; !file.AtEnd(); ++n) file.Next();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeFixture();
  const std::string line = TypedLine(data, size);
  const std::string name = WorkFileName(line);

  // The name is a part of the line: after the leading blanks, inside the
  // quotes when it starts with one, else up to the first comma.
  const size_t start = line.find_first_not_of(' ');
  const bool quoted = start != std::string::npos && line[start] == '"';
  FUZZ_CHECK(line.find(name) != std::string::npos);
  FUZZ_CHECK(name.find(quoted ? '"' : ',') == std::string::npos);
  if (!quoted && !name.empty()) FUZZ_CHECK(name.front() != ' ');
  if (!quoted && start != std::string::npos)
    FUZZ_CHECK(line.compare(start, name.size(), name) == 0);

  // A name with a directory part reaches other directories: only the
  // fixture's are looked up here.
  if (name.find('/') != std::string::npos) return 0;
  for (const std::string& file_name : {name + ".par", name + ".pic", name}) {
    const auto path = ResolveDosName(file_name);
    FUZZ_CHECK(path.has_value() == !(file_name.size() > 2 && file_name[1] == ':'));
    if (path && *path != file_name) FUZZ_CHECK(strcasecmp(path->c_str(), file_name.c_str()) == 0);
    const int32_t file_size = FileSize(file_name);
    if (file_size >= 0) {
      InputFile file(file_name);
      FUZZ_CHECK(BytesIn(file) == static_cast<size_t>(file_size));
    }
  }
  return 0;
}
