#include "cli/import_command.h"

#include <zlib.h>

#include <array>
#include <optional>
#include <string_view>

#include "cli/png_metadata.h"
#include "cli/verb_options.h"
#include "platform/dos_files.h"
#include "state/parameter_file.h"

namespace cardioid {

namespace {

const VerbSyntax kImport{"usage: cardioid import IMAGE.png NAME", {}, {}};

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
// Longer tEXt chunks are passed over unread: no region is that long.
constexpr uint32_t kLongestText = 4096;

// The bytes of a PNG file, read through to its chunks.
class ChunkReader {
 public:
  explicit ChunkReader(const std::string& name) : file_(name) {}

  bool HasSignature() { return Take(kSignature.size()) == std::optional<std::string>(kSignature); }

  // The text of the first tEXt chunk with the keyword; none when the file
  // ends (at IEND, or early) without one. Damaged chunks do not count.
  std::optional<std::string> FindText(std::string_view keyword) {
    for (;;) {
      const std::optional<std::string> head = Take(8);
      if (!head) return std::nullopt;
      const uint32_t length = BigEndian(head->substr(0, 4));
      const std::string type = head->substr(4);
      if (type == "IEND") return std::nullopt;
      if (type != "tEXt" || length > kLongestText) {
        if (!Skip(static_cast<uint64_t>(length) + 4)) return std::nullopt;
        continue;
      }
      const std::optional<std::string> data = Take(length);
      const std::optional<std::string> crc = Take(4);
      if (!data || !crc) return std::nullopt;
      if (BigEndian(*crc) != Crc(type + *data)) continue;
      const std::size_t nul = data->find('\0');
      if (nul != std::string::npos && data->substr(0, nul) == keyword) return data->substr(nul + 1);
    }
  }

 private:
  static uint32_t BigEndian(std::string_view bytes) {
    uint32_t value = 0;
    for (const char c : bytes) value = value << 8 | static_cast<uint8_t>(c);
    return value;
  }

  static uint32_t Crc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  }

  // The next `count` bytes; none when the file ends first.
  std::optional<std::string> Take(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count && !file_.AtEnd()) bytes += static_cast<char>(file_.Next());
    if (bytes.size() < count) return std::nullopt;
    return bytes;
  }

  bool Skip(uint64_t count) {
    for (; count > 0; --count) {
      if (file_.AtEnd()) return false;
      file_.Next();
    }
    return true;
  }

  InputFile file_;
};

}  // namespace

void ImportCommand(std::span<const std::string> args) {
  const VerbArguments parsed = ParseVerbArguments(args, kImport);
  if (parsed.operands.size() != 2) throw UsageError(kImport, "an IMAGE.png and a NAME are needed");
  const std::string& image = parsed.operands[0];
  const std::string& name = parsed.operands[1];
  if (name.empty()) throw UsageError(kImport, "the work file NAME is empty");

  ChunkReader reader(image);
  if (!reader.HasSignature()) FatalFileError("read", image, "not a PNG image");
  const std::optional<std::string> text = reader.FindText(kRegionKeyword);
  if (!text) FatalFileError("read", image, std::string("it holds no ") + kRegionKeyword);
  const auto region = ParseRegion(*text);
  if (!region) {
    FatalFileError(
        "read", image,
        std::string("its ") + kRegionKeyword + " '" + Printable(*text) + "' is not three numbers");
  }
  WriteParameterFile(name + ".par", *region);
}

}  // namespace cardioid
