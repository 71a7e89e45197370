/*
 * Picks a command by the first argument, hands it the remaining ones and turns the way it ends
 * into an exit status. Commands report failure by throwing, so a normal return means 0. Help
 * thrown by a command goes to standard output, also with 0.
 */
#include "cli/verbs.h"

#include <iostream>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "cli/export_command.h"
#include "cli/find_command.h"
#include "cli/import_command.h"
#include "cli/join_command.h"
#include "cli/render_command.h"
#include "cli/zoom_command.h"
#include "platform/program_exit.h"
#include "rendering/command_line.h"

namespace cardioid {

std::optional<int> RunVerb(int argc, char** argv, const VideoLoader& video) {
  if (argc < 2) return std::nullopt;
  const std::string verb = argv[1];
  // zoom is missing here because its function also takes the video loader, so a null pointer means
  // either zoom or no verb.
  void (*command)(std::span<const std::string>) = verb == "export"   ? ExportCommand
                                                  : verb == "render" ? RenderCommand
                                                  : verb == "import" ? ImportCommand
                                                  : verb == "join"   ? JoinCommand
                                                  : verb == "find"   ? FindCommand
                                                                     : nullptr;
  if (command == nullptr && verb != "zoom") return std::nullopt;
  // Skips the program and the verb; with argc 2 the list is empty.
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command != nullptr) {
      command(args);
    } else {
      ZoomCommand(args, video);
    }
  } catch (const VerbHelp& help) {
    std::cout << help.usage << '\n';
    return 0;
  } catch (const ProgramExit& exit) {
    if (!exit.message.empty()) std::cerr << exit.message << '\n';
    return exit.status;
  } catch (const std::bad_alloc&) {
    std::cerr << kOutOfMemory << '\n';
    return 1;
  }
  return 0;
}

}  // namespace cardioid
