#include "image/exr_stream.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace cardioid {

// The file being made: its bytes, written and rewritten where OpenEXR
// seeks, and the OpenEXR file over them.
class ExrMemory : public Imf::OStream {
 public:
  ExrMemory() : Imf::OStream("memory") {}

  void write(const char c[], int n) override {
    const std::size_t size = static_cast<std::size_t>(n);
    if (at_ + size > bytes_.size()) bytes_.resize(at_ + size);
    std::memcpy(bytes_.data() + at_, c, size);
    at_ += size;
  }
  uint64_t tellp() override { return at_; }
  void seekp(uint64_t pos) override { at_ = static_cast<std::size_t>(pos); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::optional<Imf::OutputFile> file;

 private:
  std::vector<uint8_t> bytes_;
  std::size_t at_ = 0;
};

ExrStream::ExrStream(int width, int height, std::vector<NpyChannel> channels, Sink sink)
    : channels_(std::move(channels)), sink_(std::move(sink)), memory_(new ExrMemory) {
  Imf::Header header(width, height);
  header.compression() = Imf::ZIP_COMPRESSION;
  for (const NpyChannel channel : channels_) {
    header.channels().insert(ChannelName(channel),
                             Imf::Channel(channel == NpyChannel::Count ? Imf::UINT : Imf::FLOAT));
  }
  // One thread: the rows come one at a time, and the render's threads are
  // its own.
  memory_->file.emplace(*memory_, header, 0);
}

ExrStream::~ExrStream() = default;

void ExrStream::WriteRow(std::span<const uint32_t> counts, std::span<const double> smooth,
                         std::span<const float> distance) {
  smooth_.assign(smooth.begin(), smooth.end());
  Imf::FrameBuffer frame;
  for (const NpyChannel channel : channels_) {
    // A row a call: the slices stay on this row whichever line is written.
    if (channel == NpyChannel::Count) {
      frame.insert(
          ChannelName(channel),
          Imf::Slice(Imf::UINT, reinterpret_cast<char*>(const_cast<uint32_t*>(counts.data())),
                     sizeof(uint32_t), 0));
    } else if (channel == NpyChannel::Smooth) {
      frame.insert(
          ChannelName(channel),
          Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(smooth_.data()), sizeof(float), 0));
    } else {
      frame.insert(
          ChannelName(channel),
          Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(const_cast<float*>(distance.data())),
                     sizeof(float), 0));
    }
  }
  memory_->file->setFrameBuffer(frame);
  memory_->file->writePixels(1);
}

void ExrStream::Finish() {
  memory_->file.reset();  // writes the table of lines
  sink_(memory_->Bytes().data(), memory_->Bytes().size());
}

}  // namespace cardioid
