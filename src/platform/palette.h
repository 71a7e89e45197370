/*
 * Turns a colour number from 0 to 15, used as the index, into red, green and blue bytes. Bits 1, 2
 * and 4 of the number add 0xAA to blue, green and red, and bit 8 adds 0x55 to all three, so 9
 * gives 0x55, 0x55, 0xFF. Entry 6 departs from this: its green is 0x55, which shows as brown
 * instead of dark yellow.
 */
#pragma once

#include <array>
#include <cstdint>

namespace cardioid {

struct Rgb {
  uint8_t r, g, b;
};

// The standard PC colours 0 to 15.
inline constexpr std::array<Rgb, 16> kPcPalette = {{{0x00, 0x00, 0x00},
                                                    {0x00, 0x00, 0xAA},
                                                    {0x00, 0xAA, 0x00},
                                                    {0x00, 0xAA, 0xAA},
                                                    {0xAA, 0x00, 0x00},
                                                    {0xAA, 0x00, 0xAA},
                                                    {0xAA, 0x55, 0x00},
                                                    {0xAA, 0xAA, 0xAA},
                                                    {0x55, 0x55, 0x55},
                                                    {0x55, 0x55, 0xFF},
                                                    {0x55, 0xFF, 0x55},
                                                    {0x55, 0xFF, 0xFF},
                                                    {0xFF, 0x55, 0x55},
                                                    {0xFF, 0x55, 0xFF},
                                                    {0xFF, 0xFF, 0x55},
                                                    {0xFF, 0xFF, 0xFF}}};

}  // namespace cardioid
