#include "cli/keyframe_file.h"

#include <cstring>

#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "state/file_size.h"

namespace cardioid {

namespace {

constexpr const char* kMagic = "Cardioid keyframe 1\n";
constexpr std::size_t kPixelBytes = sizeof(uint32_t) + sizeof(double);

std::string Header(const deep::DeepView& view) {
  return kMagic + view.region.Text() + "\n" + std::to_string(view.width) + "x" +
         std::to_string(view.height) + " " + std::to_string(view.iterations) + "\n";
}

}  // namespace

void SaveKeyframe(const std::string& path, const Keyframe& keyframe) {
  ReplacementFile file(ReplacementFile::HostPath{path});
  file.Write(Header(keyframe.view));
  const std::size_t width = static_cast<std::size_t>(keyframe.view.width);
  std::vector<uint8_t> row(width * kPixelBytes);
  for (std::size_t top = 0; top < keyframe.pixels.size(); top += width) {
    uint8_t* out = row.data();
    for (std::size_t i = 0; i < width; ++i) {
      const deep::PixelCount& p = keyframe.pixels[top + i];
      const double fraction = p.fraction;
      std::memcpy(out, &p.count, sizeof p.count);
      std::memcpy(out + sizeof p.count, &fraction, sizeof fraction);
      out += kPixelBytes;
    }
    file.Write(row.data(), row.size());
  }
  file.Commit();
}

std::optional<Keyframe> LoadKeyframe(const std::string& path, const deep::DeepView& view) {
  if (!FileExists(path)) return std::nullopt;
  InputFile file(path);
  const std::string expected = Header(view);
  for (const char c : expected) {
    if (file.AtEnd() || file.Next() != static_cast<uint8_t>(c)) {
      FatalFileError("read", path,
                     "it is not the keyframe of " + view.region.Text() + " at " +
                         std::to_string(view.width) + "x" + std::to_string(view.height) + ", " +
                         std::to_string(view.iterations) + " iterations");
    }
  }
  Keyframe keyframe{view, std::vector<deep::PixelCount>(static_cast<std::size_t>(view.width) *
                                                        static_cast<std::size_t>(view.height))};
  uint8_t bytes[kPixelBytes];
  for (deep::PixelCount& p : keyframe.pixels) {
    for (uint8_t& byte : bytes) {
      if (file.AtEnd()) FatalFileError("read", path, "it ends before its last pixel");
      byte = file.Next();
    }
    double fraction = 0;
    std::memcpy(&p.count, bytes, sizeof p.count);
    std::memcpy(&fraction, bytes + sizeof p.count, sizeof fraction);
    p.fraction = static_cast<float>(fraction);
  }
  if (!file.AtEnd()) FatalFileError("read", path, "it holds more than its pixels");
  return keyframe;
}

}  // namespace cardioid
