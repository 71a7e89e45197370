// cardioid zoom end to end: keyframes that are renders of their views,
// frames at keyframe times that look like renders of theirs, videos read
// back with FFmpeg's libraries, keyframes resumed and spread over jobs, and
// the command lines it refuses.
extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "cli/png_texts.h"
#include "support/session.h"

namespace cardioid::testing {
namespace {

// Seven doublings from the start Height 4, keyframes 0 to 7 of 64 x 36.
const std::string kTarget = "-0.743643887037151,0.131825904205330,0.03125";
const std::vector<std::string> kZoom = {"zoom",         kTarget, "--size", "32x18",
                                        "--iterations", "300",   "--quiet"};

Result Zoom(const Session& session, const std::vector<std::string>& more) {
  std::vector<std::string> args = kZoom;
  args.insert(args.end(), more.begin(), more.end());
  return session.RunArgs(args);
}

// The lines of a keyframe file's header, and its counts.
struct KeyframeFile {
  std::string region;
  std::string size;
  std::vector<uint32_t> counts;
};

KeyframeFile ReadKeyframe(const Session& session, const std::string& name) {
  const std::string bytes = session.ReadFile(name);
  KeyframeFile key;
  const std::size_t first = bytes.find('\n');
  const std::size_t second = bytes.find('\n', first + 1);
  const std::size_t third = bytes.find('\n', second + 1);
  key.region = bytes.substr(first + 1, second - first - 1);
  key.size = bytes.substr(second + 1, third - second - 1);
  // Each pixel a count and a float, deflated, then for a shade each
  // pixel's distance and direction.
  const std::size_t x = key.size.find('x');
  const std::size_t count = std::stoul(key.size) * std::stoul(key.size.substr(x + 1));
  std::vector<uint8_t> pixels(count * 16);
  uLongf size = pixels.size();
  EXPECT_EQ(
      uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()) + third + 1,
                 bytes.size() - third - 1),
      Z_OK)
      << name;
  for (std::size_t at = 0; at + 8 <= std::min<std::size_t>(size, count * 8); at += 8) {
    uint32_t count = 0;
    std::memcpy(&count, pixels.data() + at, 4);
    key.counts.push_back(count);
  }
  return key;
}

std::vector<uint32_t> NpyCounts(const std::string& bytes) {
  const std::size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  std::vector<uint32_t> counts((bytes.size() - 10 - header) / 4);
  std::memcpy(counts.data(), bytes.data() + 10 + header, counts.size() * 4);
  return counts;
}

TEST(Zoom, KeyframesAreRendersOfTheirViewsAtTwiceTheVideosSize) {
  Session session;
  const Result made = Zoom(session, {"--keyframes", "kf", "--jobs", "0:99"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_FALSE(session.Exists("kf/keyframe-00008.ckf"));
  for (const int k : {0, 4, 7}) {
    char name[32];
    std::snprintf(name, sizeof name, "kf/keyframe-%05d.ckf", k);
    const KeyframeFile key = ReadKeyframe(session, name);
    EXPECT_EQ(key.size, "64x36 300");
    EXPECT_EQ(key.region,
              "-0.743643887037151,0.131825904205330," + std::string(k == 0   ? "4e0"
                                                                    : k == 4 ? "2.5e-1"
                                                                             : "3.125e-2"));
    const Result render = session.RunArgs({"render", key.region, "--size", "64x36", "--iterations",
                                           "300", "--method", "smooth", "-o", "k.npy"});
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(key.counts, NpyCounts(session.ReadFile("k.npy"))) << k;
  }
}

// Limits chosen for each keyframe by render's rule never fall along the
// zoom, and the deepest keyframe's is render's own choice for its view.
// Every keyframe counts from the one orbit kept in DIR, made for the
// deepest, as render counts its view at its limit; the frames take the
// limits of their keyframes.
TEST(Zoom, AutomaticLimitsRiseAlongTheZoomToRendersChoiceAtTheDeepest) {
  Session session;
  // Four doublings from the start Height 0.5, keyframes 0 to 4.
  const std::vector<std::string> zoom = {"zoom",        kTarget, "--start-height", "0.5",
                                         "--size",      "32x18", "--iterations",   "auto",
                                         "--keyframes", "kf"};
  std::vector<std::string> jobs = zoom;
  jobs.insert(jobs.end(), {"--jobs", "0:99", "--quiet"});
  const Result made = session.RunArgs(jobs);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(session.Exists("kf/reference.orbit"));
  std::vector<KeyframeFile> keys;
  std::vector<std::string> limits;
  for (int k = 0; k < 5; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "kf/keyframe-%05d.ckf", k);
    keys.push_back(ReadKeyframe(session, name));
    limits.push_back(keys.back().size.substr(keys.back().size.find(' ') + 1));
  }
  EXPECT_FALSE(session.Exists("kf/keyframe-00005.ckf"));
  for (int k = 1; k < 5; ++k) EXPECT_LE(std::stoul(limits[k - 1]), std::stoul(limits[k])) << k;
  EXPECT_LT(std::stoul(limits.front()), std::stoul(limits.back()));
  const Result chosen = session.RunArgs(
      {"render", keys.back().region, "--size", "64x36", "--iterations", "auto", "-o", "k.png"});
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(PngTexts(session.Path("k.png")).at("Cardioid-Iterations"), limits.back());
  for (const int k : {0, 3}) {
    const Result render =
        session.RunArgs({"render", keys[k].region, "--size", "64x36", "--iterations", limits[k],
                         "--method", "smooth", "-o", "k.npy"});
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(keys[k].counts, NpyCounts(session.ReadFile("k.npy"))) << k;
  }

  // The frames from those keyframes, none rendered again: frame 2k at
  // keyframe k's Height has its limit, and every frame one density.
  std::vector<std::string> frames = zoom;
  frames.insert(frames.end(), {"--fps", "2", "--seconds", "4.5", "--frames-only", "-o", "f"});
  const Result framed = session.RunArgs(frames);
  ASSERT_EQ(framed.status, 0) << framed.err;
  EXPECT_EQ(framed.err, "");
  const auto texts = [&session](int t) {
    char name[32];
    std::snprintf(name, sizeof name, "f/frame-%05d.png", t);
    return PngTexts(session.Path(name));
  };
  for (const int k : {0, 2, 4}) {
    EXPECT_EQ(texts(2 * k).at("Cardioid-Iterations"), limits[k]) << k;
    EXPECT_EQ(texts(2 * k).at("Cardioid-Density"), texts(0).at("Cardioid-Density"));
  }
}

// The automatic limits are chosen once and kept in DIR beside the
// keyframes: later runs and jobs take them from there (a file of other
// limits is followed, so nothing chose them again), they are the limits of
// a run without DIR, and a file of another zoom, or a damaged one, is
// refused and left as it is.
TEST(Zoom, AutomaticLimitsAreChosenOnceAndKeptInTheKeyframesDirectory) {
  Session session;
  // Four doublings from the start Height 0.5, keyframes 0 to 4, frame 2k at
  // keyframe k's Height; each option replaced where `more` gives it again.
  const auto run = [&session](const std::vector<std::string>& more) {
    std::vector<std::string> args = {
        "zoom",      kTarget,        "--start-height", "0.5",          "--size",
        "32x18",     "--iterations", "auto",           "--fps",        "2",
        "--seconds", "4.5",          "--quiet",        "--frames-only"};
    for (std::size_t i = 0; i < more.size(); ++i) {
      const auto given = std::find(args.begin(), args.end(), more[i]);
      if (given != args.end() && i + 1 < more.size() && more[i].starts_with("--")) {
        *(given + 1) = more[++i];
      } else {
        args.push_back(more[i]);
      }
    }
    return session.RunArgs(args);
  };
  const auto frame_limit = [&session](const std::string& dir, int t) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", t);
    return PngTexts(session.Path(dir + name)).at("Cardioid-Iterations");
  };
  const Result job = run({"--keyframes", "kf", "--jobs", "0:0"});
  ASSERT_EQ(job.status, 0) << job.err;
  const std::string kept = session.ReadFile("kf/limits.txt");
  const std::string header =
      "Cardioid keyframe limits 1\n" + kTarget + "\nfrom 5e-1\n64x36 auto:100000000\n";
  ASSERT_TRUE(kept.starts_with(header)) << kept;
  std::vector<std::string> limits;
  for (std::size_t at = header.size(); at < kept.size(); at = kept.find('\n', at) + 1) {
    limits.push_back(kept.substr(at, kept.find('\n', at) - at));
  }
  ASSERT_EQ(limits.size(), 5u) << kept;
  EXPECT_EQ(ReadKeyframe(session, "kf/keyframe-00000.ckf").size, "64x36 " + limits[0]);

  // A run without DIR chooses the same, and a job in another DIR, the start
  // spelt otherwise, writes the same bytes.
  ASSERT_EQ(run({"-o", "plain"}).status, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(frame_limit("plain", 2 * k), limits[k]) << k;
  ASSERT_EQ(run({"--start-height", "5e-1", "--keyframes", "again", "--jobs", "4:4"}).status, 0);
  EXPECT_EQ(session.ReadFile("again/limits.txt"), kept);

  // Limits of the file's own are what a job and the run after it render
  // with, and the file stays as it was.
  const std::string own = header + "250\n250\n250\n250\n250\n";
  std::filesystem::create_directory(session.Path("own"));
  session.WriteFile("own/limits.txt", own);
  ASSERT_EQ(run({"--keyframes", "own", "--jobs", "1:2"}).status, 0);
  EXPECT_EQ(ReadKeyframe(session, "own/keyframe-00002.ckf").size, "64x36 250");
  const Result framed = run({"--keyframes", "own", "-o", "f"});
  ASSERT_EQ(framed.status, 0) << framed.err;
  for (const int t : {0, 5, 8}) EXPECT_EQ(frame_limit("f", t), "250") << t;
  EXPECT_EQ(session.ReadFile("own/limits.txt"), own);
  // Where the most allowed binds, a run that reads the limits still says so.
  const std::string those = header.substr(0, header.find("64x36"));
  std::filesystem::create_directory(session.Path("most"));
  session.WriteFile("most/limits.txt",
                    those + "64x36 auto:250\n200\n250\n250\n250\n250\nbeyond 2\n");
  const Result most = run({"--iterations", "auto:250", "--keyframes", "most", "--jobs", "9:9"});
  EXPECT_EQ(most.status, 0) << most.err;
  EXPECT_NE(most.err.find("keyframes from 2 on need more than 250 iterations"), std::string::npos)
      << most.err;

  // Another zoom's limits, or a damaged file, are refused.
  struct Case {
    std::vector<std::string> args;
    std::string file;  // written over own/limits.txt where given
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--size", "34x18"}, "", "is not the keyframe limits of"},
      {{"--iterations", "auto:5000"}, "", "auto:5000"},
      {{"--start-height", "1"}, "", "from Height 1e0"},
      {{}, header + "300\n200\n300\n300\n300\n", "it is damaged"},
      {{}, header + "250\n250\n250\n250\n", "it is damaged"},
      {{}, header + "250\n250\n250\n250\n250", "it is damaged"},
      {{}, header + "250\n250\n250\n250\n0\n", "it is damaged"},
      {{}, header + "250\n250\n250\n250\n250\nbeyond 4\n", "it is damaged"},
      {{}, those + "64x36 auto:1000\n250\n250\n250\n250\n250\n", "is not the keyframe"},
  };
  for (const Case& c : cases) {
    if (!c.file.empty()) session.WriteFile("own/limits.txt", c.file);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--keyframes", "own", "--jobs", "0:4"});
    const Result refused = run(args);
    EXPECT_EQ(refused.status, 1) << c.says;
    EXPECT_NE(refused.err.find("cannot read 'own/limits.txt'"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    EXPECT_EQ(session.ReadFile("own/limits.txt"), c.file.empty() ? own : c.file);
  }
}

// Rendered frames take limits as keyframes do, and the density from the
// last frame: the last is byte for byte what render writes for the target
// choosing its limit and density itself.
TEST(Zoom, ExactFramesWithAutomaticLimitsEndAtRendersOwnChoices) {
  Session session;
  const Result made =
      session.RunArgs({"zoom", kTarget, "--size", "32x18", "--iterations", "auto", "--fps", "2",
                       "--seconds", "3", "--exact-frames", "--frames-only", "--quiet", "-o", "f"});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto last = PngTexts(session.Path("f/frame-00005.png"));
  EXPECT_LE(std::stoul(PngTexts(session.Path("f/frame-00002.png")).at("Cardioid-Iterations")),
            std::stoul(last.at("Cardioid-Iterations")));
  const Result render = session.RunArgs({"render", last.at("Cardioid-Region"), "--size", "32x18",
                                         "--iterations", "auto", "-o", "r.png"});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_TRUE(session.ReadFile("f/frame-00005.png") == session.ReadFile("r.png"));
}

TEST(Zoom, FromAPngTakesItsRegionAndIterations) {
  Session session;
  ASSERT_EQ(session
                .RunArgs({"render", kTarget, "--size", "8x6", "--iterations", "300", "--method",
                          "smooth", "-o", "t.png"})
                .status,
            0);
  const Result made = session.RunArgs(
      {"zoom", "--from", "t.png", "--size", "32x18", "--keyframes", "kf", "--jobs", "7:7"});
  ASSERT_EQ(made.status, 0) << made.err;
  const KeyframeFile key = ReadKeyframe(session, "kf/keyframe-00007.ckf");
  // The region as the PNG holds it, Heights halved from 4.
  EXPECT_EQ(key.region, "-.743643887037151,.13182590420533,3.125e-2");
  EXPECT_EQ(key.size, "64x36 300");
  EXPECT_FALSE(session.Exists("kf/keyframe-00006.ckf"));
}

// The share of the pixels of two pictures that differ by at most 32 in
// every channel: smooth colours agree, the boundary's noise not always.
double Agreement(const Image& a, const Image& b) {
  int close = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    bool near = true;
    for (std::size_t c = i; c < i + 3; ++c) near = near && std::abs(a.rgb[c] - b.rgb[c]) <= 32;
    close += near ? 1 : 0;
  }
  return 3.0 * close / static_cast<double>(a.rgb.size());
}

TEST(Zoom, FramesAtKeyframeTimesLookLikeRendersOfTheirViews) {
  Session session;
  // 15 frames, half a doubling apart: frame 2k at keyframe k's Height.
  const Result made = Zoom(
      session, {"--fps", "2", "--seconds", "7.5", "--density", "1", "--frames-only", "-o", "f"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(session.Exists("f/frame-00014.png"));
  EXPECT_FALSE(session.Exists("f/frame-00015.png"));
  const auto render = [&](const std::string& region) {
    const Result result =
        session.RunArgs({"render", region, "--size", "32x18", "--iterations", "300", "--method",
                         "smooth", "--density", "1", "-o", "r.png"});
    EXPECT_EQ(result.status, 0) << result.err;
    return session.LoadPng("r.png");
  };
  const std::string centre = "-0.743643887037151,0.131825904205330,";
  for (const auto& [t, height] :
       {std::pair{0, "4"}, std::pair{6, "0.5"}, std::pair{14, "0.03125"}}) {
    char name[32];
    std::snprintf(name, sizeof name, "f/frame-%05d.png", t);
    const Image frame = session.LoadPng(name);
    ASSERT_EQ(frame.width, 32);
    ASSERT_EQ(frame.height, 18);
    const Image exact = render(centre + height);
    EXPECT_EQ(PngTexts(session.Path(name)).at("Cardioid-Region"),
              PngTexts(session.Path("r.png")).at("Cardioid-Region"));
    const double own = Agreement(frame, exact);
    EXPECT_GT(own, 0.75) << t;
    // A frame a quarter doubling off its time agrees less.
    const double off = Agreement(frame, render(centre + std::to_string(std::stod(height) * 1.19)));
    EXPECT_LT(off, own - 0.1) << t;
  }
}

TEST(Zoom, ExactFramesAreRendersOfTheirViewsByteForByte) {
  Session session;
  const Result made =
      Zoom(session, {"--fps", "2", "--seconds", "7.5", "--exact-frames", "--frames-only", "--map",
                     "rainbow", "--density", "2.5", "-o", "f"});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* frame : {"f/frame-00005.png", "f/frame-00014.png"}) {
    const auto texts = PngTexts(session.Path(frame));
    const Result render = session.RunArgs({"render", texts.at("Cardioid-Region"), "--size", "32x18",
                                           "--iterations", "300", "--method", "smooth", "--map",
                                           "rainbow", "--density", "2.5", "-o", "r.png"});
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(session.ReadFile(frame), session.ReadFile("r.png")) << frame;
  }
}

// The mean difference of two images' colour parts.
double MeanDifference(const Image& a, const Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
  return sum / static_cast<double>(a.rgb.size());
}

// A shaded zoom: its exact frames are render --shade's of their views byte
// for byte; its frames at keyframe times look like them, much more than
// like renders of the view without the shade.
TEST(Zoom, ShadedFramesAreRendersWithTheShade) {
  for (const std::vector<std::string>& shade :
       {std::vector<std::string>{"--shade", "de"},
        std::vector<std::string>{"--shade", "slope", "--light", "200,0.9"}}) {
    SCOPED_TRACE(shade[1]);
    Session session;
    const auto zoom = [&](std::vector<std::string> more) {
      more.insert(more.end(), {"--fps", "2", "--seconds", "7.5", "--density", "1"});
      more.insert(more.end(), shade.begin(), shade.end());
      const Result result = Zoom(session, more);
      EXPECT_EQ(result.status, 0) << result.err;
    };
    zoom({"--exact-frames", "--frames-only", "-o", "e"});
    zoom({"--frames-only", "-o", "f"});
    const auto render = [&](const std::string& region, bool shaded) {
      std::vector<std::string> args = {"render",       region, "--size",   "32x18",
                                       "--iterations", "300",  "--method", "smooth",
                                       "--density",    "1",    "-o",       "r.png"};
      if (shaded) args.insert(args.end(), shade.begin(), shade.end());
      const Result result = session.RunArgs(args);
      EXPECT_EQ(result.status, 0) << result.err;
      return session.ReadFile("r.png");
    };
    for (const char* frame : {"frame-00006.png", "frame-00014.png"}) {
      SCOPED_TRACE(frame);
      const std::string region =
          PngTexts(session.Path(std::string("e/") + frame)).at("Cardioid-Region");
      EXPECT_TRUE(session.ReadFile(std::string("e/") + frame) == render(region, true));
      const Image own = session.LoadPng("r.png");
      const Image resampled = session.LoadPng(std::string("f/") + frame);
      render(region, false);
      const Image plain = session.LoadPng("r.png");
      EXPECT_GT(Agreement(resampled, own), 0.75);
      // Nearer the shaded render than the plain one, by much of what the
      // shade changes: its distances are in the frame's pixels.
      EXPECT_LT(MeanDifference(resampled, own), 0.75 * MeanDifference(resampled, plain));
    }
    EXPECT_EQ(PngTexts(session.Path("f/frame-00003.png")).at("Cardioid-Shade"), shade[1]);
  }
}

// Shaded keyframes are counted as the unshaded ones, from the same shared
// orbit; keyframes made without the shade are refused for one, and an
// unshaded zoom takes shaded keyframes.
TEST(Zoom, ShadedKeyframesCountAsTheUnshadedAndTheUnshadedAreRefusedForAShade) {
  Session session;
  ASSERT_EQ(Zoom(session, {"--keyframes", "kf", "--jobs", "0:99"}).status, 0);
  const Result shaded = Zoom(session, {"--keyframes", "kfs", "--jobs", "0:99", "--shade", "slope"});
  ASSERT_EQ(shaded.status, 0) << shaded.err;
  for (const int k : {0, 5, 7}) {
    char name[32];
    std::snprintf(name, sizeof name, "keyframe-%05d.ckf", k);
    EXPECT_EQ(ReadKeyframe(session, std::string("kfs/") + name).counts,
              ReadKeyframe(session, std::string("kf/") + name).counts)
        << k;
  }
  EXPECT_EQ(session.ReadFile("kfs/reference.orbit"), session.ReadFile("kf/reference.orbit"));
  for (const char* density : {"1", "auto"}) {
    SCOPED_TRACE(density);
    std::vector<std::string> args = {"--keyframes", "kf", "--shade", "de", "-o", "z.mp4"};
    if (std::string(density) != "auto") args.insert(args.end(), {"--density", density});
    const Result old = Zoom(session, args);
    EXPECT_EQ(old.status, 1);
    EXPECT_NE(old.err.find("kf/keyframe-0000"), std::string::npos) << old.err;
    EXPECT_NE(old.err.find("no distance estimates"), std::string::npos) << old.err;
    EXPECT_FALSE(session.Exists("z.mp4"));
  }
  const Result plain =
      Zoom(session, {"--keyframes", "kfs", "--fps", "1", "--frames-only", "-o", "u"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
}

// A palette colours the frames as it colours a render of each frame's view.
TEST(Zoom, APaletteColoursTheFramesAsItColoursARender) {
  Session session;
  const Result made = Zoom(session, {"--fps", "2", "--seconds", "3", "--exact-frames",
                                     "--frames-only", "--palette", "fire", "-o", "f"});
  ASSERT_EQ(made.status, 0) << made.err;
  const char* frame = "f/frame-00004.png";
  const auto texts = PngTexts(session.Path(frame));
  EXPECT_EQ(texts.at("Cardioid-Palette"),
            PngTexts(session.Path("f/frame-00000.png")).at("Cardioid-Palette"));
  const Result render = session.RunArgs({"render", texts.at("Cardioid-Region"), "--size", "32x18",
                                         "--iterations", "300", "--palette", "fire", "--density",
                                         texts.at("Cardioid-Density"), "-o", "r.png"});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_TRUE(session.ReadFile(frame) == session.ReadFile("r.png"));
  const Result help = session.RunArgs({"zoom", "--palette", "help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("ultra ")) << help.out;
}

// What FFmpeg's libraries read of a video.
struct VideoFacts {
  int frames = 0;
  int width = 0;
  int height = 0;
  double seconds = 0;
  std::string codec;
  std::string comment;
};

VideoFacts ReadVideo(const std::string& path) {
  VideoFacts facts;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return facts;
  avformat_find_stream_info(format, nullptr);
  const AVStream* stream = format->streams[0];
  facts.width = stream->codecpar->width;
  facts.height = stream->codecpar->height;
  facts.codec = avcodec_get_name(stream->codecpar->codec_id);
  facts.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  if (const AVDictionaryEntry* e = av_dict_get(format->metadata, "comment", nullptr, 0))
    facts.comment = e->value;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == 0) ++facts.frames;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return facts;
}

TEST(Zoom, VideosHoldEveryFrameAtTheirRateSizeAndTarget) {
  Session session;
  for (const auto& [name, codec] :
       {std::pair{"z.mp4", "h264"}, std::pair{"z.webm", "vp9"}, std::pair{"z.mkv", "h264"}}) {
    // Half a second a doubling at 10 frames a second: 35 frames, 3.5 s.
    const Result made = Zoom(session, {"--fps", "10", "--per-doubling", "0.5", "-o", name});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const VideoFacts facts = ReadVideo(session.Path(name));
    EXPECT_EQ(facts.frames, 35) << name;
    EXPECT_EQ(facts.width, 32);
    EXPECT_EQ(facts.height, 18);
    EXPECT_NEAR(facts.seconds, 3.5, 0.051) << name;
    EXPECT_EQ(facts.codec, codec);
    EXPECT_NE(facts.comment.find(kTarget), std::string::npos) << name << ": " << facts.comment;
    EXPECT_NE(facts.comment.find("cardioid "), std::string::npos) << facts.comment;
  }
}

TEST(Zoom, KeyframesResumeAndSpreadOverJobs) {
  Session session;
  const std::vector<std::string> frames = {"--fps", "4", "--frames-only", "--keyframes", "kf"};
  auto run = [&](const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> args = frames;
    args.insert(args.end(), {"-o", out});
    args.insert(args.end(), more.begin(), more.end());
    const Result result = Zoom(session, args);
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
  };
  run("whole");
  std::filesystem::remove(session.Path("kf/keyframe-00003.ckf"));
  std::filesystem::remove(session.Path("kf/keyframe-00005.ckf"));
  std::filesystem::remove(session.Path("kf/keyframe-00006.ckf"));
  const Result resumed =
      Zoom(session, {"--fps", "4", "--frames-only", "--keyframes", "kf", "-o", "resumed"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(session.Exists("kf/keyframe-00003.ckf"));
  // Told apart from --quiet's silence: the run without it names what it renders.
  std::filesystem::remove(session.Path("kf/keyframe-00003.ckf"));
  const Result told =
      session.RunArgs({"zoom", kTarget, "--size", "32x18", "--iterations", "300", "--fps", "4",
                       "--keyframes", "kf", "--frames-only", "-o", "told"});
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_NE(told.err.find("keyframes 3 of 0-7"), std::string::npos) << told.err;

  // Two jobs, then the frames from what they left.
  const std::vector<std::string> jobs = {"--keyframes", "split"};
  for (const char* range : {"0:3", "4:99"}) {
    std::vector<std::string> args = jobs;
    args.insert(args.end(), {"--jobs", range});
    const Result job = Zoom(session, args);
    EXPECT_EQ(job.status, 0) << job.err;
  }
  EXPECT_TRUE(session.Exists("split/keyframe-00007.ckf"));
  const Result joined =
      session.RunArgs({"zoom", kTarget, "--size", "32x18", "--iterations", "300", "--fps", "4",
                       "--keyframes", "split", "--frames-only", "-o", "joined"});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.err, "");  // nothing missing
  for (int t = 0; t < 28; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", t);
    const std::string whole = session.ReadFile("whole" + std::string(name));
    EXPECT_EQ(session.ReadFile("resumed" + std::string(name)), whole) << t;
    EXPECT_EQ(session.ReadFile("joined" + std::string(name)), whole) << t;
  }
}

TEST(Zoom, RefusesBadCommandLinesAndKeyframesOfAnotherView) {
  Session session;
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--start-height", "0.01"}, "is not below the start Height 0.01"},
      {{"--size", "33x18"}, "--size needs WxH, each an even number"},
      {{"--size", "32x17"}, "--size needs WxH, each an even number"},
      {{"--fps", "0"}, "--fps needs a whole number from 1 to 240"},
      {{"--fps", "241"}, "--fps needs a whole number from 1 to 240"},
      {{"-o", "z.avi"}, "-o needs a name ending in .mp4, .webm or .mkv"},
      {{"--jobs", "0:3"}, "--jobs needs --keyframes DIR"},
      {{"--keyframes", "kf", "--jobs", "3:1"}, "--jobs needs A:B"},
      {{"--seconds", "2", "--per-doubling", "1"}, "cannot both be given"},
      {{"--seconds", "0"}, "--seconds needs a number of seconds above 0"},
      {{"--iterations", "1"}, "--iterations needs a whole number from 2"},
      {{"--from", "x.png"}, "a region and --from cannot both be given"},
      {{"--exact-frames", "--keyframes", "kf"}, "--exact-frames renders every frame itself"},
      {{"--per-doubling", "1000000"}, "more than 100000000 frames"},
      {{"--shade", "bright"}, "--shade needs de, slope or none"},
      {{"--light", "30"}, "--light needs --shade slope"},
      {{"--shade", "de", "--light", "30"}, "--light needs --shade slope"},
      {{"--shade", "slope", "--light", "30,2"}, "--light needs DEGREES[,STRENGTH]"},
  };
  for (const Case& c : cases) {
    const Result result = Zoom(session, c.args);
    EXPECT_EQ(result.status, 2) << c.args[0];
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  EXPECT_EQ(session.Names(), std::vector<std::string>{});
  const Result bad = session.RunArgs({"zoom", "-0.5,0", "-o", "z.mp4"});
  EXPECT_EQ(bad.status, 2) << bad.err;

  // A reference orbit or keyframe of other iterations is not taken for this
  // zoom's, nor replaced.
  ASSERT_EQ(Zoom(session, {"--keyframes", "kf", "--jobs", "2:2"}).status, 0);
  const std::string reference = session.ReadFile("kf/reference.orbit");
  const auto other = [&session](const char* refused) {
    const Result result = session.RunArgs({"zoom", kTarget, "--size", "32x18", "--iterations",
                                           "301", "--quiet", "--keyframes", "kf", "-o", "z.mp4"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(refused), std::string::npos) << result.err;
    EXPECT_FALSE(session.Exists("z.mp4"));
  };
  other("kf/reference.orbit");
  EXPECT_EQ(session.ReadFile("kf/reference.orbit"), reference);
  std::filesystem::remove(session.Path("kf/reference.orbit"));
  other("kf/keyframe-00002.ckf");
  EXPECT_EQ(ReadKeyframe(session, "kf/keyframe-00002.ckf").size, "64x36 300");
}

}  // namespace
}  // namespace cardioid::testing
