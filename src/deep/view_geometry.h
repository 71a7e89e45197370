#pragma once

#include <mpfr.h>

#include <string>

#include "deep/deep_picture.h"
#include "deep/mp_real.h"

namespace cardioid::deep {

// Regions of views that move or scale a view on the screen, computed in
// MPFR from the region's exact decimal texts, so that they hold at any
// depth. Window positions are in pixels of the view, (0, 0) the top left
// corner of pixel (0, 0); pixel (i, j) covers [i, i + 1) x [j, j + 1) and
// lies at c(i, j) as DeepView says, so position (x, y) is at
// (CX + (x - W / 2) s, CY + (H / 2 - y) s), s = HEIGHT / H.

// The pixel spacing HEIGHT / H of the view, rounded to `bits`.
MpReal PixelSpacing(const DeepView& view, mpfr_prec_t bits);

// The precision that region arithmetic on the view carries: every bit of
// its centre down to far below its pixel spacing.
mpfr_prec_t GeometryBits(const DeepView& view);

// The region whose Height is `scale` times the view's and which shows the
// point at window position `from` of the view at window position `to`:
// the centre rounded to a thousandth of its pixel spacing or finer, the
// Height to 16 significant digits.
struct Position {
  double x;
  double y;
};
ExactRegion Reframed(const DeepView& view, Position from, Position to, double scale);

// The view moved so that what was at window position (x, y) is at
// (x + dx, y + dy): a drag by dx, dy pixels.
ExactRegion Panned(const DeepView& view, double dx, double dy);
// The view scaled by 2^notches about window position `at` (in for
// notches > 0), the point there staying there. Any number of notches is one
// step, the point computed at the new spacing's precision, so that zooms in
// a row each made from the view they began at hold the point to the
// rounding of the last alone.
ExactRegion Zoomed(const DeepView& view, Position at, long notches);
// The same by 2^doublings for any real number of doublings: a continuous
// zoom, each step made from the view it began at.
ExactRegion ZoomedBy(const DeepView& view, Position at, double doublings);
// The rectangle from `a` to `b` (window positions) filling the view, its
// centre at the centre and all of it inside, the view's shape kept.
ExactRegion Framed(const DeepView& view, Position a, Position b);

// Where the picture of view `from` lies in the window of view `to`: the
// size of one of its pixels in pixels of `to`, and the window position of
// its top left corner; for showing one view's picture moved and scaled
// while the other's is made.
struct Placement {
  double scale = 1;
  double x = 0;
  double y = 0;
};
Placement PlacementOf(const DeepView& from, const DeepView& to);

// A number as plain decimal text with `decimals` digits after the point,
// trailing zeros dropped: "-0.75", "0.0001234".
std::string FixedText(mpfr_srcptr x, long decimals);
// A positive number with `digits` significant digits in exponent form,
// trailing zeros dropped: "1.25e-3".
std::string ScientificText(mpfr_srcptr x, int digits);

}  // namespace cardioid::deep
