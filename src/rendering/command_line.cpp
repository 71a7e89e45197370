/*
 * Sorts a verb's arguments into operands, option values and flags, and turns the option texts into
 * typed settings. ParseVerbArguments runs first; its result then goes to ParseSizeOption,
 * ParseColoring and OutputName, which use a default where an option is absent. The small parsers
 * answer a refused text with an empty optional, and ParsedOption in the header makes a usage error
 * of it. Problems leave as a thrown ProgramExit of status 2, a request for help as VerbHelp, so
 * the caller decides what is printed.
 */
#include "rendering/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "state/number_rule.h"
#include "state/start_up.h"

namespace cardioid {

namespace {

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

// The option an argument names: "--name=value" names "--name".
std::string OptionName(const std::string& arg) {
  // Only a double dash is split at '=': "--size=3x4" gives "--size", while "-o=x" stays whole.
  // Without '=', find gives npos and substr takes everything.
  return arg.substr(0, arg.starts_with("--") ? arg.find('=') : std::string::npos);
}

// Whether --help or -h stands where an option may, not as an option's value.
bool AsksForHelp(std::span<const std::string> args, const VerbSyntax& syntax) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (IsHelp(args[i])) return true;
    // The whole argument is compared, so "--size=3x4", which carries its own value, does not hide
    // the argument after it.
    if (syntax.valued.contains(args[i])) ++i;  // its value follows
  }
  return false;
}

// "unknown option '-size'", and the option it may have meant with one dash
// too few.
std::string UnknownOption(const std::string& arg, const VerbSyntax& syntax) {
  std::string why = "unknown option '" + Printable(arg) + "'";
  // "-size=3x4" becomes "--size=3x4" and then "--size", so the hint also works with an attached
  // value.
  const std::string meant = OptionName('-' + arg);
  if (!arg.starts_with("--") && (syntax.valued.contains(meant) || syntax.flags.contains(meant))) {
    why += ": did you mean " + Printable(meant) + "?";
  }
  return why;
}

}  // namespace

bool IsOption(std::string_view arg) {
  return arg.starts_with("--") ||
         (arg.size() >= 2 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1])));
}

std::string Extension(std::string_view name) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is searched.
  const std::string_view last = name.substr(name.rfind('/') + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string extension(last.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::optional<std::string> VerbArguments::Value(const std::string& name) const {
  const auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

ProgramExit UsageError(const VerbSyntax& syntax, const std::string& why) {
  return ProgramExit{2, "cardioid: " + why + "\n" + syntax.usage};
}

VerbArguments ParseVerbArguments(std::span<const std::string> args, const VerbSyntax& syntax) {
  // Help is looked for before the real pass, so it wins even over a bad option that stands ahead
  // of it.
  if (AsksForHelp(args, syntax)) throw VerbHelp{syntax.usage};
  VerbArguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string name = OptionName(arg);
    if (syntax.valued.contains(name)) {
      // A name shorter than the argument means that '=' was found; "--size=" therefore gives an
      // empty value, not a missing one.
      if (name.size() < arg.size()) {
        parsed.values[name] = arg.substr(name.size() + 1);
      } else if (i + 1 < args.size()) {
        parsed.values[name] = args[++i];
      } else {
        throw UsageError(syntax, name + " needs a value");
      }
    } else if (syntax.flags.contains(arg)) {
      parsed.flags.insert(arg);
    } else if (IsOption(arg)) {
      // Flags are matched whole, so a flag written with "=value" ends here as an unknown option.
      throw UsageError(syntax, UnknownOption(arg, syntax));
    } else {
      parsed.operands.push_back(arg);
    }
  }
  return parsed;
}

std::optional<int> ParseThreads(std::string_view text) {
  return WholeNumber(text, 1, 9999);
}

std::optional<Adapter> ParseAdapter(std::string_view text) {
  if (text == "le") return Adapter::LeadingEdge;
  if (text == "ega") return Adapter::EGA;
  if (text == "cga") return Adapter::CGA;
  return std::nullopt;
}

std::optional<ColorMethod> ParseMethod(std::string_view text) {
  if (text == "cutoff") return ColorMethod::Cutoff;
  if (text == "modular") return ColorMethod::Modular;
  return std::nullopt;
}

std::optional<ColorMap> ParseMap(std::string_view text) {
  if (text == "normal" || text == "rainbow") {
    // The presets come from a state freshly set to its start-up values, so no second copy of the
    // two maps has to be kept in step.
    ProgramState state;
    SetStartUpValues(state);
    return text == "normal" ? state.NormalMap : state.RainbowMap;
  }
  ColorMap map{};
  for (std::size_t slot = 0; slot < map.size(); ++slot) {
    const std::size_t comma = text.find(',');
    // A comma must follow each slot but the last: fifteen numbers fail for want of one, seventeen
    // for one too many.
    if ((comma == text.npos) != (slot + 1 == map.size())) return std::nullopt;
    const auto color = WholeNumber(text.substr(0, comma), 0, 15);
    if (!color) return std::nullopt;
    map[slot] = static_cast<int16_t>(*color);
    text.remove_prefix(comma == text.npos ? text.size() : comma + 1);
  }
  return map;
}

std::optional<std::array<double, 3>> ParseRegion(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto skip_space = [&text, kSpace] {
    // When only blanks are left the search gives npos, which min cuts to the size; remove_prefix
    // may not go past the end.
    text.remove_prefix(std::min(text.find_first_not_of(kSpace), text.size()));
  };
  std::array<double, 3> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    skip_space();
    if (i > 0 && text.starts_with(',')) {
      text.remove_prefix(1);
      skip_space();
    }
    const ScannedNumber number = ScanNumber(text);
    if (number.length == 0) return std::nullopt;
    values[i] = number.value;
    text.remove_prefix(number.length);
    // A number must end at a blank, a comma or the end.
    if (!text.empty() && kSpace.find(text.front()) == kSpace.npos && text.front() != ',') {
      return std::nullopt;
    }
  }
  // Only blanks may remain after the third number, so "1,2,3," fails here on its last comma.
  skip_space();
  if (!text.empty()) return std::nullopt;
  return values;
}

PictureSize ParseSizeOption(const VerbArguments& args, const VerbSyntax& syntax,
                            std::string_view fallback) {
  return ParsedOption(args, syntax, "--size", fallback,
                      "WxH, each a whole number from 1 to " + std::to_string(kMaxSide), ParseSize);
}

Coloring ParseColoring(const VerbArguments& args, const VerbSyntax& syntax) {
  Coloring coloring;
  // For a verb that does not take --adapter no value can be present, so it gets "le".
  coloring.adapter = ParsedOption(args, syntax, "--adapter", "le", "le, ega or cga", ParseAdapter);
  coloring.method =
      ParsedOption(args, syntax, "--method", "cutoff", "cutoff or modular", ParseMethod);
  coloring.map =
      ParsedOption(args, syntax, "--map", "normal",
                   "normal, rainbow or sixteen colour numbers 0 to 15 joined by commas", ParseMap);
  return coloring;
}

std::string OutputName(const VerbArguments& args, const VerbSyntax& syntax,
                       const std::string& fallback, std::span<const std::string_view> types) {
  const std::string name = args.Value("-o").value_or(fallback);
  if (name.empty()) throw UsageError(syntax, "-o needs a file name");
  if (name == "-" && isatty(STDOUT_FILENO)) {
    throw ProgramExit{2,
                      "cardioid: a PNG is not written to a terminal: redirect standard output, "
                      "or name a file with -o"};
  }
  const std::string type = Extension(name);
  if (name != "-" && !type.empty() && std::ranges::find(types, type) == types.end()) {
    std::string written;
    for (const std::string_view known : types) {
      // Joins the types as a phrase: png, gif and txt would give ".png, .gif or .txt", and a
      // single type just ".png".
      written += (written.empty()         ? "."
                  : known == types.back() ? " or ."
                                          : ", .") +
                 std::string(known);
    }
    throw UsageError(
        syntax, "-o names a ." + Printable(type) + " file; only " + written + " files are written");
  }
  return name;
}

}  // namespace cardioid
