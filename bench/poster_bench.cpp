// Posters: the peak memory of a strip at great widths, and a 65,536 x 65,536
// poster rendered in strips of 1,024 rows and joined, the peak memory of
// every step and the join's time beside zlib's alone on the same bytes.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "benches.h"
#include "scratch_directory.h"

namespace cardioid::bench {

namespace {

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string RowsText(int first, int end) {
  return std::to_string(first) + ":" + std::to_string(end);
}

// Inflates the image data of a PNG and deflates it again at zlib's default
// level, the one libpng writes with, streamed in pieces: what a join cannot
// do without. False when the file is not a whole PNG.
bool InflateAndDeflate(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  file.ignore(8);  // the signature
  z_stream in{}, out{};
  inflateInit(&in);
  deflateInit(&out, Z_DEFAULT_COMPRESSION);
  std::vector<unsigned char> chunk, rows(1 << 20), packed(1 << 20);
  const auto deflate_rows = [&](std::size_t size, int flush) {
    out.next_in = rows.data();
    out.avail_in = static_cast<uInt>(size);
    do {
      out.next_out = packed.data();
      out.avail_out = static_cast<uInt>(packed.size());
      deflate(&out, flush);
    } while (out.avail_out == 0);
  };
  bool whole = false;
  for (unsigned char head[8]; file.read(reinterpret_cast<char*>(head), 8);) {
    const uint32_t length =
        static_cast<uint32_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    chunk.resize(length + 4);  // the data and the CRC
    if (!file.read(reinterpret_cast<char*>(chunk.data()), chunk.size())) break;
    if (std::memcmp(head + 4, "IEND", 4) == 0) whole = true;
    if (std::memcmp(head + 4, "IDAT", 4) != 0) continue;
    in.next_in = chunk.data();
    in.avail_in = length;
    while (in.avail_in > 0) {
      in.next_out = rows.data();
      in.avail_out = static_cast<uInt>(rows.size());
      if (inflate(&in, Z_NO_FLUSH) < 0) in.avail_in = 0;
      deflate_rows(rows.size() - in.avail_out, Z_NO_FLUSH);
    }
  }
  deflate_rows(0, Z_FINISH);
  inflateEnd(&in);
  deflateEnd(&out);
  return whole;
}

}  // namespace

void PosterStrip(benchmark::State& state, int width, int height, int rows) {
  const ScratchDirectory dir;
  RunForPeakMemory(state, {"render", kFullView.typed, "--size", SizeText(width, height), "--rows",
                           RowsText(0, rows), "--quiet", "-o", "strip.png"});
}

void PosterJoin(benchmark::State& state, int side, int strip_rows) {
  const ScratchDirectory dir;
  std::vector<std::string> join = {"join"};
  long strips_kib = 0;
  for (int first = 0; first < side; first += strip_rows) {
    join.push_back("strip" + std::to_string(first / strip_rows) + ".png");
    const long kib = RunWatchingMemory(
        {"render", kFullView.typed, "--size", SizeText(side, side), "--rows",
         RowsText(first, std::min(side, first + strip_rows)), "--quiet", "-o", join.back()});
    if (kib < 0) return state.SkipWithError("a strip failed");
    strips_kib = std::max(strips_kib, kib);
  }
  join.insert(join.end(), {"-o", "poster.png"});
  long join_kib = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    join_kib = RunWatchingMemory(join);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (join_kib < 0) return state.SkipWithError("the join failed");
  }
  const auto start = std::chrono::steady_clock::now();
  if (!InflateAndDeflate("poster.png")) return state.SkipWithError("the poster is not whole");
  state.counters["zlib_s"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["peak_MiB"] = static_cast<double>(join_kib) / 1024;
  state.counters["strips_peak_MiB"] = static_cast<double>(strips_kib) / 1024;
}

}  // namespace cardioid::bench
