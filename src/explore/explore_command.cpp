#include "explore/explore_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "explore/explore_script.h"
#include "fractal/column_pipeline.h"
#include "frontends/common/key_script_file.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"

namespace cardioid::explore {

namespace {

const VerbSyntax kExplore{
    "usage: cardioid explore [CX,CY,HEIGHT | --from NAME|IMAGE.png] [--iterations N]\n"
    "                [--palette NAME|FILE|help] [--shade de|slope|none]\n"
    "                [--light DEGREES[,STRENGTH]] [--threads N] [--frontend sdl|tty]\n"
    "       cardioid explore ... --headless --size WxH --keys SCRIPT|--keys-file FILE",
    {"--from", "--iterations", "--palette", "--shade", "--light", "--threads", "--frontend",
     "--size", "--keys", "--keys-file"},
    {"--headless"}};

// Kept as text in the CX,CY,HEIGHT form so that it goes through the same parser as a typed region:
// centre (-0.5, 0), height 2.5.
constexpr const char* kFullView = "-0.5,0,2.5";

// The colours a PNG it starts from was made with, else smooth colours of the
// normal map; through --palette, or the PNG's palette, where there is one;
// lit by --shade and --light, or the PNG's shade, once colours are smooth
// (the light is kept for the slope shade the key may choose later).
Coloring StartColoring(const VerbArguments& args, const RenderRegion& region) {
  Coloring coloring;
  coloring.smooth = true;
  coloring.map = *ParseMap("normal");
  const auto option = [&region](const std::string& name) -> std::optional<std::string> {
    const auto it = region.defaults.find(name);
    if (it == region.defaults.end()) return std::nullopt;
    return it->second.value;
  };
  if (const auto method = option("--method")) {
    coloring.smooth = *method == "smooth";
    if (const auto parsed = ParseMethod(*method)) coloring.method = *parsed;
  }
  if (const auto map = option("--map"); map && ParseMap(*map)) coloring.map = *ParseMap(*map);
  if (const auto density = option("--density")) {
    const double value = std::strtod(density->c_str(), nullptr);
    if (value > 0 && value <= 1e6) coloring.density = value;
  }
  if (std::optional<Palette> palette = PaletteOption(args, kExplore, region)) {
    coloring.palette = *palette;
    coloring.smooth = true;
  }
  const auto shade = [&](const std::string& name, std::string_view fallback, std::string_view needs,
                         auto parse) {
    return RegionOption(args, kExplore, region, name, fallback, needs, parse);
  };
  coloring.shade = shade("--light", "45", kLightNeeds, ParseLight);
  coloring.shade.kind = shade("--shade", "none", kShadeNeeds, ParseShadeKind);
  return coloring;
}

// The explorer at `start`. Each view chooses its colours' density as render
// chooses it, unless the PNG it starts from names one, as render --from
// takes it.
Explorer StartExplorer(const View& start, const Coloring& coloring, const RenderRegion& region,
                       int threads) {
  Explorer explorer(start, coloring, threads);
  if (region.defaults.contains("--density")) explorer.KeepDensity();
  return explorer;
}

// Replaced as every file the program writes, so that a fault leaves the old
// file whole and a pipe or device is refused at once.
void WriteText(const std::string& path, const std::string& text) {
  ReplacementFile file(ReplacementFile::HostPath{path});
  file.Write(text);
  file.Commit();
}

void RunHeadless(Explorer& explorer, const std::vector<ExploreItem>& script) {
  explorer.SetMessageSink([](const std::string& text) {
    if (!text.empty()) std::cerr << "cardioid explore: " << text << '\n';
  });
  for (const ExploreItem& item : script) {
    if (const auto* key = std::get_if<KeyPress>(&item)) {
      explorer.Key(*key);
      if (explorer.Ended()) return;
    } else if (const auto* pointer = std::get_if<PointerEvent>(&item)) {
      explorer.Pointer(*pointer);
    } else if (const auto* hold = std::get_if<HoldAction>(&item)) {
      explorer.HoldStart({double(hold->x), double(hold->y)}, hold->in, 0);
      explorer.HoldEnd(hold->ms / 1000.0);
    } else if (const auto* png = std::get_if<PngAction>(&item)) {
      explorer.FinishPicture();
      explorer.WritePng(png->path);
    } else {
      explorer.FinishPicture();
      WriteText(std::get<ViewAction>(item).path, explorer.ViewJson());
    }
  }
}

// Where the explorer is shown: "sdl", "tty", "headless", or "auto" when
// the command line does not say.
std::string Frontend(const VerbArguments& args) {
  const std::optional<std::string> named = args.Value("--frontend");
  if (named && *named != "sdl" && *named != "tty" && *named != "headless") {
    throw UsageError(kExplore,
                     "--frontend needs sdl, tty or headless: '" + Printable(*named) + "'");
  }
  if (!args.Flag("--headless")) return named.value_or("auto");
  if (named && *named != "headless") {
    throw UsageError(kExplore, "--headless and --frontend " + *named + " cannot both be used");
  }
  return "headless";
}

// Whether to try the window when the user names no frontend: a display is
// named, or the user chose SDL's video driver.
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Runs the explorer through the module `name` to its end: the exit status,
// or nullopt and the reason when the module cannot show it.
std::optional<int> RunModule(const WindowLoader& load, const std::string& name, Explorer& explorer,
                             std::string& why_not) {
  const auto module = load(name);
  if (const auto* why = std::get_if<std::string>(&module)) {
    why_not = *why;
    return std::nullopt;
  }
  const int status = std::get<const ExploreWindowModule*>(module)->run(explorer, why_not);
  if (status < 0) return std::nullopt;
  return status;
}

// The window where a display is named (or asked for), else the terminal.
int RunShown(const std::string& frontend, const WindowLoader& load, Explorer& explorer) {
  const bool automatic = frontend == "auto";
  std::string why_not;
  if (frontend == "sdl" || (automatic && DisplayNamed())) {
    if (const auto status = RunModule(load, "explore", explorer, why_not)) return *status;
    if (!automatic) throw ProgramExit{1, "cardioid: cannot open the explorer's window: " + why_not};
  }
  if (automatic && !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))) {
    const std::string no_window = DisplayNamed()
                                      ? "the window cannot open (" + why_not + ")"
                                      : "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    throw ProgramExit{1, "cardioid: nowhere to show the explorer: " + no_window +
                             ", and standard input and output are not both a terminal; "
                             "--headless runs it from a key script"};
  }
  if (const auto status = RunModule(load, "explore-tty", explorer, why_not)) return *status;
  throw ProgramExit{1, "cardioid: cannot use the terminal: " + why_not};
}

}  // namespace

void ExploreCommand(std::span<const std::string> args, const WindowLoader& load) {
  const VerbArguments parsed = ParseVerbArguments(args, kExplore);
  AnswerPaletteHelp(parsed);
  const RenderRegion region = RegionOfArguments(parsed, kExplore, kFullView);
  View start;
  start.region = region;
  if (parsed.Value("--iterations") || region.defaults.contains("--iterations")) {
    start.iterations = RegionOption(parsed, kExplore, region, "--iterations", "255",
                                    "a whole number from 2 to 1000000000", ParseIterations);
    start.automatic = false;
  }
  const int threads =
      ParsedOption(parsed, kExplore, "--threads", std::to_string(std::max(1, DefaultThreads() - 1)),
                   "a whole number from 1 to 9999", ParseThreads);
  const std::string frontend = Frontend(parsed);
  const bool headless = frontend == "headless";
  const auto keys = parsed.Value("--keys");
  const auto keys_file = parsed.Value("--keys-file");
  if (keys && keys_file) throw UsageError(kExplore, "--keys and --keys-file cannot both be used");
  if (!headless && (keys || keys_file || parsed.Value("--size"))) {
    throw UsageError(kExplore, "--size, --keys and --keys-file go with --headless");
  }
  const Coloring coloring = StartColoring(parsed, region);
  if (headless) {
    if (!parsed.Value("--size")) throw UsageError(kExplore, "--headless needs --size WxH");
    const PictureSize size =
        ParsedOption(parsed, kExplore, "--size", "",
                     "WxH, each a whole number from 1 to " + std::to_string(kMaxSide), ParseSize);
    std::vector<ExploreItem> script;
    try {
      script = ParseExploreScript(keys_file ? ReadKeyScriptFile(*keys_file) : keys.value_or(""));
    } catch (const ScriptError& error) {
      throw ProgramExit{2, "cardioid: " + Printable(error.what())};
    }
    start.width = size.width;
    start.height = size.height;
    Explorer explorer = StartExplorer(start, coloring, region, threads);
    RunHeadless(explorer, script);
    return;
  }
  // The window's first size; the terminal takes its own.
  start.width = 1280;
  start.height = 720;
  Explorer explorer = StartExplorer(start, coloring, region, threads);
  // Started without saying where, as a user trying it first would: the keys.
  if (parsed.operands.empty() && !parsed.Value("--from")) explorer.ShowStartHelp();
  const int status = RunShown(frontend, load, explorer);
  if (status != 0) throw ProgramExit{status, ""};
}

}  // namespace cardioid::explore
