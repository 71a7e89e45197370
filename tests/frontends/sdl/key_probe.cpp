// Prints each key press the window delivers as "character scan" lines until
// the window is closed.
#include <cstdio>

#include "frontends/sdl/sdl_frontend.h"
#include "platform/program_exit.h"

int main() {
  using namespace cardioid;
  const auto frontend = StartSdlFrontend({}).frontend;
  if (!frontend) return 3;
  Pc pc(*frontend);
  try {
    for (;;) {
      const KeyPress key = pc.ReadKey();
      std::printf("%d %d\n", key.ch, key.scan);
      std::fflush(stdout);
    }
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}
