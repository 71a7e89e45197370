#include "cli/keyframe_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>

#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "state/file_size.h"

namespace cardioid {

namespace {

// Files of the first version hold each pixel as it is (a count and a
// double); they are still read.
constexpr std::string_view kMagicPlain = "Cardioid keyframe 1\n";
constexpr std::string_view kMagic = "Cardioid keyframe 2\n";
// A shaded keyframe's: its stream goes on after the pixels with every
// distance estimate (a float each), then for slope every direction.
constexpr std::string_view kMagicDistance = "Cardioid keyframe 2 de\n";
constexpr std::string_view kMagicSlope = "Cardioid keyframe 2 slope\n";
constexpr std::size_t kPlainPixelBytes = sizeof(uint32_t) + sizeof(double);
// A pixel's count and fraction, as the counts are held in memory.
constexpr std::size_t kPixelBytes = sizeof(uint32_t) + sizeof(float);
static_assert(sizeof(deep::PixelCount) == kPixelBytes &&
              std::is_standard_layout_v<deep::PixelCount>);
constexpr std::size_t kChunk = 1 << 16;

// The lines after the magic one: the region with every digit, the size and
// the iterations.
std::string ViewLines(const deep::DeepView& view) {
  return view.region.Text() + "\n" + std::to_string(view.width) + "x" +
         std::to_string(view.height) + " " + std::to_string(view.iterations) + "\n";
}

[[noreturn]] void Damaged(const std::string& path) {
  FatalFileError("read", path, "it is damaged (its pixels do not inflate to its size)");
}

// The pixels of a first version's file, after its header.
void ReadPlain(InputFile& file, const std::string& path, std::vector<deep::PixelCount>& pixels) {
  uint8_t bytes[kPlainPixelBytes];
  for (deep::PixelCount& p : pixels) {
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
}

// The bytes of a vector's elements, to be filled or written.
template <class T>
std::span<uint8_t> BytesOf(std::vector<T>& values) {
  return {reinterpret_cast<uint8_t*>(values.data()), values.size() * sizeof(T)};
}
template <class T>
std::span<const uint8_t> BytesOf(const std::vector<T>& values) {
  return {reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)};
}

// The parts of a file after its header: one zlib stream (whose checksum
// zlib checks) of exactly their bytes, one part after another, and nothing
// after it.
void ReadDeflated(InputFile& file, const std::string& path,
                  std::initializer_list<std::span<uint8_t>> all) {
  std::vector<std::span<uint8_t>> parts;
  std::copy_if(all.begin(), all.end(), std::back_inserter(parts),
               [](std::span<uint8_t> part) { return !part.empty(); });
  std::vector<uint8_t> in(kChunk);
  auto part = parts.begin();
  uint8_t* out = part->data();
  std::size_t left = part->size();  // room of this part not yet handed to zlib
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) FatalFileError("read", path, "zlib cannot start");
  const std::unique_ptr<z_stream, int (*)(z_streamp)> ended(&stream, inflateEnd);
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.avail_in == 0) {
      std::size_t got = 0;
      while (got < in.size() && !file.AtEnd()) in[got++] = file.Next();
      if (got == 0) break;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    // In pieces that zlib's 32-bit sizes hold, the next part once one is
    // full; a stream that goes on past the last finds no room (Z_BUF_ERROR).
    while (left == 0 && part + 1 != parts.end()) {
      ++part;
      out = part->data();
      left = part->size();
    }
    if (stream.avail_out == 0 && left > 0) {
      const std::size_t piece = std::min<std::size_t>(left, 1 << 30);
      stream.next_out = out;
      stream.avail_out = static_cast<uInt>(piece);
      out += piece;
      left -= piece;
    }
    status = inflate(&stream, Z_NO_FLUSH);
  }
  const bool whole = status == Z_STREAM_END && stream.avail_out == 0 && left == 0 &&
                     part + 1 == parts.end() && stream.avail_in == 0;
  if (!whole || !file.AtEnd()) Damaged(path);
}

// The magic line of a file keeping `shapes`.
std::string_view MagicOf(ShadeKind shapes) {
  switch (shapes) {
    case ShadeKind::None:
      break;
    case ShadeKind::Distance:
      return kMagicDistance;
    case ShadeKind::Slope:
      return kMagicSlope;
  }
  return kMagic;
}

}  // namespace

void SaveKeyframe(const std::string& path, const Keyframe& keyframe) {
  ReplacementFile file(ReplacementFile::HostPath{path});
  const ShadeKind shapes = keyframe.Shapes();
  file.Write(std::string(MagicOf(shapes)) + ViewLines(keyframe.view));
  z_stream stream{};
  // The fastest level: the counts of neighbours are alike, and most of what
  // compression finds it finds at once.
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
    FatalFileError("write", path, "zlib cannot start");
  // Ended however the writing ends, a failed write among the ways.
  const std::unique_ptr<z_stream, int (*)(z_streamp)> ended(&stream, deflateEnd);
  std::vector<uint8_t> out(kChunk);
  const auto drain = [&](int flush) {
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      file.Write(out.data(), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  // In pieces that zlib's 32-bit sizes hold.
  const auto deflated = [&](std::span<const uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
      stream.next_in = const_cast<Bytef*>(bytes.data() + at);
      stream.avail_in = static_cast<uInt>(std::min(kChunk, bytes.size() - at));
      drain(Z_NO_FLUSH);
    }
  };
  deflated(BytesOf(keyframe.pixels));
  if (shapes != ShadeKind::None) deflated(BytesOf(keyframe.distances));
  if (shapes == ShadeKind::Slope) deflated(BytesOf(keyframe.directions));
  drain(Z_FINISH);
  file.Commit();
}

std::optional<Keyframe> LoadKeyframe(const std::string& path, const deep::DeepView& view,
                                     ShadeKind shapes) {
  if (!FileExists(path)) return std::nullopt;
  InputFile file(path);
  const auto refuse = [&] {
    FatalFileError("read", path,
                   "it is not the keyframe of " + view.region.Text() + " at " +
                       std::to_string(view.width) + "x" + std::to_string(view.height) + ", " +
                       std::to_string(view.iterations) + " iterations");
  };
  std::string magic;
  while (magic.size() < kMagicSlope.size() && !file.AtEnd() && !magic.ends_with('\n'))
    magic.push_back(static_cast<char>(file.Next()));
  ShadeKind held = ShadeKind::None;
  if (magic == kMagicDistance) {
    held = ShadeKind::Distance;
  } else if (magic == kMagicSlope) {
    held = ShadeKind::Slope;
  } else if (magic != kMagic && magic != kMagicPlain) {
    refuse();
  }
  for (const char c : ViewLines(view)) {
    if (file.AtEnd() || file.Next() != static_cast<uint8_t>(c)) refuse();
  }
  if (shapes != ShadeKind::None && held != shapes && held != ShadeKind::Slope) {
    FatalFileError("read", path,
                   held == ShadeKind::None
                       ? "it holds no distance estimates, which --shade " + ShadeName(shapes) +
                             " needs; make it again with the shade or give another --keyframes"
                       : "it holds distance estimates but no directions, which --shade slope "
                         "needs; make it again with the shade or give another --keyframes");
  }
  const std::size_t pixels = static_cast<std::size_t>(view.width) * view.height;
  Keyframe keyframe{view, std::vector<deep::PixelCount>(pixels)};
  if (magic == kMagicPlain) {
    ReadPlain(file, path, keyframe.pixels);
    return keyframe;
  }
  // What the file holds is read whole, its checksum being over all of it;
  // what the shade does not need is then let go.
  std::vector<float> distances(held == ShadeKind::None ? 0 : pixels);
  std::vector<float> directions(held == ShadeKind::Slope ? pixels : 0);
  ReadDeflated(file, path, {BytesOf(keyframe.pixels), BytesOf(distances), BytesOf(directions)});
  if (shapes != ShadeKind::None) keyframe.distances = std::move(distances);
  if (shapes == ShadeKind::Slope) keyframe.directions = std::move(directions);
  return keyframe;
}

}  // namespace cardioid
