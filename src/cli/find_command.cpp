/*
 * Checks that there is one region, searches for a minibrot near it and prints period, size and
 * region on three lines. Standard output stays empty unless one is found: a bad command line
 * throws a usage error, a fruitless search a ProgramExit with status 1.
 */
#include "cli/find_command.h"

#include <iostream>

#include "deep/minibrot.h"
#include "rendering/command_line.h"
#include "rendering/render_setup.h"

namespace cardioid {

namespace {

const VerbSyntax kFind{"usage: cardioid find CX,CY,HEIGHT", {}, {}};

}  // namespace

void FindCommand(std::span<const std::string> args) {
  const VerbArguments parsed = ParseVerbArguments(args, kFind);
  if (parsed.operands.size() != 1) {
    throw UsageError(kFind, "one region is needed: " + std::string(kRegionForm));
  }
  // The reason matters only when the region is empty.
  const auto [region, why] = RegionOfText(parsed.operands.front());
  if (!region) throw UsageError(kFind, why);
  const deep::MinibrotFound found =
      deep::FindMinibrot(deep::SearchOf(region->exact, deep::kMaxMinibrotPeriod));
  if (!found.minibrot) {
    throw ProgramExit{1,
                      "cardioid: no minibrot near " + region->exact.Text() + ": " + found.why_not};
  }
  std::cout << "period " << found.minibrot->period << "\nsize " << found.minibrot->size << '\n'
            << found.minibrot->region.Text() << '\n';
}

}  // namespace cardioid
