#include "state/parameter_file.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string>

#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "state/number_rule.h"
#include "state/number_text.h"

namespace cardioid {

namespace {

// A stream of bytes: Peek gives the next byte, or -1 at the end; Skip passes it.
template <typename Source>
concept ByteSource = requires(Source& source) {
  { source.Peek() } -> std::convertible_to<int>;
  source.Skip();
};

// An open file as a byte source.
struct FileSource {
  InputFile& file;
  int Peek() { return file.AtEnd() ? -1 : file.Peek(); }
  void Skip() { file.Next(); }
};

// The bytes of a whole file as a byte source.
struct TextSource {
  std::string_view bytes;
  std::size_t pos = 0;
  int Peek() const { return pos < bytes.size() ? static_cast<unsigned char>(bytes[pos]) : -1; }
  void Skip() { ++pos; }
};

template <ByteSource Source>
std::optional<std::array<double, 3>> ReadValues(Source& source) {
  constexpr int kEnd = -1;
  constexpr int kCtrlZ = 26;
  constexpr std::size_t kLongestValue = 255;
  const auto peek = [&source] {
    const int c = source.Peek();
    return c == kCtrlZ ? kEnd : c;
  };
  const auto skip_while = [&](auto&& pred) {
    while (pred(peek())) source.Skip();
  };
  const auto ends_value = [](int c) {
    return c == kEnd || c == ',' || c == ' ' || c == '\r' || c == '\n';
  };

  std::array<double, 3> values{};
  for (double& value : values) {
    skip_while([](int c) { return c == ' '; });
    if (peek() == kEnd) return std::nullopt;
    std::string text;
    for (int c = peek(); !ends_value(c) && text.size() < kLongestValue; c = peek()) {
      text.push_back(static_cast<char>(c));
      source.Skip();
    }
    // The number rule passes blanks, tabs and line feeds before the number;
    // of those, only tabs can be part of a value's text.
    value = NumberValue(
        std::string_view(text).substr(std::min(text.find_first_not_of('\t'), text.size())));

    skip_while([](int c) { return c == ' ' || c == '\t'; });
    const int delimiter = peek();
    if (delimiter == ',' || delimiter == '\r' || delimiter == '\n') source.Skip();
    if (delimiter == '\r') skip_while([](int c) { return c == '\n'; });
    if (delimiter == '\n') skip_while([](int c) { return c == '\r' || c == '\n'; });
  }
  return values;
}

}  // namespace

void WriteParameterFile(const std::string& name, const std::array<double, 3>& values) {
  ReplacementFile file(name);
  for (const double value : values) file.Write(NumberText(value) + "\r\n");
  file.Commit();
}

std::array<double, 3> ReadParameterFile(const std::string& name) {
  InputFile file(name);
  FileSource source{file};
  const auto values = ReadValues(source);
  if (!values) FatalFileError("read", name, "input past end of file");
  file.Close();
  return *values;
}

std::optional<std::array<double, 3>> ReadParameterValues(std::string_view bytes) {
  TextSource source{bytes};
  return ReadValues(source);
}

}  // namespace cardioid
