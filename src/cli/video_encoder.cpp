/*
 * Turns RGB frames into an encoded video. The constructor sets up muxer, encoder and colour
 * converter, Frame converts and submits one picture, and Drain moves finished packets into the
 * muxer. The muxer writes through stdio callbacks into a temporary file, which Finish completes
 * and copies to the real output. Call Frame once per picture in display order, then Finish once;
 * without Finish nothing is copied to the output.
 */
#include "cli/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdio>

#include "image/image_output.h"
#include "platform/program_exit.h"

namespace cardioid {

namespace {

constexpr int kScratchBuffer = 1 << 16;

struct Codec {
  const char* format;
  const char* encoder;
  // Options of the encoder: a constant quality that looks clean.
  std::vector<std::pair<const char*, const char*>> options;
};

Codec CodecOf(Container container) {
  const std::vector<std::pair<const char*, const char*>> x264 = {{"crf", "18"},
                                                                 {"preset", "medium"}};
  switch (container) {
    case Container::Matroska:
      return {"matroska", "libx264", x264};
    case Container::WebM:
      // cpu-used 4: libvpx's own default is many times slower for little gain.
      return {
          "webm",
          "libvpx-vp9",
          {{"crf", "30"}, {"b", "0"}, {"row-mt", "1"}, {"deadline", "good"}, {"cpu-used", "4"}}};
    case Container::Mp4:
      break;
  }
  return {"mp4", "libx264", x264};
}

// The scratch file as libavformat's output: it seeks back to finish an MP4's
// index, which the output itself, written once from start to end, cannot.
int ScratchWrite(void* file, uint8_t* data, int size) {
  const std::size_t n =
      std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<FILE*>(file));
  // A zero errno falls back to EIO, since AVERROR(0) would be 0 and look like no error.
  return n == static_cast<std::size_t>(size) ? size : AVERROR(errno != 0 ? errno : EIO);
}

int ScratchRead(void* file, uint8_t* data, int size) {
  const std::size_t n =
      std::fread(data, 1, static_cast<std::size_t>(size), static_cast<FILE*>(file));
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t ScratchSeek(void* file, int64_t offset, int whence) {
  auto* f = static_cast<FILE*>(file);
  // AVSEEK_SIZE asks for the length without moving, so the position is put back after the jump to
  // the end.
  if (whence == AVSEEK_SIZE) {
    const long here = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return size;
  }
  if (std::fseek(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return std::ftell(f);
}

}  // namespace

struct VideoEncoder::State {
  explicit State(const std::string& name) : output(name) {}

  ImageOutput output;
  FILE* scratch = nullptr;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Frame number used as the timestamp, in units of 1/fps: at 30 fps, frame 45 shows at 1.5
  // seconds.
  int64_t next_pts = 0;

  // The buffer is freed through io, not through the pointer first allocated, because libavformat
  // may replace it; avio_context_free leaves it to the caller. The scratch file closes last, as io
  // refers to it.
  ~State() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(scale);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
    if (scratch != nullptr) std::fclose(scratch);
  }
};

VideoEncoder::VideoEncoder(const VideoSpec& spec)
    : name_(spec.name), state_(std::make_unique<State>(spec.name)) {
  const int width = spec.width;
  const int height = spec.height;
  const int fps = spec.fps;
  State& s = *state_;
  // The encoders' own reports (settings, statistics) would bury the
  // program's; errors stay.
  av_log_set_level(AV_LOG_ERROR);
  const Codec codec = CodecOf(spec.container);
  s.scratch = std::tmpfile();
  if (s.scratch == nullptr) FatalFileError("write", name_, errno);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kScratchBuffer));
  s.io = avio_alloc_context(buffer, kScratchBuffer, 1, s.scratch, ScratchRead, ScratchWrite,
                            ScratchSeek);
  if (avformat_alloc_output_context2(&s.format, nullptr, codec.format, nullptr) < 0 ||
      s.io == nullptr) {
    FatalFileError("write", name_, "FFmpeg has no " + std::string(codec.format) + " muxer");
  }
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  for (const auto& [key, value] : spec.tags)
    av_dict_set(&s.format->metadata, key.c_str(), value.c_str(), 0);

  const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
  if (encoder == nullptr) {
    FatalFileError("write", name_, "FFmpeg has no " + std::string(codec.encoder) + " encoder");
  }
  s.stream = avformat_new_stream(s.format, nullptr);
  s.codec = avcodec_alloc_context3(encoder);
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (s.stream == nullptr || s.codec == nullptr || s.frame == nullptr || s.packet == nullptr)
    Fail(AVERROR(ENOMEM));
  s.codec->width = width;
  s.codec->height = height;
  s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  s.codec->time_base = {1, fps};
  s.codec->framerate = {fps, 1};
  // swscale by default converts RGB with BT.601 coefficients to limited range; these tags tell
  // players to undo just that, or colours would shift.
  s.codec->colorspace = AVCOL_SPC_SMPTE170M;
  s.codec->color_range = AVCOL_RANGE_MPEG;
  // Some containers store the codec headers once, up front, instead of in the stream; the flag has
  // to be set before avcodec_open2.
  if ((s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
    s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  for (const auto& [key, value] : codec.options) av_opt_set(s.codec->priv_data, key, value, 0);
  if (const int error = avcodec_open2(s.codec, encoder, nullptr); error < 0) Fail(error);
  if (const int error = avcodec_parameters_from_context(s.stream->codecpar, s.codec); error < 0)
    Fail(error);
  s.stream->time_base = s.codec->time_base;
  s.stream->avg_frame_rate = s.codec->framerate;
  if (const int error = avformat_write_header(s.format, nullptr); error < 0) Fail(error);

  s.frame->format = AV_PIX_FMT_YUV420P;
  s.frame->width = width;
  s.frame->height = height;
  if (const int error = av_frame_get_buffer(s.frame, 0); error < 0) Fail(error);
  s.scale = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                           SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (s.scale == nullptr) Fail(AVERROR(EINVAL));
}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::Fail(int error) const {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  FatalFileError("write", name_, std::string("FFmpeg: ") + text);
}

void VideoEncoder::Frame(std::span<const uint8_t> rgb) {
  State& s = *state_;
  // The encoder may still hold a reference to the last picture's buffers; this gives the frame its
  // own before they are overwritten.
  if (const int error = av_frame_make_writable(s.frame); error < 0) Fail(error);
  const uint8_t* source[1] = {rgb.data()};
  // Rows are packed without padding: a width of 1280 gives 3840 bytes a row, so rgb must hold 3 *
  // width * height bytes.
  const int stride[1] = {3 * s.codec->width};
  sws_scale(s.scale, source, stride, 0, s.codec->height, s.frame->data, s.frame->linesize);
  s.frame->pts = s.next_pts++;
  if (const int error = avcodec_send_frame(s.codec, s.frame); error < 0) Fail(error);
  Drain();
}

void VideoEncoder::Drain() {
  State& s = *state_;
  for (;;) {
    // One frame in may yield no packet or several, as encoders hold frames back. EAGAIN means more
    // input is needed; AVERROR_EOF comes only after the flush in Finish.
    const int got = avcodec_receive_packet(s.codec, s.packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    if (got < 0) Fail(got);
    // The muxer may have changed the stream's time base while writing the header: at 25 fps with a
    // base of 1/1000, pts 3 becomes 120.
    av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
    s.packet->stream_index = s.stream->index;
    if (const int error = av_interleaved_write_frame(s.format, s.packet); error < 0) Fail(error);
  }
}

void VideoEncoder::Finish() {
  State& s = *state_;
  // A null frame starts the flush, so Frame cannot be called afterwards; Drain then collects the
  // packets held back, which must be written before the trailer.
  if (const int error = avcodec_send_frame(s.codec, nullptr); error < 0) Fail(error);
  Drain();
  if (const int error = av_write_trailer(s.format); error < 0) Fail(error);
  // Bytes pass through two buffers, libavformat's and stdio's; both are flushed before the file is
  // rewound and read back.
  avio_flush(s.io);
  if (s.io->error < 0) Fail(s.io->error);
  if (std::fflush(s.scratch) != 0 || std::fseek(s.scratch, 0, SEEK_SET) != 0)
    FatalFileError("write", name_, errno);
  std::vector<uint8_t> buffer(kScratchBuffer);
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), s.scratch);
    if (n == 0) break;
    s.output.Write(buffer.data(), n);
  }
  // fread gives 0 at the end and on failure alike, so this check must come before Commit, or a
  // cut-off copy would be put in place.
  if (std::ferror(s.scratch) != 0) FatalFileError("write", name_, EIO);
  s.output.Commit();
}

namespace {

std::unique_ptr<VideoSink> OpenVideo(const VideoSpec& spec) {
  return std::make_unique<VideoEncoder>(spec);
}

}  // namespace

}  // namespace cardioid

extern "C" {
// A const object has internal linkage in C++ unless declared extern; this declaration and the C
// linkage keep the symbol findable by the name in kVideoModuleSymbol.
extern const cardioid::VideoModule cardioid_video_module;
const cardioid::VideoModule cardioid_video_module = {cardioid::OpenVideo};
}
