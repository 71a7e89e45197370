// Messages that quote outside input show it with every byte that could act
// on a terminal escaped.
#include "platform/program_exit.h"

#include <gtest/gtest.h>

#include "support/session.h"

namespace cardioid {
namespace {

using testing::Session;

TEST(Printable, EscapesControlsAndBytesThatAreNotUtf8) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Whole UTF-8 characters pass unchanged, but control bytes, C1 controls encoded as C2 9B, and
  // overlong, cut or surrogate sequences come out as \x and two lower-case digits per byte.
  // Literals are split before 31m because a hex escape would otherwise swallow the 31 as well.
  for (const Case& c : {
           Case{"plain name.par", "plain name.par"},
           Case{"\x1b]2;PWNED\x07", "\\x1b]2;PWNED\\x07"},
           Case{"tab\tnew\nline\rdel\x7f", "tab\\x09new\\x0aline\\x0ddel\\x7f"},
           Case{std::string("nul\0x", 5), "nul\\x00x"},
           Case{"caf\xc3\xa9 \xe2\x95\x90 \xf0\x9f\x99\x82",
                "caf\xc3\xa9 \xe2\x95\x90 \xf0\x9f\x99\x82"},
           Case{"c1 \xc2\x9b"
                "31m",
                "c1 \\xc2\\x9b31m"},  // CSI as a UTF-8 character
           Case{"8-bit \x9b"
                "31m",
                "8-bit \\x9b31m"},
           Case{"overlong \xc0\xaf, cut \xe2\x95", "overlong \\xc0\\xaf, cut \\xe2\\x95"},
           Case{"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
       }) {
    EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
  }
}

TEST(Printable, ReportsQuoteInputEscaped) {
  // FatalFileError throws; the message has the program's name in front but no line end, which the
  // reports read from standard error below do have.
  try {
    FatalFileError("create", "a\x1b[2Jb.par", "not a regular file");
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 1);
    EXPECT_EQ(exit.message, "cardioid: cannot create 'a\\x1b[2Jb.par': not a regular file");
  }
  Session session;
  session.WriteFile("keys", "{\x1b]2;PWNED\x07}");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  // A bad option value or key script gives status 2, a file that cannot be opened gives 1.
  for (const Case& c : {
           Case{{"--headless", "--keys-file", "keys"},
                2,
                "cardioid: bad key script item '{\\x1b]2;PWNED\\x07}': unknown key name\n"},
           Case{{"--keys-file", "no\x1b[31mfile"},
                1,
                "cardioid: cannot open 'no\\x1b[31mfile': No such file or directory\n"},
           Case{{"--frontend", "\x1b[31m"}, 2, "cardioid: unknown frontend '\\x1b[31m'\n"},
       }) {
    const auto result = session.RunArgs(c.args);
    EXPECT_EQ(result.status, c.status);
    // Only the first line is compared. Without a line end, npos + 1 is 0 and the resulting empty
    // string fails the comparison.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.err);
  }
}

}  // namespace
}  // namespace cardioid
