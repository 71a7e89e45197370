#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "deep/deep_picture.h"
#include "deep/delta_types.h"
#include "deep/exact_region.h"
#include "deep/mp_real.h"
#include "deep/reference_orbit.h"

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

// The orbit of the view's centre at `bits`, each Z rounded to T, as a
// picture computes it.
template <class T>
std::vector<Complex<T>> CentreOrbit(const DeepView& view, mpfr_prec_t bits) {
  MpReal cx(bits), cy(bits);
  SetDecimal(cx.get(), view.region.cx);
  SetDecimal(cy.get(), view.region.cy);
  std::vector<Complex<T>> orbit;
  ComputeOrbit(
      cx.get(), cy.get(), bits, view.iterations,
      [&](mpfr_srcptr x, mpfr_srcptr y) {
        orbit.push_back({Delta<T>::FromMpfr(x), Delta<T>::FromMpfr(y)});
      },
      [](uint64_t) {}, nullptr);
  return orbit;
}

}  // namespace cardioid::deep
