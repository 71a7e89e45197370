#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/picture_colors.h"
#include "image/picture_size.h"
#include "platform/program_exit.h"
#include "state/program_state.h"

namespace cardioid {

// The command line of a verb: its usage, and the options it takes with a
// value (given as the next argument or after '=') and without one.
struct VerbSyntax {
  const char* usage;
  std::set<std::string> valued;
  std::set<std::string> flags;
};

// Asked for with --help: the verb's usage, for standard output.
struct VerbHelp {
  const char* usage;
};

// Whether an argument is spelled as an option: "--" or a dash and a letter
// first. "-0.5,0,2.5" and "-" are not.
bool IsOption(std::string_view arg);

// The arguments after the verb's name. An argument that is an option of the
// verb is one, and the value of one that takes a value is its value whatever
// it holds ("-o --help" names a file); any other option is refused by name;
// the rest are operands. An option given twice keeps its last value.
// --help or -h where an option may stand throws VerbHelp.
struct VerbArguments {
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  std::optional<std::string> Value(const std::string& name) const;
  bool Flag(const std::string& name) const { return flags.contains(name); }
};
VerbArguments ParseVerbArguments(std::span<const std::string> args, const VerbSyntax& syntax);

// A bad command line: the message and the verb's usage, status 2.
ProgramExit UsageError(const VerbSyntax& syntax, const std::string& why);

// A whole number from 1 to 9999.
std::optional<int> ParseThreads(std::string_view text);

std::optional<Adapter> ParseAdapter(std::string_view text);
std::optional<ColorMethod> ParseMethod(std::string_view text);
// "normal", "rainbow" (the program's two preset maps) or sixteen colour
// numbers 0 to 15 joined by commas.
std::optional<ColorMap> ParseMap(std::string_view text);

// cx, cy and Height from a text that holds exactly three numbers by the
// number rule of the region prompt, apart by blanks, tabs, line ends and at
// most one comma each, with blanks and line ends around them: "-0.5,0,2.5",
// "-.5 0 2.5" and the bytes of a parameter file all do. Empty otherwise.
std::optional<std::array<double, 3>> ParseRegion(std::string_view text);

// The value of option `name` by `parse`, from `fallback` when the option is
// not given; a value that `parse` refuses is a usage error saying what the
// option `needs`.
template <class Parse>
auto ParsedOption(const VerbArguments& args, const VerbSyntax& syntax, const std::string& name,
                  std::string_view fallback, std::string_view needs, Parse parse) {
  const std::string text = args.Value(name).value_or(std::string(fallback));
  const auto value = parse(text);
  if (!value) {
    throw UsageError(syntax, name + " needs " + std::string(needs) + ": '" + Printable(text) + "'");
  }
  return *value;
}

// --size, with the verb's default size.
PictureSize ParseSizeOption(const VerbArguments& args, const VerbSyntax& syntax,
                            std::string_view fallback);
// --method and --map, and --adapter where the verb takes it.
Coloring ParseColoring(const VerbArguments& args, const VerbSyntax& syntax);
// The extension of a file name in lower case: after the last dot of its
// last part, unless that dot starts it; empty when there is none.
std::string Extension(std::string_view name);

// The types of file a verb writes, by their extensions; a name without one
// gets the first.
inline constexpr std::string_view kPngOnly[] = {"png"};

// -o, with the verb's default output; an empty name is a usage error, and
// so is standard output ("-") when it is a terminal, which binary PNG data
// would only garble, and a name whose extension is not one of `types`.
std::string OutputName(const VerbArguments& args, const VerbSyntax& syntax,
                       const std::string& fallback,
                       std::span<const std::string_view> types = kPngOnly);

}  // namespace cardioid
