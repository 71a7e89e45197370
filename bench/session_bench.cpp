#include <filesystem>
#include <fstream>
#include <string>

#include "benches.h"
#include "display/display.h"
#include "fractal/generate.h"
#include "scratch_directory.h"
#include "shell/main_loop.h"
#include "state/region.h"
#include "support/machine.h"

namespace cardioid::bench {

namespace {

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
