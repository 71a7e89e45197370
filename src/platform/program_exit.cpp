/*
 * Builds the fatal file error that ends the program and makes outside text fit to show in it.
 * Printable walks the text, copying each sequence that PrintableSequence accepts and escaping one
 * byte where it accepts none.
 */
#include "platform/program_exit.h"

#include <cstdint>
#include <cstring>

namespace cardioid {

namespace {

// The length of the UTF-8 sequence at the start of `text` that stands for a
// printable character, or 0.
std::size_t PrintableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  // Needs at least one byte, which the loop in Printable ensures.
  const uint8_t lead = byte(0);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || text.size() < length) return 0;
  // Keeps the lead byte's payload bits: 0xC3 0xA9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Refuses a code spelled with more bytes than it needs, such as 0xE0 0x80 0xAF for a slash.
  const bool shortest = code >= (length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u);
  const bool control = code < 0xA0;  // the C1 controls
  // The range 0xD800 to 0xDFFF is reserved for UTF-16 surrogates.
  const bool character = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  return shortest && !control && character ? length : 0;
}

}  // namespace

void FatalFileError(const char* action, const std::string& name, int error) {
  FatalFileError(action, name, std::strerror(error));
}

void FatalFileError(const char* action, const std::string& name, std::string_view reason) {
  throw ProgramExit{1, "cardioid: cannot " + std::string(action) + " '" + Printable(name) +
                           "': " + std::string(reason)};
}

std::string Printable(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  while (!text.empty()) {
    const std::size_t length = PrintableSequence(text);
    if (length > 0) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    } else {
      const auto byte = static_cast<uint8_t>(text.front());
      out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
      // Skips a single byte, so a valid character right after a broken one is still recognised.
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace cardioid
