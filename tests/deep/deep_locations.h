#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

namespace cardioid::deep {

// A public deep location as the benchmark keeps it (bench/locations): its
// first line that is not a comment, the region.
inline std::string LocationRegion(const std::string& name) {
  std::ifstream file(std::string(CARDIOID_LOCATIONS) + "/" + name + ".txt");
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] != '#') return line;
  }
  throw std::runtime_error("no location " + name);
}

}  // namespace cardioid::deep
