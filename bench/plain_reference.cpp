// The yardstick of the whole-process benchmarks: the picture file of a region
// made the plain way, one pixel after another on one core through the plain
// reference loop, by a program that shares no code with Cardioid.
//
//   cardioid_plain_reference CX,CY,HEIGHT FILE
#include <cstdio>
#include <fstream>
#include <string>

#include "support/reference_picture.h"

int main(int argc, char** argv) {
  double cx = 0;
  double cy = 0;
  double height = 0;
  char end = 0;
  if (argc != 3 || std::sscanf(argv[1], "%lf,%lf,%lf%c", &cx, &cy, &height, &end) != 3) {
    std::fprintf(stderr, "usage: cardioid_plain_reference CX,CY,HEIGHT FILE\n");
    return 2;
  }
  const std::string picture = cardioid::testing::ReferencePicture(cx, cy, height);
  std::ofstream file(argv[2], std::ios::binary);
  file << picture;
  file.close();
  if (!file) {
    std::fprintf(stderr, "cardioid_plain_reference: cannot write '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
