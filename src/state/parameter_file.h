#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace cardioid {

// The parameter file: cx, cy and Height, each in its text form followed by a
// carriage return and a line feed.

// Replaces the file `name` with one holding the three values.
void WriteParameterFile(const std::string& name, const std::array<double, 3>& values);

// The three values of the file `name`. A file that ends before its third
// value has begun is fatal.
std::array<double, 3> ReadParameterFile(const std::string& name);

// The three values of a parameter file, read from the bytes of a whole file.
// Each value skips blanks, is the text up to a comma, blank, carriage return
// or line feed (255 characters at most) by the number rule (which passes
// leading tabs), and is followed by its delimiter: blanks and tabs, then one
// comma, or a carriage return and the line feeds after it, or a line feed and
// the carriage returns and line feeds after it. A byte 26 (Ctrl-Z) ends the
// file. Empty when the file ends before the third value has begun.
std::optional<std::array<double, 3>> ReadParameterValues(std::string_view bytes);

}  // namespace cardioid
