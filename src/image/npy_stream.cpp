/*
 * Produces a NumPy .npy array as a stream: the constructor hands the header to the sink, then each
 * WriteRow hands over one row of packed pixels. The channel list fixes both the type named in the
 * header and the order of values within a pixel. The shape is stated before any pixel, so the
 * caller must write exactly `height` rows of `width` pixels.
 */
#include "image/npy_stream.h"

#include <bit>
#include <string>

namespace cardioid {

const char* ChannelName(NpyChannel channel) {
  switch (channel) {
    case NpyChannel::Count:
      return "count";
    case NpyChannel::Smooth:
      return "smooth";
    case NpyChannel::Distance:
      break;
  }
  return "de";
}

namespace {

const char* FieldType(NpyChannel channel) {
  switch (channel) {
    case NpyChannel::Count:
      return "<u4";
    case NpyChannel::Smooth:
      return "<f8";
    case NpyChannel::Distance:
      break;
  }
  return "<f4";
}

// One channel gives a plain type, '<u4' for count; several give a record type, such as [('count',
// '<u4'), ('de', '<f4')].
std::string Descr(const std::vector<NpyChannel>& channels) {
  if (channels.size() == 1) return std::string("'") + FieldType(channels[0]) + "'";
  std::string descr = "[";
  for (const NpyChannel channel : channels) {
    if (descr.size() > 1) descr += ", ";
    descr += std::string("('") + ChannelName(channel) + "', '" + FieldType(channel) + "')";
  }
  return descr + "]";
}

// Shifting puts the low byte first whatever the host's byte order: 258 in 4 bytes becomes 2, 1, 0,
// 0.
void PutLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int size) {
  for (int b = 0; b < size; ++b) bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

}  // namespace

// An empty result means refusal: an unknown word, a repeated channel, empty text or a trailing
// comma.
std::vector<NpyChannel> ParseNpyChannels(std::string_view text) {
  std::vector<NpyChannel> channels;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view word = text.substr(0, comma);
    NpyChannel channel{};
    if (word == "count") {
      channel = NpyChannel::Count;
    } else if (word == "smooth") {
      channel = NpyChannel::Smooth;
    } else if (word == "de") {
      channel = NpyChannel::Distance;
    } else {
      return {};
    }
    for (const NpyChannel seen : channels) {
      if (seen == channel) return {};
    }
    channels.push_back(channel);
    if (comma == std::string_view::npos) return channels;
    text.remove_prefix(comma + 1);
  }
}

NpyStream::NpyStream(int width, int height, Sink sink)
    : NpyStream(width, height, {NpyChannel::Count}, std::move(sink)) {}

NpyStream::NpyStream(int width, int height, std::vector<NpyChannel> channels, Sink sink)
    : channels_(std::move(channels)), sink_(std::move(sink)) {
  std::string header = "{'descr': " + Descr(channels_) + ", 'fortran_order': False, 'shape': (" +
                       std::to_string(height) + ", " + std::to_string(width) + "), }";
  // Magic, version 1.0, the header's length, the header: a multiple of 64
  // bytes in all, the header padded with blanks and ended by a line feed.
  constexpr std::size_t kPrefix = 10;
  // For 640 x 480 counts the header has 63 characters: 73 with the prefix, 73 % 64 = 9, so 54
  // blanks and the line feed make 128.
  header.append(63 - (kPrefix + header.size()) % 64, ' ');
  header += '\n';
  std::string prefix = "\x93NUMPY\x01";
  // Added on its own, since a zero inside the literal would end the string there.
  prefix += '\0';
  prefix += static_cast<char>(header.size() & 0xFF);
  prefix += static_cast<char>(header.size() >> 8);
  const std::string all = prefix + header;
  sink_(reinterpret_cast<const uint8_t*>(all.data()), all.size());
}

void NpyStream::WriteRow(std::span<const uint32_t> counts, std::span<const double> smooth,
                         std::span<const float> distance) {
  bytes_.clear();
  // `counts` sets the row's length even when count is no channel; the other spans must be as long
  // if their channel is listed.
  for (std::size_t i = 0; i < counts.size(); ++i) {
    for (const NpyChannel channel : channels_) {
      if (channel == NpyChannel::Count) {
        PutLittleEndian(bytes_, counts[i], 4);
      } else if (channel == NpyChannel::Smooth) {
        PutLittleEndian(bytes_, std::bit_cast<uint64_t>(smooth[i]), 8);
      } else {
        PutLittleEndian(bytes_, std::bit_cast<uint32_t>(distance[i]), 4);
      }
    }
  }
  sink_(bytes_.data(), bytes_.size());
}

}  // namespace cardioid
