// Picks a frontend, runs start-up and the main loop.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "frontends/headless/headless_frontend.h"
#include "frontends/sdl/sdl_frontend.h"
#include "frontends/tty/tty_frontend.h"
#include "platform/program_exit.h"
#include "shell/main_loop.h"

namespace {

using namespace cardioid;

constexpr const char* kUsage =
    "usage: cardioid [--frontend sdl|tty|headless] [--headless] [--keys SCRIPT | --keys-file "
    "FILE]\n"
    "                [--threads N]\n";

struct Options {
  std::string frontend = "auto";
  std::optional<std::string> keys;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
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
    } else if (arg == "--threads" && has_value) {
      const std::string value = argv[++i];
      if (value.empty() || value.size() > 4 ||
          value.find_first_not_of("0123456789") != value.npos || std::stoi(value) < 1) {
        std::cerr << "cardioid: --threads needs a whole number from 1 to 9999\n";
        return 2;
      }
      options.threads = std::stoi(value);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "cardioid: unknown or incomplete option '" << Printable(arg) << "'\n" << kUsage;
      return 2;
    }
  }
  if (options.frontend != "auto" && options.frontend != "sdl" && options.frontend != "tty" &&
      options.frontend != "headless") {
    std::cerr << "cardioid: unknown frontend '" << Printable(options.frontend) << "'\n" << kUsage;
    return 2;
  }
  return options;
}

bool DisplayAvailable() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}
bool OnTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<Frontend> MakeFrontend(const Options& options) {
  auto script = ParseKeyScript(options.keys.value_or(""));
  if (options.frontend == "headless") return std::make_unique<HeadlessFrontend>(std::move(script));
  std::unique_ptr<Frontend> frontend;
  if (options.frontend == "sdl" || (options.frontend == "auto" && DisplayAvailable())) {
    frontend = MakeSdlFrontend(script);
  }
  if (!frontend && (options.frontend == "tty" || (options.frontend == "auto" && OnTerminal()))) {
    frontend = MakeTtyFrontend(script);
  }
  if (!frontend) {
    throw ProgramExit{options.frontend == "auto" ? 0 : 1,
                      "cardioid: no window or terminal to show the program in.\n"
                      "Run a headless session instead, for example:\n"
                      "  cardioid --headless --keys 'w{screen menu.json}q'"};
  }
  return frontend;
}

int Run(const Options& options) {
  std::unique_ptr<Frontend> frontend;
  ProgramExit end{0, ""};
  try {
    frontend = MakeFrontend(options);
    Pc pc(*frontend);
    Program program{pc, {}, options.threads};
    StartUp(program.state);
    MainLoop(program);
  } catch (const ProgramExit& exit) {
    end = exit;
  } catch (const ScriptError& error) {
    end = ProgramExit{2, "cardioid: " + Printable(error.what())};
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
