#pragma once

#include <string>
#include <utility>

#include "frontends/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/program_exit.h"
#include "state/program_state.h"

namespace cardioid::testing {

// The program in this process on an emulated PC, its keys typed from a key
// script as a headless session types them: when the script has run out, the
// next wait for a key ends the program.
struct Machine {
  explicit Machine(const std::string& script = "", ProgramState state = {}, int threads = 1)
      : frontend(ParseKeyScript(script)), pc(frontend), program{pc, std::move(state), threads} {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs `command` on the program; false when it was still waiting for a key
  // when the script ran out (or the program ended otherwise).
  template <class Command>
  bool Run(Command command) {
    try {
      command(program);
    } catch (const ProgramExit&) {
      return false;
    }
    return true;
  }

  HeadlessFrontend frontend;
  Pc pc;
  Program program;
};

}  // namespace cardioid::testing
