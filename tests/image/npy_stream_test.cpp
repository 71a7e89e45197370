// The counts as a NumPy array: the header NumPy reads for any shape a render
// writes, the largest among them, and the rows after it as they come.
#include "image/npy_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "image/picture_size.h"

namespace cardioid {
namespace {

std::string Written(int width, int height, const std::vector<std::vector<uint32_t>>& rows = {}) {
  std::string bytes;
  NpyStream npy(width, height, [&bytes](const uint8_t* data, std::size_t size) {
    bytes.append(reinterpret_cast<const char*>(data), size);
  });
  for (const std::vector<uint32_t>& row : rows) npy.WriteRow(row);
  return bytes;
}

// Version 1.0 and a two-byte length, the dictionary padded with blanks to a
// multiple of 64 bytes in all and ended by a line feed: as NumPy writes it.
// The length's two bytes hold any header of two whole numbers, so a shape of
// 10^12 counts (4 TB) needs no other version.
TEST(NpyStream, TheHeaderNumPyWritesForAnyShapeUpToTheLargest) {
  struct Case {
    int width;
    int height;
    std::string shape;
  };
  for (const Case& c : {Case{40, 30, "(30, 40)"}, Case{1, 1, "(1, 1)"},
                        Case{kMaxPosterSide, kMaxPosterSide, "(1000000, 1000000)"},
                        Case{100000, kMaxPosterSide, "(1000000, 100000)"}}) {
    SCOPED_TRACE(c.shape);
    std::string dict = "{'descr': '<u4', 'fortran_order': False, 'shape': " + c.shape + ", }";
    dict.append(127 - 10 - dict.size(), ' ');
    dict += '\n';
    EXPECT_EQ(Written(c.width, c.height), std::string("\x93NUMPY\x01\x00\x76\x00", 10) + dict);
  }
}

TEST(NpyStream, RowsFollowAsLittleEndianUint32) {
  const std::string bytes = Written(2, 2, {{1, 0x01020304}, {0xFFFFFFFF, 0}});
  ASSERT_EQ(bytes.size(), 128U + 16);
  EXPECT_EQ(bytes.substr(128),
            std::string("\x01\0\0\0\x04\x03\x02\x01\xFF\xFF\xFF\xFF\0\0\0\0", 16));
}

}  // namespace
}  // namespace cardioid
