#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "benches.h"
#include "display/display.h"
#include "fractal/generate.h"
#include "shell/main_loop.h"
#include "state/region.h"
#include "support/machine.h"

namespace cardioid::bench {

namespace {

// Makes a fresh directory the current one for as long as it lives.
class ScratchDirectory {
 public:
  ScratchDirectory() : home_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cardioid-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

 private:
  std::filesystem::path home_;
  std::filesystem::path path_;
};

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Runs a command on a fresh PC with the work file "bench" of the region.
// The one key of the script ends the command's wait at the held picture.
template <class Command>
void RunCommand(Command command, Region region, int threads) {
  testing::Machine m("x", {}, threads);
  Program& p = m.program;
  StartUp(p.state);
  p.state.WorkFile = "bench";
  p.state.cx = region.cx;
  p.state.cy = region.cy;
  p.state.Height = region.height;
  DeriveRegionEdges(p.state);
  command(p);
}

}  // namespace

void Generate(benchmark::State& state, Region region, int threads) {
  const ScratchDirectory directory;
  for (auto _ : state) {
    // An existing picture would bring the overwrite question.
    std::filesystem::remove("bench.pic");
    RunCommand(GenerateCommand, region, threads);
  }
}

void Display(benchmark::State& state) {
  const ScratchDirectory directory;
  // The longest picture: every pixel's count differs from the one before.
  std::string picture;
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
    picture += {static_cast<char>(1), static_cast<char>(2 + i % 254)};
  }
  WriteFile("bench.pic", picture);
  WriteFile("bench.par", "-0.5\r\n0\r\n2.5\r\n");
  for (auto _ : state) RunCommand(DisplayCommand, kFullView, 1);
  state.counters["bytes"] = static_cast<double>(picture.size());
}

}  // namespace cardioid::bench
