// Reads the command line, picks a frontend, runs start-up and the main loop.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/frontend_modules.h"
#include "cli/verbs.h"
#include "explore/explore_command.h"
#include "fractal/column_pipeline.h"
#include "frontends/common/font.h"
#include "frontends/common/key_script_file.h"
#include "frontends/frontend_module.h"
#include "frontends/headless/headless_frontend.h"
#include "platform/program_exit.h"
#include "rendering/command_line.h"
#include "shell/main_loop.h"

namespace {

using namespace cardioid;

// Printed alone after a refusal, and followed by kHelp for --help. It ends without a newline
// because kHelp begins with one and whoever prints the message adds the last.
constexpr const char* kUsage =
    "usage: cardioid [--frontend sdl|tty|headless | --headless] [--keys SCRIPT | --keys-file "
    "FILE]\n"
    "                [--threads N] [--font FILE] [--integer-scale]";

constexpr const char* kHelp =
    "\n"
    "       cardioid export NAME [--size WxH] [--adapter le|ega|cga] [--method cutoff|modular]\n"
    "                [--map normal|rainbow|C0,...,C15] [-o FILE|-]\n"
    "       cardioid render CX,CY,HEIGHT | --from NAME|IMAGE.png [--size WxH] [--iterations N]\n"
    "                [--arithmetic pc|exact] [--verify K] [--method cutoff|modular|smooth]\n"
    "                [--map ...] [--density D] [--offset K] [--threads N] [--rows A:B]\n"
    "                [--reference FILE] [--quiet] [-o FILE.png|FILE.npy|-]\n"
    "       cardioid join STRIP.png ... -o FILE|-\n"
    "       cardioid import IMAGE.png NAME\n"
    "       cardioid zoom CX,CY,HEIGHT | --from NAME|IMAGE.png [--size WxH] [--fps F]\n"
    "                [--per-doubling S] [--iterations N] [--keyframes DIR] [--jobs A:B]\n"
    "                [--frames-only] [-o FILE.mp4|FILE.webm|FILE.mkv|DIR]\n"
    "       cardioid find CX,CY,HEIGHT\n"
    "       cardioid explore [CX,CY,HEIGHT | --from NAME|IMAGE.png] [--iterations N]\n"
    "                [--threads N] [--frontend sdl|tty]\n"
    "                [--headless --size WxH --keys SCRIPT|--keys-file FILE]\n"
    "       cardioid --version | --help | VERB --help\n"
    "\n"
    "  --frontend F      show the program in a window (sdl), in the terminal (tty) or not at\n"
    "                    all (headless); by default the window on a display, else the terminal\n"
    "  --headless        the same as --frontend headless\n"
    "  --keys SCRIPT     a key script typed first; headless, the whole session\n"
    "  --keys-file FILE  the key script read from FILE\n"
    "  --threads N       threads that Generate uses (1 to 9999; default one for each core)\n"
    "  --font FILE       the 8 x 16 PSF console font of the window and of {png}\n"
    "  --integer-scale   the window shows whole multiples of 640 x 480 only\n"
    "A region is one word, CX,CY,HEIGHT with commas: -0.5,0,2.5. An option's value follows\n"
    "it as the next argument or after '=': --threads=2.";

constexpr const char* kHeadlessHint =
    "Run a headless session instead, for example:\n"
    "  cardioid --headless --keys 'w{screen menu.json}q'";

// The frontend "auto" stands for none chosen. SetFrontend does not accept it as a name, so a
// user's choice can be told from the default.
struct Options {
  std::string frontend = "auto";
  std::optional<std::string> keys;
  std::optional<std::string> keys_file;
  int threads = DefaultThreads();
  std::optional<std::string> font;
  bool integer_scale = false;
};

// A bad command line: the message, status 2.
ProgramExit Refused(const std::string& why) {
  // Returned, not thrown: callers write `throw Refused(...)`, which shows where their path ends.
  return ProgramExit{2, "cardioid: " + why + "\n" + kUsage};
}

// The edits that make one word the other: letters put in, left out or changed.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the table is enough. Before pass i, row[j] is the distance from the first i - 1
  // letters of a to the first j of b; from no letters at all that is j insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the value up and to the left, which the write to row[j - 1] has already replaced.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three ways to get here: drop a letter of a, put in a letter of b, or change one into
      // the other, free when they are equal. "rendr" comes to 1 from "render", for the missing e.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A first word that is no verb: refused, with the verb or option it is
// nearest to.
ProgramExit UnknownVerb(const std::string& word) {
  const std::string why = "unknown verb '" + Printable(word) + "'";
  // These two exist only as options, so the hint adds the dashes instead of looking for a near
  // verb.
  if (word == "help" || word == "version") return Refused(why + ": did you mean --" + word + "?");
  std::string nearest;
  std::size_t edits = 3;  // more is another word
  for (const char* verb : {"export", "render", "join", "import", "zoom", "find", "explore"}) {
    // Strictly less, so at most two edits count and the earlier verb wins a tie: "in" is two edits
    // from both join and find and gets join, while "zip" is three from its nearest and gets the
    // whole list.
    if (const std::size_t d = EditDistance(word, verb); d < edits) {
      edits = d;
      nearest = verb;
    }
  }
  if (nearest.empty())
    return Refused(why + ": the verbs are export, render, join, import, zoom, find and explore");
  return Refused(why + ": did you mean " + nearest + "?");
}

int ParseThreads(const std::string& value) {
  // The order matters: std::stoi runs only on one to four digits, so it can neither throw nor
  // overflow. "0012" gives 12; "0", "+2" and "10000" are refused.
  if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != value.npos ||
      std::stoi(value) < 1) {
    throw ProgramExit{2, "cardioid: --threads needs a whole number from 1 to 9999"};
  }
  return std::stoi(value);
}

void SetFrontend(Options& options, const std::string& frontend) {
  if (frontend != "sdl" && frontend != "tty" && frontend != "headless") {
    throw Refused("unknown frontend '" + Printable(frontend) + "'");
  }
  // Naming the same frontend twice is no conflict: `--headless --frontend headless` passes,
  // `--headless --frontend tty` does not.
  if (options.frontend != "auto" && options.frontend != frontend) {
    throw Refused("the frontends '" + options.frontend + "' and '" + frontend +
                  "' cannot both be used");
  }
  options.frontend = frontend;
}

// Sets the option `name` that takes a value; false when there is no such option.
bool SetValue(Options& options, const std::string& name, const std::string& value) {
  // False means only that the name is unknown; a bad value throws from SetFrontend or
  // ParseThreads. A repeated --keys, --keys-file, --threads or --font keeps the last value.
  if (name == "--frontend") {
    SetFrontend(options, value);
  } else if (name == "--keys") {
    options.keys = value;
  } else if (name == "--keys-file") {
    options.keys_file = value;
  } else if (name == "--threads") {
    options.threads = ParseThreads(value);
  } else if (name == "--font") {
    options.font = value;
  } else {
    return false;
  }
  return true;
}

// The options; throws the way out for --help, --version or a bad command line.
Options ParseOptions(int argc, char** argv) {
  // main has already offered the word to RunVerb and compared it with explore, so a first word
  // without a dash is a mistake here. An empty first argument counts as one too.
  if (argc >= 2 && !std::string_view(argv[1]).starts_with('-')) throw UnknownVerb(argv[1]);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first '=' splits, so --font=a=b has the value a=b. Without one, equals is npos and
    // substr gives the whole word.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    if (equals != std::string::npos) {
      // Flags without a value are unknown to SetValue, so --headless=1 is refused here.
      if (!SetValue(options, name, arg.substr(equals + 1)))
        throw Refused("unknown option '" + Printable(arg) + "'");
    } else if (name == "--headless") {
      SetFrontend(options, "headless");
    } else if (name == "--integer-scale") {
      options.integer_scale = true;
    } else if (name == "--help" || name == "-h") {
      // Thrown at once: what follows --help is not looked at, but a bad option before it is
      // refused first.
      throw ProgramExit{0, std::string(kUsage) + kHelp};
    } else if (name == "--version") {
      throw ProgramExit{0, "cardioid " CARDIOID_VERSION};
    } else if (i + 1 < argc && SetValue(options, name, argv[i + 1])) {
      // SetValue took the next argument as the value, so it must not be read as an option. This
      // holds even if it begins with a dash: after --keys, the word --headless is the script.
      ++i;
    } else {
      throw Refused("unknown or incomplete option '" + Printable(arg) + "'");
    }
  }
  // Checked after the loop so that the order of the two options makes no difference.
  if (options.keys && options.keys_file)
    throw Refused("--keys and --keys-file cannot both be used");
  return options;
}

// Redirecting either one is enough to make this false.
bool OnTerminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// Whether to try the window when the user names no frontend: a display is
// named, or the user chose SDL's video driver.
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

FrontendStart StartModule(const std::string& name, const FrontendSettings& settings) {
  const auto loaded = LoadFrontendModule(name);
  // A module that does not load is reported like one that does not start, with no frontend and a
  // reason, so MakeFrontend has one case to test.
  if (const auto* why = std::get_if<std::string>(&loaded)) return {nullptr, *why};
  return std::get<const FrontendModule*>(loaded)->start(settings);
}

// A frontend the user named is the only one tried, and its failure ends the program. With "auto"
// the window comes first if a display is named, then the terminal.
std::unique_ptr<Frontend> MakeFrontend(const Options& options, std::vector<ScriptItem> script) {
  if (options.frontend == "headless") return std::make_unique<HeadlessFrontend>(std::move(script));
  // Shared by both attempts and const, so a window that fails to start leaves the whole script for
  // the terminal.
  const FrontendSettings settings{std::move(script), options.integer_scale};
  const bool automatic = options.frontend == "auto";
  std::string no_window = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  if (options.frontend == "sdl" || (automatic && DisplayNamed())) {
    FrontendStart window = StartModule("sdl", settings);
    // The move is needed: a plain return does not move from a member of a local.
    if (window.frontend) return std::move(window.frontend);
    if (!automatic) throw ProgramExit{1, "cardioid: cannot open the window: " + window.why_not};
    // Replaces the default reason, which holds only when no window was tried, for the message
    // given when there is no terminal either.
    no_window = window.why_not;
  }
  if (!OnTerminal()) {
    // Not automatic can only mean tty here: headless has returned, and sdl has returned or thrown.
    if (!automatic) {
      throw ProgramExit{1,
                        "cardioid: --frontend tty needs a terminal: standard input and output "
                        "are not both a terminal"};
    }
    throw ProgramExit{1, "cardioid: nowhere to show the program: " + no_window +
                             ", and standard input and output are not both a terminal.\n" +
                             kHeadlessHint};
  }
  FrontendStart terminal = StartModule("tty", settings);
  if (!terminal.frontend)
    throw ProgramExit{1, "cardioid: cannot use the terminal: " + terminal.why_not};
  return std::move(terminal.frontend);
}

int Run(const Options& options) {
  // Declared outside the try block so that it outlives the Pc built on it and is still there to be
  // closed after an exception.
  std::unique_ptr<Frontend> frontend;
  ProgramExit end{0, ""};
  try {
    // The font and the script are read before MakeFrontend, so an exception from either comes
    // while no window or terminal is in use.
    if (options.font) LoadFontFile(*options.font);
    auto script = ParseKeyScript(options.keys_file ? ReadKeyScriptFile(*options.keys_file)
                                                   : options.keys.value_or(""));
    frontend = MakeFrontend(options, std::move(script));
    Pc pc(*frontend);
    Program program{pc, {}, options.threads};
    StartUp(program.state);
    MainLoop(program);
  } catch (const ProgramExit& exit) {
    // Copied out, not printed here: the frontend still holds the screen, and the exception is gone
    // once the handler ends.
    end = exit;
  } catch (const ScriptError& error) {
    end = ProgramExit{2, "cardioid: " + Printable(error.what())};
  }
  frontend.reset();  // restores the terminal or closes the window first
  if (!end.message.empty()) std::cerr << end.message << '\n';
  return end.status;
}

// cardioid explore ...: the explorer, its window or terminal from a module
// of its own.
int RunExplore(int argc, char** argv) {
  // Skips the program's name and the verb. main calls this only with argc of at least 2; with no
  // more words the list is empty.
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    // ExploreCommand receives a loader, not a module, so a module is loaded only when it calls for
    // one by name.
    explore::ExploreCommand(
        args,
        [](const std::string& name)
            -> std::variant<const explore::ExploreWindowModule*, std::string> {
          const auto entry = LoadModuleEntry(name, explore::kExploreWindowSymbol);
          if (const auto* why = std::get_if<std::string>(&entry)) return *why;
          // The entry comes back untyped, so the symbol asked for and the type cast to must change
          // together; the compiler cannot notice a mismatch.
          return static_cast<const explore::ExploreWindowModule*>(std::get<const void*>(entry));
        });
  } catch (const VerbHelp& help) {
    std::cout << help.usage << '\n';
  } catch (const ProgramExit& exit) {
    if (!exit.message.empty()) std::cerr << exit.message << '\n';
    return exit.status;
  } catch (const std::bad_alloc&) {
    std::cerr << kOutOfMemory << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit must fail like any write, not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
  // Only defined here: the video module is loaded if RunVerb's side calls this, not at every
  // start.
  const auto video = []() -> std::variant<const VideoModule*, std::string> {
    const auto entry = LoadModuleEntry("video", kVideoModuleSymbol);
    if (const auto* why = std::get_if<std::string>(&entry)) return *why;
    return static_cast<const VideoModule*>(std::get<const void*>(entry));
  };
  if (const std::optional<int> status = RunVerb(argc, argv, video)) return *status;
  // Must come before ParseOptions, which would refuse explore as an unknown verb.
  if (argc >= 2 && std::string(argv[1]) == "explore") return RunExplore(argc, argv);
  try {
    // ParseOptions runs before Run is entered, so its --help and --version exits reach the handler
    // below and go to standard output.
    return Run(ParseOptions(argc, argv));
  } catch (const ProgramExit& exit) {
    (exit.status == 0 ? std::cout : std::cerr) << exit.message << '\n';
    return exit.status;
  }
}
