// The whole program in a scratch directory, the input typed as key presses:
// it must never crash, hang or write outside that directory, and every file
// it leaves must be a work file as the program writes it.
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/common/key_script.h"
#include "fuzz_support.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "shell/main_loop.h"
#include "state/file_size.h"
#include "state/parameter_file.h"
#include "support/monkey_keys.h"
#include "support/work_files.h"

namespace {

using namespace cardioid;

// Bytes from kFirstBusy on delay the next key by that many looks while
// working; every other byte is a key of the monkey's keyboard.
constexpr uint8_t kFirstBusy = 0xF0;

const std::vector<KeyPress>& Keyboard() {
  static const std::vector<KeyPress> keys = [] {
    std::vector<KeyPress> k;
    for (const auto& key : testing::kMonkeyKeys) {
      k.push_back(std::get<KeyPress>(ParseKeyScript(key.item).at(0)));
    }
    return k;
  }();
  return keys;
}

// Types the input. At a wait the next key arrives at once; while working it
// arrives at the first look, or after the looks a busy byte asked for, so
// that Generate and Display stop after a few columns or runs. When the input
// is used up, Esc stops any work and the next wait ends the session.
class Typist : public Frontend {
 public:
  Typist(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  void Idle(Pc& pc) override {
    looks_left_ = 0;
    while (pos_ < size_ && data_[pos_] >= kFirstBusy) ++pos_;
    if (pos_ == size_) throw ProgramExit{0, ""};
    Type(pc);
  }
  void Look(Pc& pc) override {
    if (looks_left_ > 0) {
      --looks_left_;
    } else if (pos_ < size_ && data_[pos_] >= kFirstBusy) {
      looks_left_ = data_[pos_++] - kFirstBusy;
    } else if (!pc.KeyQueued()) {
      if (pos_ < size_) {
        Type(pc);
      } else {
        pc.PushKey({27, 0x01});
      }
    }
  }
  void Beep(Pc&) override {}

 private:
  void Type(Pc& pc) { pc.PushKey(Keyboard()[data_[pos_++] % Keyboard().size()]); }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  int looks_left_ = 0;
};

std::string Slurp(const std::string& name) {
  InputFile file(name);
  std::string bytes;
  while (!file.AtEnd()) bytes.push_back(static_cast<char>(file.Next()));
  return bytes;
}

// The one fatal report that keys alone can bring about here: a name too
// long for the host.
bool ExpectedFatalReport(const ProgramExit& exit) {
  return exit.status == 1 && exit.message.starts_with("cardioid: cannot ") &&
         exit.message.ends_with(": File name too long");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& dir = fuzz::ScratchDirectory();
  fuzz::EmptyScratchDirectory();

  Typist typist(data, size);
  Pc pc(typist);
  Program p{pc, {}};
  StartUp(p.state);
  bool quit = false;
  try {
    MainLoop(p);
    quit = true;
  } catch (const ProgramExit& exit) {
    if (exit.status != 0 && !ExpectedFatalReport(exit)) {
      std::fprintf(stderr, "%s\n", exit.message.c_str());
      FUZZ_CHECK(!"an unexpected fatal error");
    }
  }

  // Nothing beside the scratch directory, nothing in it but work files.
  for (const auto& entry : std::filesystem::directory_iterator(dir.parent_path())) {
    FUZZ_CHECK(entry.path() == dir);
  }
  for (const std::string& problem : testing::WorkFileProblems(dir)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    FUZZ_CHECK(!"a work file that the program did not write whole");
  }
  // At the menu, the region shown is the one in the work file's parameter
  // file, when it has one.
  const ProgramState& s = p.state;
  if (quit && !s.WorkFile.empty() && FileExists(s.WorkFile + ".par")) {
    const auto values = ReadParameterValues(Slurp(s.WorkFile + ".par"));
    FUZZ_CHECK(values);
    FUZZ_CHECK((*values)[0] == s.cx && (*values)[1] == s.cy && (*values)[2] == s.Height);
  }
  return 0;
}
