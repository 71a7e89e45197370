/*
 * Takes the region text out of a PNG, parses it and writes it as a parameter file. Missing text,
 * text that does not parse and a region too fine for the file each end the command before the
 * write, so a refused image leaves an existing NAME.par alone.
 */
#include "cli/import_command.h"

#include <array>
#include <optional>
#include <string_view>

#include "image/png_metadata.h"
#include "image/png_reader.h"
#include "platform/dos_files.h"
#include "rendering/command_line.h"
#include "state/parameter_file.h"

namespace cardioid {

namespace {

const VerbSyntax kImport{"usage: cardioid import IMAGE.png NAME", {}, {}};

}  // namespace

void ImportCommand(std::span<const std::string> args) {
  const VerbArguments parsed = ParseVerbArguments(args, kImport);
  if (parsed.operands.size() != 2) throw UsageError(kImport, "an IMAGE.png and a NAME are needed");
  const std::string& image = parsed.operands[0];
  const std::string& name = parsed.operands[1];
  if (name.empty()) throw UsageError(kImport, "the work file NAME is empty");

  const std::optional<std::string> text =
      PngReader(image, PngReader::Reading::Chunks).Text(kRegionKeyword);
  if (!text) FatalFileError("read", image, std::string("it holds no ") + kRegionKeyword);
  const auto region = ParseRegion(*text);
  if (!region) {
    FatalFileError(
        "read", image,
        std::string("its ") + kRegionKeyword + " '" + Printable(*text) + "' is not three numbers");
  }
  // The text is passed beside the numbers because the numbers alone cannot show which digits were
  // lost in parsing.
  if (!ParameterFileHolds(*text, *region)) {
    FatalFileError("read", image,
                   "its region needs more digits than a parameter file holds; `cardioid render "
                   "--from " +
                       Printable(image) + "` reaches it");
  }
  WriteParameterFile(name + ".par", *region);
}

}  // namespace cardioid
