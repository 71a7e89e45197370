#pragma once

#include <string>

namespace cardioid {

// The text form of every number the program writes as text: a sign or a
// blank, up to 16 significant digits, and a trailing blank ("-.5 ", " 2.5 ",
// " 5E-002 ").
std::string NumberText(double x);

// A numeric field of `digits` "#" before the point and six after it, as the
// menu prints it; a value too wide for it becomes "%" and its NumberText
// without the leading blank.
std::string NumericField(double x, int digits);

}  // namespace cardioid
