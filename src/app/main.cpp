// Picks a frontend, runs start-up and the main loop.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "frontends/headless/headless_frontend.h"
#include "platform/program_exit.h"
#include "shell/main_loop.h"

namespace {

using namespace cardioid;

constexpr const char* kUsage =
    "usage: cardioid [--frontend sdl|tty|headless] [--headless] [--keys SCRIPT | --keys-file "
    "FILE]\n";

struct Options {
  std::string frontend;
  std::optional<std::string> keys;
};

std::string ReadKeysFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) FatalFileError("open", path, errno);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Returns the options, or the exit status for a bad command line.
std::variant<Options, int> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--headless") {
      options.frontend = "headless";
    } else if (arg == "--frontend" && has_value) {
      options.frontend = argv[++i];
    } else if (arg == "--keys" && has_value) {
      options.keys = argv[++i];
    } else if (arg == "--keys-file" && has_value) {
      options.keys = ReadKeysFile(argv[++i]);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "cardioid: unknown or incomplete option '" << arg << "'\n" << kUsage;
      return 2;
    }
  }
  if (options.frontend.empty()) options.frontend = "auto";
  return options;
}

std::unique_ptr<Frontend> MakeFrontend(const Options& options) {
  if (options.frontend == "headless") {
    return std::make_unique<HeadlessFrontend>(ParseKeyScript(options.keys.value_or("")));
  }
  throw ProgramExit{0,
                    "cardioid: no window or terminal frontend is available in this build.\n"
                    "Run a headless session instead, for example:\n"
                    "  cardioid --headless --keys 'w{screen menu.json}q'"};
}

int Run(const Options& options) {
  std::unique_ptr<Frontend> frontend;
  ProgramExit end{0, ""};
  try {
    frontend = MakeFrontend(options);
    Pc pc(*frontend);
    Program program{pc, {}};
    StartUp(program.state);
    MainLoop(program);
  } catch (const ProgramExit& exit) {
    end = exit;
  } catch (const ScriptError& error) {
    end = ProgramExit{2, std::string("cardioid: ") + error.what()};
  }
  frontend.reset();  // restores the terminal or closes the window first
  if (!end.message.empty()) std::cerr << end.message << '\n';
  return end.status;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit must fail like any write, not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const auto parsed = ParseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    return Run(std::get<Options>(parsed));
  } catch (const ProgramExit& exit) {
    std::cerr << exit.message << '\n';
    return exit.status;
  }
}
