#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "benches.h"
#include "scratch_directory.h"

extern char** environ;

namespace cardioid::bench {

namespace {

// A word of a hyperfine command line, which hyperfine splits as a shell
// would: quoted, so that paths and key scripts pass through whole.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Command(const std::vector<std::string>& words) {
  std::string command;
  for (const std::string& word : words) {
    if (!command.empty()) command += ' ';
    command += Quoted(word);
  }
  return command;
}

// A headless session that generates the region's picture into NAME.pic and
// ends at the held picture; threads 0 leaves the program its default.
std::string CardioidCommand(const std::string& name, const Region& region, int threads) {
  std::vector<std::string> words = {CARDIOID_BINARY, "--headless"};
  if (threads > 0) words.insert(words.end(), {"--threads", std::to_string(threads)});
  words.insert(words.end(), {"--keys", "w" + name + "{Enter}" + region.typed + "{Enter}g"});
  return Command(words);
}

// Runs each command `runs` times in turn (no shell, no warm-up) and gives
// hyperfine's results, one for each command in order.
nlohmann::json Hyperfine(const std::vector<std::string>& commands, int runs) {
  std::vector<std::string> words = {"hyperfine",          "--shell=none",  "--style=none", "--runs",
                                    std::to_string(runs), "--export-json", "times.json"};
  words.insert(words.end(), commands.begin(), commands.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "hyperfine", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot run hyperfine (make bench installs it)");
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("hyperfine failed on: " + commands.front() + " ...");
  }
  std::ifstream file("times.json");
  return nlohmann::json::parse(file).at("results");
}

std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Collects the runs of one command, one hyperfine result at a time.
class RunTimes {
 public:
  void Add(const nlohmann::json& result) {
    for (const double wall : result.at("times")) wall_.push_back(wall);
    // hyperfine gives CPU time only as means; over one run that is the run's.
    cpu_.push_back(result.at("user").get<double>() + result.at("system").get<double>());
  }
  ProcessTime Medians() const { return {Median(wall_), Median(cpu_)}; }

 private:
  std::vector<double> wall_;
  std::vector<double> cpu_;
};

}  // namespace

ProcessTimes TimeProcesses(const Region& region, int rounds) {
  const ScratchDirectory directory;
  const std::vector<std::string> commands = {
      Command({PLAIN_REFERENCE_BINARY, region.typed, "ref.pic"}), CardioidCommand("all", region, 0),
      CardioidCommand("one", region, 1)};
  const std::vector<std::string> pictures = {"ref.pic", "all.pic", "one.pic"};
  std::vector<RunTimes> times(commands.size());
  std::string first;
  for (int round = 0; round < rounds; ++round) {
    // Fresh files each round: the Work file command takes the region from a
    // parameter file that exists rather than asking, Generate asks before
    // replacing a picture, and a run that wrote nothing must not pass on the
    // picture of the one before.
    for (const std::string& picture : pictures) std::filesystem::remove(picture);
    for (const char* parameters : {"all.par", "one.par"}) std::filesystem::remove(parameters);
    const nlohmann::json results = Hyperfine(commands, 1);
    for (std::size_t i = 0; i < commands.size(); ++i) {
      times[i].Add(results.at(i));
      const std::string bytes = ReadFile(pictures[i]);
      if (first.empty()) first = bytes;
      if (bytes.empty() || bytes != first) {
        throw std::runtime_error(pictures[i] + " of round " + std::to_string(round + 1) + " of " +
                                 region.typed +
                                 " differs from the plain reference program's picture");
      }
    }
  }
  return {times[0].Medians(), times[1].Medians(), times[2].Medians()};
}

ProcessTime TimeStartUp(int runs) {
  const ScratchDirectory directory;
  RunTimes times;
  const nlohmann::json results =
      Hyperfine({Command({CARDIOID_BINARY, "--headless", "--keys", "q"})}, runs);
  times.Add(results.at(0));
  return times.Medians();
}

}  // namespace cardioid::bench
