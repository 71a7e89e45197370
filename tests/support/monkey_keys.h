#pragma once

#include <array>
#include <string_view>

namespace cardioid::testing {

// The keys a monkey at the keyboard presses, as key-script items, each with
// its weight: every command and every key that a prompt, the colour map
// editor or the zoom box reads, and the characters of names and numbers. Not
// "q" and "Q", which would end the session before its keys are used up, and
// not "/", with which a typed name could reach outside the current directory.
struct MonkeyKey {
  std::string_view item;
  int weight;
};

inline constexpr std::array<MonkeyKey, 57> kMonkeyKeys = {{
    {"w", 3},      {"o", 3},       {"d", 3},           {"g", 3},     {"c", 3},        {"f", 3},
    {"m", 3},      {"r", 3},       {"W", 1},           {"O", 1},     {"D", 1},        {"G", 1},
    {"C", 1},      {"F", 1},       {"M", 1},           {"R", 1},     {"{Enter}", 14}, {"y", 3},
    {"n", 3},      {"Y", 1},       {"N", 1},           {"l", 1},     {"e", 1},        {"L", 1},
    {"E", 1},      {"0", 1},       {"1", 1},           {"2", 1},     {"3", 1},        {"4", 1},
    {"5", 1},      {"6", 1},       {"7", 1},           {"8", 1},     {"9", 1},        {".", 2},
    {"-", 2},      {",", 2},       {" ", 2},           {"+", 1},     {"{Up}", 3},     {"{Down}", 3},
    {"{Left}", 3}, {"{Right}", 3}, {"{F6}", 2},        {"{F7}", 2},  {"{F8}", 2},     {"{F9}", 2},
    {"{F10}", 2},  {"{Esc}", 2},   {"{Backspace}", 2}, {"{Tab}", 1}, {"{Home}", 1},   {"\"", 1},
    {"a", 1},      {"x", 1},       {"t", 1},
}};

}  // namespace cardioid::testing
