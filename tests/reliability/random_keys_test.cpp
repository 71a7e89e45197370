// A monkey at the keyboard: sessions of random key presses, each after a
// random {busy N}, reaching every command. No session may crash or hang;
// each ends at the menu with Quit, and leaves only work files as the program
// writes them, the region on the menu being the one stored for its work file.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdint>
#include <random>

#include "platform/program_exit.h"
#include "shell/main_menu.h"
#include "state/parameter_file.h"
#include "support/monkey_keys.h"
#include "support/null_frontend.h"
#include "support/session.h"
#include "support/work_files.h"

namespace cardioid {
namespace {

using testing::kMonkeyKeys;
using testing::Screen;
using testing::Session;

constexpr int kSessions = 4;
constexpr int kKeysPerSession = 5000;

// Mostly a few columns or runs of work before the next key; now and then
// enough for a whole picture.
int Busy(std::mt19937& random) {
  const uint32_t kind = random() % 100;
  if (kind < 90) return static_cast<int>(random() % 30);
  if (kind < 99) return 30 + static_cast<int>(random() % 270);
  return 1000;
}

std::string MonkeyKey(std::mt19937& random) {
  static const int total = [] {
    int sum = 0;
    for (const auto& key : kMonkeyKeys) sum += key.weight;
    return sum;
  }();
  if (random() % 50 == 0) {
    // Any key at all, but those the monkey must not press.
    const uint32_t ch = random() % 256;
    if (ch == 'q' || ch == 'Q' || ch == '/') return "{Enter}";
    return "{key " + std::to_string(ch) + " " + std::to_string(random() % 256) + "}";
  }
  int pick = static_cast<int>(random() % total);
  for (const auto& key : kMonkeyKeys) {
    if ((pick -= key.weight) < 0) return std::string(key.item);
  }
  return "{Enter}";
}

// The monkey's keys, then keys that lead back to the menu from any prompt,
// line entry, picture or zoom box, and none of which is a menu command; the
// menu's screen is written just before Quit.
std::string MonkeyScript(uint32_t seed) {
  std::mt19937 random(seed);
  std::string script;
  for (int i = 0; i < kKeysPerSession; ++i) {
    script += "{busy " + std::to_string(Busy(random)) + "}" + MonkeyKey(random);
  }
  for (int i = 0; i < 8; ++i) script += "{busy 0}{Enter}{busy 0}n{busy 0}l";
  return script + "{screen menu.json}q";
}

// The text screen of the main menu for a work file and region.
std::vector<std::u32string> MenuText(const std::string& work_file,
                                     const std::array<double, 3>& region, ColorMethod method) {
  testing::NullFrontend frontend;  // the menu's wait for a key ends it
  Pc pc(frontend);
  Program p{pc, {}};
  p.state.WorkFile = work_file;
  p.state.cx = region[0];
  p.state.cy = region[1];
  p.state.Height = region[2];
  p.state.colorMethod = method;
  try {
    ShowMainMenu(p);
  } catch (const ProgramExit&) {
  }
  std::vector<std::u32string> rows(kTextRows);
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= kTextCols; ++col) rows[row - 1] += pc.text.At(row, col).ch;
  }
  return rows;
}

bool SameIgnoringCase(const std::u32string& a, const std::u32string& b) {
  const auto lower = [](char32_t c) { return c < 128 ? std::tolower(static_cast<int>(c)) : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char32_t x, char32_t y) { return lower(x) == lower(y); });
}

// Whether the menu shows the region of one of the parameter files whose
// work file name it shows (letter case ignored, as names are resolved);
// empty when it shows no such name.
std::optional<bool> MenuShowsStoredRegion(const Session& session, const Screen& menu) {
  const ColorMethod method =
      menu.Text(8, 10, 7) == "modular" ? ColorMethod::Modular : ColorMethod::Cutoff;
  std::optional<bool> shown;
  for (const auto& entry : std::filesystem::directory_iterator(session.Dir())) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with(".par")) continue;
    const std::string name = file.substr(0, file.size() - 4);
    const auto region = ReadParameterValues(session.ReadFile(file));
    if (!region) continue;
    const auto rows = MenuText(name, *region, method);
    if (name.empty() || !SameIgnoringCase(rows[0], menu.text[0])) continue;
    const bool same = std::equal(rows.begin() + 1, rows.end(), menu.text.begin() + 1);
    shown = shown.value_or(false) || same;
  }
  return shown;
}

TEST(RandomKeys, EverySessionEndsAtTheMenuWithOnlyWholeWorkFiles) {
  int regions_checked = 0;
  for (uint32_t seed = 1; seed <= kSessions; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session session;
    const auto result = session.Run(MonkeyScript(seed));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const Screen menu = session.LoadScreen("menu.json");
    EXPECT_EQ(menu.mode, 3);
    EXPECT_EQ(menu.Line(10).substr(0, 5), "Quit ");
    EXPECT_EQ(menu.Line(11).substr(0, 2), "> ");
    EXPECT_EQ(std::pair(menu.row, menu.col), std::pair(11, 2));

    EXPECT_EQ(testing::WorkFileProblems(session.Dir(), {"menu.json"}), std::vector<std::string>{});
    if (const auto shown = MenuShowsStoredRegion(session, menu)) {
      EXPECT_TRUE(*shown) << session.ReadFile("menu.json");
      ++regions_checked;
    }
  }
  // The menu's region was compared with a stored one at least once.
  EXPECT_GT(regions_checked, 0);
}

}  // namespace
}  // namespace cardioid
