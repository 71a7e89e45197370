// What the explorer's window writes about the view: the status line broken
// into lines that fit the window, whatever the centre's length, and a title
// that names the view and the help key.
#include <gtest/gtest.h>

#include <algorithm>

#include "explore/explorer.h"

namespace cardioid::explore {
namespace {

// The region must parse, as the optional is dereferenced unchecked. With automatic off, the limit
// stays at the 300 given here.
View ViewAt(const std::string& region) {
  View view;
  view.region = *RegionOfText(region).first;
  view.width = 1280;
  view.height = 720;
  view.iterations = 300;
  view.automatic = false;
  return view;
}

// Takes a copy, so the caller's string is untouched. Only spaces go: a stray newline or a lost
// digit still makes the comparison fail.
std::string WithoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

TEST(ExploreStatusLine, FitsTheWindowAndLosesNothing) {
  Coloring coloring;
  coloring.map = *ParseMap("normal");
  // The real part alone has 325 characters, more than two lines of the wider width tried below.
  const std::string long_centre = "-1.7400623825793399052235" + std::string(300, '1');
  for (const std::string& region :
       std::vector<std::string>{"-0.5,0,2.5", "-0.743643887037,0.131825904205,2.4e-8",
                                long_centre + ",0.0281" + std::string(300, '3') + ",1e-300"}) {
    SCOPED_TRACE(region.substr(0, 40));
    const Explorer explorer(ViewAt(region), coloring, 1);
    const std::string text = explorer.StatusText();
    for (const int columns : {159, 60}) {
      const std::vector<std::string> lines = explorer.StatusLines(columns);
      std::string joined;
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
        joined += line;
      }
      // Blanks may be dropped or added where a line is broken, so both sides are compared without
      // them; everything else must survive in order.
      EXPECT_EQ(WithoutBlanks(joined), WithoutBlanks(text));
      // Holds in both directions: text that fits is not broken, and text that doesn't is.
      EXPECT_EQ(lines.size() == 1, text.size() <= static_cast<std::size_t>(columns));
      // Broken between its parts where they fit: the Height is whole.
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Height ") != std::string::npos;
      }));
    }
    const std::string title = explorer.Title();
    // The title must open with the real part up to its comma or its first 20 characters, whichever
    // is shorter: "-0.5" whole, the long centre cut.
    EXPECT_TRUE(title.starts_with("Cardioid  " +
                                  region.substr(0, std::min<std::size_t>(region.find(','), 20))))
        << title;
    EXPECT_NE(title.find("F1"), std::string::npos) << title;
    EXPECT_LT(title.size(), 100u) << title;
  }
}

TEST(ExploreStatusLine, NamesThePeriodOfTheMinibrotTheViewIsFramedOn) {
  Coloring coloring;
  coloring.map = *ParseMap("normal");
  Explorer explorer(ViewAt("-1.76,0,0.1"), coloring, 1);
  // The view about -1.76 takes in the period 3 minibrot near -1.7549 on the real axis, which the
  // search should find.
  explorer.Key({'n', 0});
  EXPECT_NE(explorer.StatusText().find("  minibrot period 3"), std::string::npos)
      << explorer.StatusText();
  // This key leaves the framed view, so the period must go; the bare word is searched for, to
  // catch any mention of it.
  explorer.Key({'+', 0});
  EXPECT_EQ(explorer.StatusText().find("minibrot"), std::string::npos) << explorer.StatusText();
}

}  // namespace
}  // namespace cardioid::explore
