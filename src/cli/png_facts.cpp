#include "cli/png_facts.h"

#include <zlib.h>

#include <optional>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/program_exit.h"

namespace cardioid {

namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
// Longer tEXt chunks are passed over unread: three numbers of the most
// digits a region may have fit in far less.
constexpr uint32_t kLongestText = 1 << 20;

uint32_t BigEndian(std::string_view bytes) {
  uint32_t value = 0;
  for (const char c : bytes) value = value << 8 | static_cast<uint8_t>(c);
  return value;
}

uint32_t Crc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The bytes of a PNG file, read through to its chunks.
class ChunkReader {
 public:
  explicit ChunkReader(const std::string& name) : file_(name) {}

  bool HasSignature() { return Take(kSignature.size()) == std::optional<std::string>(kSignature); }

  // The chunks up to the image data: IHDR for the size, tEXt for the texts.
  void ReadInto(PngFacts& facts) {
    for (;;) {
      const std::optional<std::string> head = Take(8);
      if (!head) return;
      const uint32_t length = BigEndian(head->substr(0, 4));
      const std::string type = head->substr(4);
      if (type == "IEND" || type == "IDAT") return;
      if ((type != "tEXt" && type != "IHDR") || length > kLongestText) {
        if (!Skip(static_cast<uint64_t>(length) + 4)) return;
        continue;
      }
      const std::optional<std::string> data = Take(length);
      const std::optional<std::string> crc = Take(4);
      if (!data || !crc) return;
      if (BigEndian(*crc) != Crc(type + *data)) continue;
      if (type == "IHDR" && data->size() >= 8) {
        facts.width = static_cast<int>(std::min<uint32_t>(BigEndian(data->substr(0, 4)), 1U << 30));
        facts.height =
            static_cast<int>(std::min<uint32_t>(BigEndian(data->substr(4, 4)), 1U << 30));
        continue;
      }
      const std::size_t nul = data->find('\0');
      if (nul != std::string::npos)
        facts.texts.try_emplace(data->substr(0, nul), data->substr(nul + 1));
    }
  }

 private:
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

PngFacts ReadPngFacts(const std::string& name) {
  ChunkReader reader(name);
  if (!reader.HasSignature()) FatalFileError("read", name, "not a PNG image");
  PngFacts facts;
  reader.ReadInto(facts);
  return facts;
}

}  // namespace cardioid
