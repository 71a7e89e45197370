#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "support/reference_picture.h"
#include "support/session.h"

namespace cardioid {
namespace {

using testing::ReferencePicture;
using testing::Session;

std::string Fixture() {
  std::ifstream file(FIXTURE_DIR "/full_view.pic", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The offset at which two files first differ, or npos when they are equal.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return ia == a.end() && ib == b.end() ? std::string::npos : ia - a.begin();
}

// The full view as the plain reference computes it, kept as a file so that no
// change to the program's own code can alter a single byte unnoticed.
TEST(GoldenPicture, FixtureIsThePlainReferenceOfTheFullView) {
  const std::string fixture = Fixture();
  ASSERT_EQ(fixture.size(), 31538u);
  EXPECT_EQ(FirstDifference(fixture, ReferencePicture(-0.5, 0, 2.5)), std::string::npos);
}

TEST(GoldenPicture, GenerateWritesTheFixtureByteForByte) {
  Session session;
  const auto result = session.Run("wfull{Enter}-0.5,0,2.5{Enter}g");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(FirstDifference(session.ReadFile("full.pic"), Fixture()), std::string::npos);
}

}  // namespace
}  // namespace cardioid
