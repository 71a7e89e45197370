#pragma once

#include <mpfr.h>

#include <cstdint>
#include <optional>
#include <string>

#include "deep/exact_region.h"
#include "deep/stop.h"

namespace cardioid::deep {

// Where to look for a minibrot: the disk of `radius` about the point
// (cx, cy), decimal texts by the number rule, and the periods that count.
struct MinibrotSearch {
  std::string cx;
  std::string cy;
  std::string radius;
  uint64_t above_period = 0;  // only longer periods count
  uint64_t max_period = 0;
};

// The share of a view's Height that the disk searched about a point of it
// has for its radius: the minibrots near the point, not the view's whole.
inline constexpr double kSearchShare = 0.1;
// The Height of the region framing a minibrot, in sizes: a minibrot lies
// within about twice its size of its nucleus, whichever way it turns.
inline constexpr double kFrameSizes = 4;

// The longest period a search looks for unless told less: a million
// iterations of the orbit, seconds at the precision of a region a thousand
// digits deep.
inline constexpr uint64_t kMaxMinibrotPeriod = 1000000;

// The search about the centre of `view`.
MinibrotSearch SearchOf(const ExactRegion& view, uint64_t max_period);

// A minibrot: its nucleus (the centre of its cardioid, whose orbit comes
// back to 0 after `period` iterations and not before) with every digit a
// view of it needs, its size (the scale of it to the whole set: 1 for the
// whole set), and the region framing it, centred on the nucleus.
struct Minibrot {
  std::string cx;
  std::string cy;
  uint64_t period = 0;
  std::string size;
  ExactRegion region;
};

// A minibrot found, or why there is none.
struct MinibrotFound {
  std::optional<Minibrot> minibrot;
  std::string why_not;  // completes "no minibrot near the point: "
};

// The minibrot whose period is the first the disk's orbit shows: the first
// n above `above_period` at which the image of the disk under z_n
// surrounds 0 by the linear test |z_n| < radius |dz_n/dc|, its nucleus by
// Newton's method on z_n(c) = 0 in MPFR, carried to the precision its size
// needs; for a point whose orbit settles on a cycle without that, the
// minibrot it lies in, of the period of its atom domain. None when the
// orbit escapes first or no period up to max_period leads to a nucleus
// within reach. Gives up (Stopped) once `stop` is set.
MinibrotFound FindMinibrot(const MinibrotSearch& search, const StopFlag* stop = nullptr);

// Newton's method for the nucleus of `period` from (cx, cy), carried to
// their precision: whether it converged to their last bits. Leaves (cx, cy)
// at the nucleus where it did.
bool RefineNucleus(mpfr_ptr cx, mpfr_ptr cy, uint64_t period, const StopFlag* stop = nullptr);

// The search for the next minibrot deeper on the way to the same point:
// the disk about it that leaves out the one found, only longer periods.
MinibrotSearch Deeper(const MinibrotSearch& search, const Minibrot& found);

}  // namespace cardioid::deep
