#include "cli/keyframe_file.h"

#include <cstring>

#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "state/file_size.h"

namespace cardioid {

namespace {

constexpr const char* kMagic = "Cardioid keyframe 1\n";
constexpr const char* kShadedMagic = "Cardioid shaded keyframe 1\n";
constexpr std::size_t kPixelBytes = sizeof(uint32_t) + sizeof(double);

std::string ViewLines(const deep::DeepView& view) {
  return view.region.Text() + "\n" + std::to_string(view.width) + "x" +
         std::to_string(view.height) + " " + std::to_string(view.iterations) + "\n";
}

std::string Header(const deep::DeepView& view) {
  return kMagic + ViewLines(view);
}

std::string ShadedHeader(const deep::DeepView& view, ShadeKind shapes) {
  return kShadedMagic + ViewLines(view) + ShadeName(shapes) + "\n";
}

// Each pixel's bytes in a file of `shapes`.
std::size_t PixelBytes(ShadeKind shapes) {
  if (shapes == ShadeKind::None) return kPixelBytes;
  return kPixelBytes + sizeof(float) * (shapes == ShadeKind::Slope ? 2 : 1);
}

// Whether the file's next bytes are `text`, taking them; at the first that
// differs, none more is taken but that one.
bool Reads(InputFile& file, const std::string& text) {
  for (const char c : text) {
    if (file.AtEnd() || file.Next() != static_cast<uint8_t>(c)) return false;
  }
  return true;
}

}  // namespace

void SaveKeyframe(const std::string& path, const Keyframe& keyframe) {
  ReplacementFile file(ReplacementFile::HostPath{path});
  const ShadeKind shapes = keyframe.Shapes();
  file.Write(shapes == ShadeKind::None ? Header(keyframe.view)
                                       : ShadedHeader(keyframe.view, shapes));
  const std::size_t width = static_cast<std::size_t>(keyframe.view.width);
  std::vector<uint8_t> row(width * PixelBytes(shapes));
  for (std::size_t top = 0; top < keyframe.pixels.size(); top += width) {
    uint8_t* out = row.data();
    for (std::size_t i = 0; i < width; ++i) {
      const deep::PixelCount& p = keyframe.pixels[top + i];
      const double fraction = p.fraction;
      std::memcpy(out, &p.count, sizeof p.count);
      std::memcpy(out + sizeof p.count, &fraction, sizeof fraction);
      out += kPixelBytes;
      if (shapes != ShadeKind::None) {
        std::memcpy(out, &keyframe.distances[top + i], sizeof(float));
        out += sizeof(float);
      }
      if (shapes == ShadeKind::Slope) {
        std::memcpy(out, &keyframe.directions[top + i], sizeof(float));
        out += sizeof(float);
      }
    }
    file.Write(row.data(), row.size());
  }
  file.Commit();
}

std::optional<Keyframe> LoadKeyframe(const std::string& path, const deep::DeepView& view,
                                     ShadeKind shapes) {
  if (!FileExists(path)) return std::nullopt;
  InputFile file(path);
  const auto not_this = [&] {
    FatalFileError("read", path,
                   "it is not the keyframe of " + view.region.Text() + " at " +
                       std::to_string(view.width) + "x" + std::to_string(view.height) + ", " +
                       std::to_string(view.iterations) + " iterations");
  };
  // The two headers part at their second byte: "Cardioid k" or "Cardioid s".
  const std::string common = "Cardioid ";
  if (!Reads(file, common) || file.AtEnd()) not_this();
  ShadeKind held = ShadeKind::None;
  const uint8_t kind = file.Next();
  if (kind == static_cast<uint8_t>(kShadedMagic[common.size()])) {
    if (!Reads(file, std::string(kShadedMagic + common.size() + 1) + ViewLines(view))) not_this();
    std::string name;
    while (!file.AtEnd() && name.size() < 8) {
      const uint8_t c = file.Next();
      if (c == '\n') break;
      name += static_cast<char>(c);
    }
    if (name == "de") held = ShadeKind::Distance;
    if (name == "slope") held = ShadeKind::Slope;
    if (held == ShadeKind::None) not_this();
  } else if (kind != static_cast<uint8_t>(kMagic[common.size()]) ||
             !Reads(file, std::string(kMagic + common.size() + 1) + ViewLines(view))) {
    not_this();
  }
  const bool enough = shapes == ShadeKind::None || held == ShadeKind::Slope || held == shapes;
  if (!enough) {
    FatalFileError("read", path,
                   held == ShadeKind::None
                       ? "it holds no distance estimates, which --shade " + ShadeName(shapes) +
                             " needs; make it again with the shade or give another --keyframes"
                       : "it holds distance estimates but no directions, which --shade slope "
                         "needs; make it again with the shade or give another --keyframes");
  }
  const std::size_t pixels = static_cast<std::size_t>(view.width) * view.height;
  Keyframe keyframe{view, std::vector<deep::PixelCount>(pixels)};
  if (shapes != ShadeKind::None) keyframe.distances.resize(pixels);
  if (shapes == ShadeKind::Slope) keyframe.directions.resize(pixels);
  std::vector<uint8_t> bytes(PixelBytes(held));
  for (std::size_t k = 0; k < pixels; ++k) {
    for (uint8_t& byte : bytes) {
      if (file.AtEnd()) FatalFileError("read", path, "it ends before its last pixel");
      byte = file.Next();
    }
    deep::PixelCount& p = keyframe.pixels[k];
    double fraction = 0;
    std::memcpy(&p.count, bytes.data(), sizeof p.count);
    std::memcpy(&fraction, bytes.data() + sizeof p.count, sizeof fraction);
    p.fraction = static_cast<float>(fraction);
    if (shapes != ShadeKind::None) {
      std::memcpy(&keyframe.distances[k], bytes.data() + kPixelBytes, sizeof(float));
    }
    if (shapes == ShadeKind::Slope) {
      std::memcpy(&keyframe.directions[k], bytes.data() + kPixelBytes + sizeof(float),
                  sizeof(float));
    }
  }
  if (!file.AtEnd()) FatalFileError("read", path, "it holds more than its pixels");
  return keyframe;
}

}  // namespace cardioid
