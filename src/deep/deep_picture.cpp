#include "deep/deep_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "deep/checksum.h"
#include "deep/minibrot.h"
#include "deep/mp_real.h"
#include "deep/plain_check.h"
#include "deep/reference_orbit.h"
#include "deep/view_geometry.h"

namespace cardioid::deep {

namespace {

// The binary exponent e of x = m 2^e, 0.5 <= |m| < 1, read at 64 bits.
long ExponentOf(const std::string& decimal) {
  MpReal x(64);
  SetDecimal(x.get(), decimal);
  return mpfr_zero_p(x.get()) ? LONG_MIN / 2 : mpfr_get_exp(x.get());
}

// The exponent of the pixel spacing HEIGHT / H.
long StepExponent(const DeepView& view) {
  // A height of 2.5 is 0.625 * 2^2, so with 1024 rows this gives 2 - 10 = -8. For row counts that
  // are no power of two the logarithm is rounded, so the result is an estimate.
  return ExponentOf(view.region.height) - std::lround(std::log2(view.height));
}

long CentreExponent(const DeepView& view) {
  // The floor of 1 keeps a centre at or near 0 from lowering the precision that StartingBits works
  // out.
  return std::max({ExponentOf(view.region.cx), ExponentOf(view.region.cy), 1L});
}

// The power of ten of the place of a number's last nonzero digit; none for 0.
std::optional<long> LastDigitPlace(const std::string& decimal) {
  const std::size_t e = decimal.find_first_of("eEdD");
  const std::string_view mantissa = std::string_view(decimal).substr(0, e);
  const std::size_t last = mantissa.find_last_of("123456789");
  if (last == std::string_view::npos) return std::nullopt;
  const long exponent = e == std::string::npos ? 0 : std::strtol(&decimal[e + 1], nullptr, 10);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const long place =
      last < point ? static_cast<long>(point - 1 - last) : -static_cast<long>(last - point);
  return place + exponent;
}

// The precision at which a number rounds to within half its last digit's
// place, so that it reads back with every digit as given: the span from its
// leading bit to that place.
long DigitBits(const std::string& decimal) {
  const std::optional<long> place = LastDigitPlace(decimal);
  if (!place) return 0;
  return ExponentOf(decimal) - static_cast<long>(std::floor(*place * std::log2(10.0))) + 1;
}

long RoundedBits(long bits) {
  return (std::max(bits, 64L) + 31) / 32 * 32;
}

// The bits a long orbit's rounding takes from the view's precision.
long AmplifiedBits(const DeepView& view) {
  return 24 + 8 * std::lround(std::ceil(std::log2(view.iterations)));
}

// The rule's precision: the bits that tell the pixels apart, and the margin.
long RuleBits(const DeepView& view) {
  return RoundedBits(CentreExponent(view) - StepExponent(view) + AmplifiedBits(view));
}

// The bits that hold every digit of the centre.
long CentreDigitBits(const DeepView& view) {
  return std::max(DigitBits(view.region.cx), DigitBits(view.region.cy));
}

constexpr std::string_view kMagicStart = "cardioid reference orbit ";
constexpr std::string_view kMagic = "cardioid reference orbit 2\n";
// An orbit of a nucleus rather than the centre: version 3, which names its
// point, so that an older program refuses it as another version's.
constexpr std::string_view kNucleusMagic = "cardioid reference orbit 3\n";
constexpr std::size_t kChecksumBytes = 8;

// Appends the bytes as they lie in memory, so a value reads back bit for bit on a machine with the
// same number formats and byte order. A FloatExp goes field by field, mantissa first, as GetValue
// expects.
template <class T>
void PutValue(std::vector<uint8_t>& out, const T& x) {
  if constexpr (std::is_same_v<T, long double>) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&x);
    out.insert(out.end(), bytes, bytes + 10);  // the 80 bits; the rest is padding
  } else if constexpr (std::is_same_v<T, FloatExp>) {
    PutValue(out, x.m);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&x.e);
    out.insert(out.end(), bytes, bytes + sizeof x.e);
  } else {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&x);
    out.insert(out.end(), bytes, bytes + sizeof x);
  }
}

// The bytes PutValue writes for one number; a FloatExp is 8 of mantissa and 8 of exponent. The
// offsets in OrbitFromBytes and Load rest on these sizes.
template <class T>
constexpr std::size_t kValueBytes = std::is_same_v<T, long double> ? 10
                                    : std::is_same_v<T, FloatExp>  ? 16
                                                                   : 8;

std::size_t ValueBytes(DeltaKind kind) {
  switch (kind) {
    case DeltaKind::Double:
      return kValueBytes<double>;
    case DeltaKind::Extended:
      return kValueBytes<long double>;
    case DeltaKind::Scaled:
    case DeltaKind::Wide:
      break;
  }
  return kValueBytes<FloatExp>;
}

// Copies with memcpy because the address need not be aligned for T: long doubles lie 10 bytes
// apart in the data.
template <class T>
T GetValue(const uint8_t* in) {
  T x{};
  if constexpr (std::is_same_v<T, FloatExp>) {
    std::memcpy(&x.m, in, 8);
    std::memcpy(&x.e, in + 8, 8);
  } else {
    std::memcpy(&x, in, kValueBytes<T>);
  }
  return x;
}

// The header of a saved orbit, magic line and blank line included, as Save
// writes it and Load wants it byte for byte; `reference` is "CX,CY" for the
// orbit of a nucleus, empty for the centre's.
std::string HeaderText(const std::string& region, const std::string& reference, uint64_t iterations,
                       long bits, const std::string& type, uint64_t length, uint64_t fallback) {
  return std::string(reference.empty() ? kMagic : kNucleusMagic) + "region " + region +
         (reference.empty() ? "" : "\nreference " + reference) + "\niterations " +
         std::to_string(iterations) + "\nbits " + std::to_string(bits) + "\ntype " + type +
         "\nlength " + std::to_string(length) + "\nfallback " + std::to_string(fallback) + "\n\n";
}

// A saved orbit read in pieces, never past its size, every byte taken added
// to a checksum.
class OrbitInput {
 public:
  explicit OrbitInput(const OrbitReader& file) : file_(file) {}

  uint64_t Left() const { return file_.size - taken_; }
  uint64_t Sum() const { return sum_.Value(); }
  char Character() { return static_cast<char>(Take(1)[0]); }

  // The next n bytes, n at most a piece.
  std::span<const uint8_t> Take(std::size_t n) {
    if (buffer_.size() - pos_ < n) Refill();
    if (buffer_.size() - pos_ < n) throw InputError("it ends before its orbit does");
    const std::span<const uint8_t> out = std::span(buffer_).subspan(pos_, n);
    pos_ += n;
    taken_ += n;
    sum_.Add(out);
    return out;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 16;

  void Refill() {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
    const std::size_t kept = buffer_.size();
    const auto more = static_cast<std::size_t>(std::min<uint64_t>(kPiece, file_.size - read_));
    buffer_.resize(kept + more);
    file_.read(std::span(buffer_).subspan(kept));
    read_ += more;
  }

  const OrbitReader& file_;
  std::vector<uint8_t> buffer_;
  std::size_t pos_ = 0;
  uint64_t taken_ = 0;
  uint64_t read_ = 0;
  Checksum sum_;
};

// The header of a saved orbit up to its blank line, read no further than a
// header of this region with a reference point of `reference_digits` can
// reach, so that any other file is refused after a few bytes.
std::string HeaderOf(OrbitInput& in, const ExactRegion& region, std::size_t reference_digits) {
  const std::size_t most = kMagic.size() + region.Text().size() + reference_digits + 256;
  std::string text;
  while (text.size() < kMagic.size() || !text.ends_with("\n\n")) {
    if (text.size() == most || in.Left() == 0) throw InputError("it is not a reference orbit");
    text.push_back(in.Character());
    if (text.size() <= kMagic.size() && !kMagic.starts_with(text) &&
        !kNucleusMagic.starts_with(text)) {
      throw InputError(text.starts_with(kMagicStart)
                           ? "it is a reference orbit of another version of the program"
                           : "it is not a reference orbit");
    }
  }
  return text;
}

std::optional<DeltaKind> KindNamed(const std::string& name) {
  for (const DeltaKind kind :
       {DeltaKind::Double, DeltaKind::Scaled, DeltaKind::Extended, DeltaKind::Wide}) {
    if (KindName(kind) == name) return kind;
  }
  return std::nullopt;
}

// Where the differences are doubles or scaled doubles the picture keeps the
// orbit in x87 extended as well, while that fits.
bool KeepsExtended(const DeepView& view, DeltaKind kind) {
  return (kind == DeltaKind::Double || kind == DeltaKind::Scaled) &&
         view.iterations <= kFallbackIterations;
}

// The one of `made_at` that a header's bits and type name, or the reason
// there is none.
OrbitPrecision PrecisionOf(std::span<const OrbitPrecision> made_at, long bits,
                           const std::string& type) {
  const std::optional<DeltaKind> kind = KindNamed(type);
  if (!kind) {
    throw InputError("its number type '" + type.substr(0, 20) + "' is not one of this program's");
  }
  // A try in scaled doubles makes its picture in extended where doubles
  // cannot hold the orbit, as views that deep always were before.
  for (const OrbitPrecision& p : made_at) {
    if (p.bits == bits &&
        (p.kind == *kind || (p.kind == DeltaKind::Scaled && *kind == DeltaKind::Extended))) {
      return {bits, *kind};
    }
  }
  std::string all;
  for (const OrbitPrecision& p : made_at) {
    if (p.bits == bits) {
      throw InputError("its number type does not match: " + type + ", this render makes " +
                       KindName(p.kind) + " at " + std::to_string(bits) + " bits");
    }
    all += (all.empty() ? "" : p == made_at.back() ? " or " : ", ") + std::to_string(p.bits);
  }
  throw InputError("its precision does not match: " + std::to_string(bits) +
                   " bits, this render makes " + all);
}

template <class T>
std::vector<Complex<T>> ReadOrbit(OrbitInput& in, uint64_t length) {
  constexpr std::size_t kEntry = 2 * kValueBytes<T>;
  std::vector<Complex<T>> orbit(length);
  for (uint64_t n = 0; n < length; ++n) {
    const uint8_t* at = in.Take(kEntry).data();
    orbit[n] = {GetValue<T>(at), GetValue<T>(at + kValueBytes<T>)};
  }
  return orbit;
}

// Whether a value read is one that rounding an orbit makes: finite, and a
// FloatExp as its arithmetic keeps it. An infinite or NaN mantissa never
// escapes, and its exponent would double until it overflowed.
template <class T>
bool IsOrbitValue(const T& x) {
  if constexpr (std::is_same_v<T, FloatExp>) {
    // No orbit reaches larger exponents, and arithmetic on them would overflow.
    constexpr int64_t kMostExponent = int64_t{1} << 30;
    if (x.m == 0) return x.e == 0;
    return std::fabs(x.m) >= 0.5 && std::fabs(x.m) < 1 && x.e <= kMostExponent &&
           x.e >= -kMostExponent;
  } else {
    return std::isfinite(x);
  }
}

template <class T>
void CheckRange(const std::vector<Complex<T>>& orbit) {
  for (const Complex<T>& z : orbit) {
    if (!IsOrbitValue(z.re) || !IsOrbitValue(z.im)) {
      throw InputError("its orbit holds a value out of range");
    }
  }
}

// The checksum at the end of a saved orbit against the sum of all before it.
void CheckSum(OrbitInput& in) {
  const uint64_t sum = in.Sum();
  const std::span<const uint8_t> stored = in.Take(kChecksumBytes);
  uint64_t value = 0;
  for (std::size_t b = 0; b < kChecksumBytes; ++b) value |= uint64_t{stored[b]} << (8 * b);
  if (value != sum) throw InputError("its checksum does not match: it is damaged");
}

// A rounded orbit as the reference's iterations make it: in blocks, joined
// once it is complete with a look at the stop between blocks. A vector
// growing by itself would copy and free all of a long orbit at once, without
// a look (tens of milliseconds at 10^7 iterations, over a second at 10^8).
template <class T>
class GrowingOrbit {
 public:
  // Each block gets its full room at once, so adding a point never moves earlier ones. 100000
  // points fill one block of 65536 and put 34464 in a second.
  void Add(mpfr_srcptr x, mpfr_srcptr y) {
    if (blocks_.empty() || blocks_.back().size() == kBlock) blocks_.emplace_back().reserve(kBlock);
    blocks_.back().push_back({Delta<T>::FromMpfr(x), Delta<T>::FromMpfr(y)});
  }

  // Empties the blocks as it goes, so it can be called only once for an orbit. All blocks but the
  // last are full, which makes the reserved size exact and spares the result from growing.
  std::vector<Complex<T>> Joined(const StopFlag* stop) {
    std::vector<Complex<T>> orbit;
    orbit.reserve(blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + blocks_.back().size());
    for (std::vector<Complex<T>>& block : blocks_) {
      CheckStop(stop);
      orbit.insert(orbit.end(), block.begin(), block.end());
      std::vector<Complex<T>>().swap(block);  // freed as it is copied
    }
    return orbit;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::vector<std::vector<Complex<T>>> blocks_;
};

// Decimals that hold a point of the set to the last of `bits` bits of its
// larger coordinate: a tenth of that place and below, so that its text reads
// back at `bits` as the number it was printed from, and a tiny coordinate
// costs no more digits than a large one.
long PointDecimals(mpfr_srcptr x, mpfr_srcptr y, mpfr_prec_t bits) {
  const long high =
      std::max({1L, mpfr_zero_p(x) ? 1L : mpfr_get_exp(x), mpfr_zero_p(y) ? 1L : mpfr_get_exp(y)});
  return static_cast<long>(std::ceil(static_cast<double>(bits - high) * std::log10(2.0))) + 2;
}

// The most characters of a reference line's point at `bits`: two numbers of
// a sign, a digit and PointDecimals decimals, a point and a comma.
std::size_t ReferenceDigits(mpfr_prec_t bits) {
  return 2 * static_cast<std::size_t>(std::ceil(static_cast<double>(bits) * std::log10(2.0)) + 8);
}

// The nucleus at (x, y) as a picture at `bits` records it.
Nucleus NucleusAt(mpfr_srcptr x, mpfr_srcptr y, mpfr_prec_t bits, uint64_t period) {
  const long decimals = PointDecimals(x, y, bits);
  return {FixedText(x, decimals), FixedText(y, decimals), period};
}

// The point a picture's orbit is of, at `bits`: the centre, or the nucleus.
void ReferencePoint(const DeepView& view, const std::optional<Nucleus>& nucleus, mpfr_ptr x,
                    mpfr_ptr y) {
  SetDecimal(x, nucleus ? nucleus->cx : view.region.cx);
  SetDecimal(y, nucleus ? nucleus->cy : view.region.cy);
}

// Sets (x, y), at their precision, to the centre less the nucleus, both
// rounded to it: the difference of each pixel from the nucleus is the one
// from the centre and this. Its rounding, at the bits that tell the pixels
// apart and far below, is lost in that of the hardware types it goes to.
void NucleusOffset(const DeepView& view, const Nucleus& nucleus, mpfr_ptr x, mpfr_ptr y) {
  const mpfr_prec_t bits = mpfr_get_prec(x);
  MpReal nx(bits), ny(bits);
  SetDecimal(x, view.region.cx);
  SetDecimal(y, view.region.cy);
  SetDecimal(nx.get(), nucleus.cx);
  SetDecimal(ny.get(), nucleus.cy);
  mpfr_sub(x, x, nx.get(), MPFR_RNDN);
  mpfr_sub(y, y, ny.get(), MPFR_RNDN);
}

// Whether `point` lies within the view's half diagonal plus `more` (a
// length at 64 bits) of its centre.
bool WithinReach(const DeepView& view, const Nucleus& point, mpfr_prec_t bits, mpfr_srcptr more) {
  MpReal x(bits), y(bits), distance2(64), reach(64);
  NucleusOffset(view, point, x.get(), y.get());
  mpfr_sqr(distance2.get(), x.get(), MPFR_RNDN);
  mpfr_sqr(reach.get(), y.get(), MPFR_RNDN);
  mpfr_add(distance2.get(), distance2.get(), reach.get(), MPFR_RNDN);
  mpfr_mul_d(reach.get(), PixelSpacing(view, 64).get(), std::hypot(view.width, view.height) / 2,
             MPFR_RNDN);
  mpfr_add(reach.get(), reach.get(), more, MPFR_RNDN);
  mpfr_sqr(reach.get(), reach.get(), MPFR_RNDN);
  return mpfr_lessequal_p(distance2.get(), reach.get());
}

// Whether the nucleus lies within the view's half diagonal of its centre,
// where pixels' differences from it stay as small as the view's own.
bool WithinView(const DeepView& view, const Nucleus& nucleus, mpfr_prec_t bits) {
  MpReal none(64);
  mpfr_set_zero(none.get(), 1);
  return WithinReach(view, nucleus, bits, none.get());
}

// The nucleus a header's reference line names for an orbit of `length`
// entries at `bits`, or the reason it is not one a picture of the view has.
Nucleus NucleusNamed(const DeepView& view, const std::string& reference, mpfr_prec_t bits,
                     uint64_t length) {
  ExactRegion point;
  try {
    point = ParseExactRegion(reference + ",1");
  } catch (const InputError&) {
    throw InputError("its reference is not a point");
  }
  MpReal x(bits), y(bits);
  SetDecimal(x.get(), point.cx);
  SetDecimal(y.get(), point.cy);
  const Nucleus nucleus = NucleusAt(x.get(), y.get(), bits, length - 1);
  if (nucleus.cx + ',' + nucleus.cy != reference) {
    throw InputError("its reference is not a point a picture records");
  }
  if (!WithinView(view, nucleus, bits)) throw InputError("its reference lies outside the view");
  return nucleus;
}

// Periods a little past the one the centre's orbit showed, which the
// finder's own scan, at its own precision, may show a few iterations late.
uint64_t PeriodSlack(uint64_t period) {
  return period / 8 + 64;
}

// The ball test of the finder, |Z_n| < r |dZ_n/dc| over the disc of radius r
// it searches about the centre, on the centre's orbit as it is computed:
// the first n from kShortestPeriod to half the limit at which it holds. The
// derivative is carried in FloatExp from each Z rounded to it: the test
// needs a few significant bits of both.
class PeriodWatch {
 public:
  explicit PeriodWatch(const DeepView& view) : last_(view.iterations / 2) {
    MpReal radius(64);
    SetDecimal(radius.get(), SearchOf(view.region, 0).radius);
    const FloatExp r = Delta<FloatExp>::FromMpfr(radius.get());
    radius2_ = r * r;
  }

  // Hears Z_n, n the Z heard before; true at the first n the test holds.
  bool Shows(mpfr_srcptr x, mpfr_srcptr y) {
    if (n_ > last_) return false;
    const Complex<FloatExp> z{Delta<FloatExp>::FromMpfr(x), Delta<FloatExp>::FromMpfr(y)};
    if (n_ > 0) {
      // dZ_n = 2 Z_{n-1} dZ_{n-1} + 1
      derivative_ = Complex<FloatExp>{z_.re + z_.re, z_.im + z_.im} * derivative_ +
                    Complex<FloatExp>{FloatExp(1.0), FloatExp(0.0)};
    }
    z_ = z;
    const uint64_t n = n_++;
    return n >= kShortestPeriod && n <= last_ && Norm(z) < radius2_ * Norm(derivative_);
  }
  uint64_t Period() const { return n_ - 1; }

 private:
  uint64_t last_;
  uint64_t n_ = 0;
  FloatExp radius2_;
  Complex<FloatExp> z_;
  Complex<FloatExp> derivative_;
};

// Thrown by the watch to end the centre's orbit at the period it showed.
struct PeriodShown {
  uint64_t period;
};

// The nucleus a picture at `bits` takes for its reference, its centre's
// orbit having shown `shown`: the finder's, from the periods up to a
// little past it, within the view's half diagonal of the centre.
std::optional<Nucleus> NucleusNear(const DeepView& view, mpfr_prec_t bits, uint64_t shown,
                                   const StopFlag* stop) {
  MinibrotSearch search =
      SearchOf(view.region, std::min<uint64_t>(view.iterations / 2, shown + PeriodSlack(shown)));
  search.above_period = kShortestPeriod - 1;
  const MinibrotFound found = FindMinibrot(search, stop);
  if (!found.minibrot) return std::nullopt;
  // The finder's nucleus holds the digits a view of the minibrot needs;
  // Newton's method carries it to the picture's, so that the orbit comes
  // back to within the rounding of the picture's differences of 0.
  MpReal x(bits), y(bits);
  SetDecimal(x.get(), found.minibrot->cx);
  SetDecimal(y.get(), found.minibrot->cy);
  if (!RefineNucleus(x.get(), y.get(), found.minibrot->period, stop)) return std::nullopt;
  Nucleus nucleus = NucleusAt(x.get(), y.get(), bits, found.minibrot->period);
  if (!WithinView(view, nucleus, bits)) return std::nullopt;
  return nucleus;
}

// Z_m of c = -2's orbit: 0, -2, 2, 2, ..., exact in every type.
template <class T>
Complex<T> TipEntry(std::size_t m) {
  return {m == 0 ? T(0) : m == 1 ? T(-2) : T(2), T(0)};
}

// The orbit of c = -2, Z_0 ... Z_{iterations - 1}. It goes on past |Z| = 2,
// where the escape rule would stop it, so that pixels beside it keep their
// differences from it. Made in pieces of 2^16 entries, between looks at the
// stop.
template <class T>
std::vector<Complex<T>> TipOrbit(uint32_t iterations, const StopFlag* stop) {
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const std::size_t length = std::max<uint32_t>(iterations, 2);
  std::vector<Complex<T>> orbit;
  orbit.reserve(length);
  while (orbit.size() < length) {
    CheckStop(stop);
    const std::size_t end = std::min(length, orbit.size() + kPiece);
    for (std::size_t m = orbit.size(); m < end; ++m) orbit.push_back(TipEntry<T>(m));
  }
  return orbit;
}

template <class T>
bool IsTipOrbit(const std::vector<Complex<T>>& orbit, uint32_t iterations) {
  if (orbit.size() != std::max<uint32_t>(iterations, 2)) return false;
  const auto same = [](const T& a, const T& b) { return !(a < b) && !(b < a); };
  for (std::size_t m = 0; m < orbit.size(); ++m) {
    const Complex<T> tip = TipEntry<T>(m);
    if (!same(orbit[m].re, tip.re) || !same(orbit[m].im, tip.im)) return false;
  }
  return true;
}

// Whether the view's reference is the tip, c = -2. Beside it an orbit
// lingers by |z| = 2, where a reference at the centre, rounded to hardware,
// cannot tell the pixels' escapes (each would fall to the plain loop),
// while differences from the tip's exact orbit can. So where the centre is
// within 2^-40 of -2 (where the centre's own orbit, rounded, has lost most
// of its offset from 2), and within 256 heights of the view, so that the
// pixels' differences from -2, a few views across, keep their digits.
bool NearTip(const DeepView& view) {
  const mpfr_prec_t bits = StartingBits(view);
  MpReal x(bits), y(bits), height(64);
  SetDecimal(x.get(), view.region.cx);
  mpfr_add_ui(x.get(), x.get(), 2, MPFR_RNDN);
  SetDecimal(y.get(), view.region.cy);
  SetDecimal(height.get(), view.region.height);
  mpfr_mul_2ui(height.get(), height.get(), 8, MPFR_RNDN);
  for (mpfr_ptr d : {x.get(), y.get()}) {
    mpfr_abs(d, d, MPFR_RNDN);
    if (mpfr_cmp_ui_2exp(d, 1, -40) > 0 || mpfr_cmp(d, height.get()) > 0) return false;
  }
  return true;
}

// A kept reference's point as the picture's offsets take it.
Nucleus PointOf(const KeptReference& reference) {
  return {reference.cx, reference.cy, reference.period};
}

// Whether a reference made at `bits` and `kind` may count the view: the
// view's own type, a precision at least its own (the orbit's rounding then
// no coarser than that of the orbit the view would make), and not beside
// the tip, where the tip's exact orbit is the view's reference.
bool KeptServes(const DeepView& view, mpfr_prec_t bits, DeltaKind kind) {
  return kind == StartingKind(view) && bits >= StartingBits(view) && !NearTip(view);
}

}  // namespace

// The rule's bits tell the pixels apart and round the orbit far below them.
// A pixel at offset d != 0 from the centre C is iterated at R + round(d), R
// the centre rounded to `bits`: its offset's rounding, up to a few eps |d|
// with |d| >= s / 2, dwarfs |R - C| <= 2^(e - bits) <= 2 s 2^-amplified, so
// holding more of C would not move that pixel's c. The pixel at offset 0
// (W and H even) is R itself, and its count can rest on every digit of the
// centre: a location given far deeper than the view shows. So where the
// rule's bits do not hold every digit of the centre, the reference takes the
// bits that do, with the margin a view as deep as the last digit would have
// for its orbit's rounding; the plain check, at CheckBits of them, then holds
// every digit too. The cost is that of the digits given.
mpfr_prec_t StartingBits(const DeepView& view) {
  const long rule = RuleBits(view);
  const long digits = CentreDigitBits(view);
  return static_cast<mpfr_prec_t>(digits <= rule ? rule
                                                 : RoundedBits(digits + AmplifiedBits(view)));
}

DeltaKind StartingKind(const DeepView& view) {
  const long low = StepExponent(view);
  const long high = CentreExponent(view);
  if (low > -900 && high < 900) return DeltaKind::Double;
  if (low > -16000 && high < 16000) return DeltaKind::Scaled;
  return DeltaKind::Wide;
}

template <class T>
constexpr std::size_t kEntryBytes = sizeof(Complex<T>) +
                                    2 * sizeof(BlaStep<T>) /
                                        (std::size_t{1} << Delta<T>::kFirstLevel);

std::size_t BytesAnIteration(const DeepView& view) {
  switch (StartingKind(view)) {
    case DeltaKind::Double:
      return kEntryBytes<double> +
             (view.iterations <= kFallbackIterations ? kEntryBytes<long double> : 0);
    case DeltaKind::Scaled:
      // The orbit in FloatExp while its table is built from it, then in doubles.
      return kEntryBytes<FloatExp> + sizeof(Complex<double>) +
             (view.iterations <= kFallbackIterations ? kEntryBytes<long double> : 0);
    case DeltaKind::Extended:
      return kEntryBytes<long double>;
    case DeltaKind::Wide:
      break;
  }
  return kEntryBytes<FloatExp>;
}

DeltaKind Wider(DeltaKind kind) {
  return kind == DeltaKind::Double || kind == DeltaKind::Scaled ? DeltaKind::Extended
                                                                : DeltaKind::Wide;
}

std::string KindName(DeltaKind kind) {
  switch (kind) {
    case DeltaKind::Double:
      return "double";
    case DeltaKind::Scaled:
      return "scaled";
    case DeltaKind::Extended:
      return "extended";
    case DeltaKind::Wide:
      break;
  }
  return "wide";
}

// Where a picture's pixels lie from its reference, in T: the pixel spacing,
// the largest difference of a pixel from the reference, and the reference's
// offset from the centre, which every pixel's difference adds (0 for the
// centre's own orbit; the centre less the nucleus; the centre less -2 at
// the tip).
namespace {

template <class T>
struct PixelPlacement {
  T step;
  T max_dc;
  Complex<T> offset;
};

template <class T>
PixelPlacement<T> PixelsAbout(const DeepView& view, mpfr_prec_t bits,
                              const std::optional<Nucleus>& nucleus, bool tip) {
  const T step = Delta<T>::FromMpfr(PixelSpacing(view, bits).get());
  const double half_w = view.width / 2.0;
  const double half_h = view.height / 2.0;
  PixelPlacement<T> placement{step, step * T(std::sqrt(half_w * half_w + half_h * half_h)), {}};
  if (nucleus || tip) {
    MpReal x(bits), y(bits);
    if (nucleus) {
      NucleusOffset(view, *nucleus, x.get(), y.get());
    } else {
      SetDecimal(x.get(), view.region.cx);
      mpfr_add_ui(x.get(), x.get(), 2, MPFR_RNDN);
      SetDecimal(y.get(), view.region.cy);
    }
    placement.offset = {Delta<T>::FromMpfr(x.get()), Delta<T>::FromMpfr(y.get())};
    placement.max_dc = placement.max_dc + Delta<T>::Sqrt(Norm(placement.offset));
  }
  return placement;
}

}  // namespace

template <class T>
DeepPicture::Engine<T> DeepPicture::MakeEngine(const DeepView& view, mpfr_prec_t bits,
                                               const std::optional<Nucleus>& nucleus,
                                               std::vector<Complex<T>> orbit,
                                               const StopFlag* stop) {
  const bool tip = !nucleus && NearTip(view) && IsTipOrbit(orbit, view.iterations);
  const PixelPlacement<T> at = PixelsAbout<T>(view, bits, nucleus, tip);
  return Engine<T>{Perturbation<T>(std::move(orbit), at.max_dc, stop, tip), at.step, at.offset,
                   tip};
}

DeepPicture::Made DeepPicture::TipEngines(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                                          const StopFlag* stop) {
  const uint32_t n = view.iterations;
  switch (kind) {
    case DeltaKind::Double:
      if (!KeepsExtended(view, kind)) {
        return {MakeEngine(view, bits, std::nullopt, TipOrbit<double>(n, stop), stop),
                std::nullopt};
      }
      return {MakeEngine(view, bits, std::nullopt, TipOrbit<double>(n, stop), stop),
              MakeEngine(view, bits, std::nullopt, TipOrbit<long double>(n, stop), stop)};
    // The tip's orbit is exact in x87 extended, which holds the differences
    // that scaled doubles would.
    case DeltaKind::Scaled:
    case DeltaKind::Extended:
      return {MakeEngine(view, bits, std::nullopt, TipOrbit<long double>(n, stop), stop),
              std::nullopt};
    case DeltaKind::Wide:
      break;
  }
  return {MakeEngine(view, bits, std::nullopt, TipOrbit<FloatExp>(n, stop), stop), std::nullopt};
}

DeepPicture::ScaledEngine DeepPicture::MakeScaledEngine(const DeepView& view, mpfr_prec_t bits,
                                                        const std::optional<Nucleus>& nucleus,
                                                        std::vector<Complex<FloatExp>> orbit,
                                                        const StopFlag* stop) {
  const PixelPlacement<FloatExp> at = PixelsAbout<FloatExp>(view, bits, nucleus, false);
  return {ScaledPerturbation(std::move(orbit), at.max_dc, stop), at.step, at.offset};
}

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, std::optional<Nucleus> nucleus,
                         Made engines)
    : view_(view),
      bits_(bits),
      nucleus_(std::move(nucleus)),
      plain_centre_(nucleus_ && CentreDigitBits(view) > RuleBits(view)),
      engine_(std::move(engines.engine)),
      fallback_(std::move(engines.fallback)) {
  const auto* e = std::get_if<Engine<double>>(&engine_);
  if (e != nullptr && BestLaneWidth() > 1) lanes_.emplace(e->perturbation);
  // Rounded once from the decimal text, whether the orbit was computed or
  // read back, so that both give the same smooth counts.
  MpReal x(53), y(53);
  ReferencePoint(view, nucleus_, x.get(), y.get());
  cx_ = mpfr_get_d(x.get(), MPFR_RNDN);
  cy_ = mpfr_get_d(y.get(), MPFR_RNDN);
  if (AtTip()) {
    cx_ = -2;
    cy_ = 0;
  }
}

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                         const std::function<void(uint64_t)>& progress, const StopFlag* stop)
    : DeepPicture(view, bits, Choose(view, bits, kind, progress, stop)) {}

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, Chosen chosen)
    : DeepPicture(view, bits, std::move(chosen.nucleus), std::move(chosen.made)) {}

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                         const std::optional<Nucleus>& nucleus,
                         const std::function<void(uint64_t)>& progress, const StopFlag* stop)
    : DeepPicture(view, bits, nucleus, Computed(view, bits, kind, nucleus, progress, stop)) {}

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, RoundedOrbit orbit,
                         const StopFlag* stop)
    : DeepPicture(view, bits, std::nullopt,
                  Made{std::visit(
                           [&]<class T>(std::vector<Complex<T>>& rounded) -> Engines {
                             if constexpr (std::is_same_v<T, FloatExp>) {
                               if (orbit.scaled) {
                                 return MakeScaledEngine(view, bits, std::nullopt,
                                                         std::move(rounded), stop);
                               }
                             }
                             return MakeEngine(view, bits, std::nullopt, std::move(rounded), stop);
                           },
                           orbit.orbit),
                       orbit.extended.empty()
                           ? std::nullopt
                           : std::optional(MakeEngine(view, bits, std::nullopt,
                                                      std::move(orbit.extended), stop))}) {}

DeepPicture::Chosen DeepPicture::Choose(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                                        const std::function<void(uint64_t)>& progress,
                                        const StopFlag* stop) {
  // Beside the tip no centre's orbit, nor a nucleus, tells the escapes.
  if (NearTip(view)) return {std::nullopt, TipEngines(view, bits, kind, stop)};
  // Scaled doubles rebase in FloatExp, which a nucleus's orbit asks of every
  // pixel every period: there the centre's long orbit counts faster.
  if (kind == DeltaKind::Scaled) {
    return {std::nullopt, Computed(view, bits, kind, std::nullopt, progress, stop)};
  }
  uint64_t shown = 0;
  try {
    PeriodWatch watch(view);
    return {std::nullopt, Computed(view, bits, kind, std::nullopt, progress, stop,
                                   [&watch](mpfr_srcptr x, mpfr_srcptr y) {
                                     if (watch.Shows(x, y)) throw PeriodShown{watch.Period()};
                                   })};
  } catch (const PeriodShown& period) {
    shown = period.period;
  }
  std::optional<Nucleus> nucleus = NucleusNear(view, bits, shown, stop);
  // Where the period leads to no nucleus near enough, the centre's orbit
  // is made again from its start: at most half the limit over.
  Made made = Computed(view, bits, kind, nucleus, progress, stop);
  return {std::move(nucleus), std::move(made)};
}

DeepPicture::Made DeepPicture::Computed(
    const DeepView& view, mpfr_prec_t bits, DeltaKind kind, const std::optional<Nucleus>& nucleus,
    const std::function<void(uint64_t)>& progress, const StopFlag* stop,
    const std::function<void(mpfr_srcptr, mpfr_srcptr)>& watch) {
  MpReal cx(bits), cy(bits);
  ReferencePoint(view, nucleus, cx.get(), cy.get());
  const bool fallback = KeepsExtended(view, kind);
  GrowingOrbit<double> doubles;
  GrowingOrbit<long double> extended;
  GrowingOrbit<FloatExp> wide;
  // A nucleus's orbit for one period, Z_0 ... Z_p: a pixel rebases at its
  // end, where Z_p is close to 0, so that one period serves every count.
  // A kept reference of period 0 is a point whose orbit runs to the limit.
  const auto limit = static_cast<uint32_t>(nucleus && nucleus->period != 0 ? nucleus->period + 1
                                                                           : view.iterations);
  ComputeOrbit(
      cx.get(), cy.get(), bits, limit,
      [&](mpfr_srcptr x, mpfr_srcptr y) {
        if (watch) watch(x, y);
        if (kind == DeltaKind::Double) doubles.Add(x, y);
        if (kind == DeltaKind::Extended || fallback) extended.Add(x, y);
        if (kind == DeltaKind::Wide || kind == DeltaKind::Scaled) wide.Add(x, y);
      },
      progress, stop);
  switch (kind) {
    case DeltaKind::Double:
      if (!fallback) {
        return {MakeEngine(view, bits, nucleus, doubles.Joined(stop), stop), std::nullopt};
      }
      return {MakeEngine(view, bits, nucleus, doubles.Joined(stop), stop),
              MakeEngine(view, bits, nucleus, extended.Joined(stop), stop)};
    case DeltaKind::Scaled:
      if (!fallback) {
        return {MakeScaledEngine(view, bits, nucleus, wide.Joined(stop), stop), std::nullopt};
      }
      return {MakeScaledEngine(view, bits, nucleus, wide.Joined(stop), stop),
              MakeEngine(view, bits, nucleus, extended.Joined(stop), stop)};
    case DeltaKind::Extended:
      return {MakeEngine(view, bits, nucleus, extended.Joined(stop), stop), std::nullopt};
    case DeltaKind::Wide:
      break;
  }
  return {MakeEngine(view, bits, nucleus, wide.Joined(stop), stop), std::nullopt};
}

bool DeepPicture::AtTip() const {
  return std::visit(
      []<class E>(const E& e) {
        if constexpr (std::is_same_v<E, ScaledEngine>) {
          return false;
        } else {
          return e.tip;
        }
      },
      engine_);
}

DeltaKind DeepPicture::Kind() const {
  return std::visit([](const auto& e) { return KindOf(e); }, engine_);
}

std::size_t DeepPicture::OrbitLength() const {
  return std::visit([](const auto& e) { return e.perturbation.Orbit().size(); }, engine_);
}

std::size_t DeepPicture::Bytes() const {
  return std::visit([](const auto& e) { return e.perturbation.Bytes(); }, engine_) +
         (fallback_ ? fallback_->perturbation.Bytes() : 0) + (lanes_ ? lanes_->Bytes() : 0);
}

template <class T>
Complex<T> DeepPicture::DcOf(const Engine<T>& e, double x, double y) {
  return {e.offset.re + T(x) * e.step, e.offset.im + T(y) * e.step};
}

template <class T>
ShapedCount DeepPicture::CountOf(const Engine<T>& e, const DeepView& view, double x, double y,
                                 double cx, double cy, bool shaped, const StopFlag* stop) {
  const Complex<T> dc = DcOf(e, x, y);
  const double cr = cx + Delta<T>::ToDouble(dc.re);
  const double ci = cy + Delta<T>::ToDouble(dc.im);
  if (shaped) return e.perturbation.CountWithDistance(dc, view.iterations, cr, ci, e.step, stop);
  return {e.perturbation.Count(dc, view.iterations, cr, ci, stop)};
}

bool DeepPicture::CountedPlain(int i, int j) const {
  return plain_centre_ && 2 * i == view_.width && 2 * j == view_.height;
}

std::optional<ShapedCount> DeepPicture::Perturbed(int i, int j, bool shaped,
                                                  const StopFlag* stop) const {
  if (CountedPlain(i, j)) return std::nullopt;
  const double x = i - view_.width / 2.0;
  const double y = view_.height / 2.0 - j;
  ShapedCount count = WithFallback(
      std::visit([&](const auto& e) { return CountOf(e, view_, x, y, cx_, cy_, shaped, stop); },
                 engine_),
      x, y, shaped, stop);
  if (count.count == 0) return std::nullopt;
  return count;
}

ShapedCount DeepPicture::WithFallback(ShapedCount count, double x, double y, bool shaped,
                                      const StopFlag* stop) const {
  if (count.count == 0 && fallback_) {
    count = CountOf(*fallback_, view_, x, y, cx_, cy_, shaped, stop);
  } else if (shaped && std::isnan(count.distance) && fallback_) {
    // The distance from the extended engine's derivative, where it is as
    // sure of the count; the count and fraction stay the scaled doubles'.
    const ShapedCount shape = CountOf(*fallback_, view_, x, y, cx_, cy_, true, stop);
    if (shape.count == count.count) {
      count.distance = shape.distance;
      count.direction = shape.direction;
    }
  }
  return count;
}

ShapedCount DeepPicture::CountOf(const ScaledEngine& e, const DeepView& view, double x, double y,
                                 double cx, double cy, bool shaped, const StopFlag* stop) {
  const Complex<FloatExp> dc{e.offset.re + FloatExp(x) * e.step,
                             e.offset.im + FloatExp(y) * e.step};
  const double cr = cx + dc.re.ToDouble();
  const double ci = cy + dc.im.ToDouble();
  if (shaped) return e.perturbation.CountWithDistance(dc, view.iterations, cr, ci, e.step, stop);
  return {e.perturbation.Count(dc, view.iterations, cr, ci, stop)};
}

std::optional<PixelCount> DeepPicture::PerturbedCount(int i, int j, const StopFlag* stop) const {
  std::optional<ShapedCount> count = Perturbed(i, j, false, stop);
  if (count && std::isnan(count->fraction)) {
    count->fraction = static_cast<float>(FractionPastTip(i, j, count->count, stop));
  }
  return count;
}

PixelCount DeepPicture::Count(int i, int j, const StopFlag* stop) const {
  return Completed(i, j, Perturbed(i, j, false, stop).value_or(ShapedCount{}), false, stop);
}

ShapedCount DeepPicture::Shaped(int i, int j, const StopFlag* stop) const {
  return Completed(i, j, Perturbed(i, j, true, stop).value_or(ShapedCount{}), true, stop);
}

ShapedCount DeepPicture::Completed(int i, int j, ShapedCount count, bool shaped,
                                   const StopFlag* stop) const {
  if (count.count == 0) {
    count =
        OnRealSegment(i, j) ? ShapedCount{{view_.iterations, 0}} : PlainPixel(i, j, shaped, stop);
  }
  if (std::isnan(count.fraction)) {
    count.fraction = static_cast<float>(FractionPastTip(i, j, count.count, stop));
  }
  if (std::isnan(count.fraction)) count.fraction = PreciseFraction(i, j, count.count, stop);
  if (shaped && std::isnan(count.distance)) PreciseShape(i, j, count, stop);
  return count;
}

double DeepPicture::FractionPastTip(int i, int j, uint32_t count, const StopFlag* stop) const {
  const double x = i - view_.width / 2.0;
  const double y = view_.height / 2.0 - j;
  const auto follow = [&]<class E>(const E& e) -> double {
    if constexpr (std::is_same_v<E, ScaledEngine>) {
      return NAN;
    } else {
      if (!e.tip) return NAN;
      return e.perturbation.FractionPastEscape(DcOf(e, x, y), view_.iterations, count, stop);
    }
  };
  const double fraction = std::visit(follow, engine_);
  return std::isnan(fraction) && fallback_ ? follow(*fallback_) : fraction;
}

// For real c in (-2, 1/4] the interval [-b, b], b = (1 + sqrt(1 - 4c)) / 2 < 2,
// holds 0 and is mapped into itself (z^2 + c lies in [c, b^2 + c] = [c, b],
// and c >= -b), so that the orbit never reaches |z| = 2: the count is the
// limit. The plain loop's orbit of such a c, whose imaginary part is exactly
// 0, is real too, and stays within [-b, b] but for its rounding, far below
// the distance of b from 2 at the precision that tells the pixels apart.
// Perturbation cannot tell these pixels where the real orbit wanders
// chaotically (beside c = -2), since any rounding grows there.
bool DeepPicture::OnRealSegment(int i, int j) const {
  const mpfr_prec_t bits = CheckBits(bits_);
  MpReal cx(bits), cy(bits);
  PixelPoint(view_, i, j, cx.get(), cy.get());
  return mpfr_zero_p(cy.get()) && mpfr_cmp_si(cx.get(), -2) > 0 &&
         mpfr_cmp_si_2exp(cx.get(), 1, -2) <= 0;
}

ShapedCount DeepPicture::PlainPixel(int i, int j, bool shaped, const StopFlag* stop) const {
  const mpfr_prec_t bits = CheckBits(bits_);
  MpReal cx(bits), cy(bits);
  PixelPoint(view_, i, j, cx.get(), cy.get());
  uint32_t kept = 0;
  double last_x = 0, last_y = 0;
  // Where `shaped`, dz/dc in pixel units beside the orbit, as perturbation
  // carries it (d <- 2 z d + step), in a type of any exponent: Z, below 2 in
  // size, loses nothing it needs as doubles.
  const Complex<FloatExp> step{
      shaped ? Delta<FloatExp>::FromMpfr(PixelSpacing(view_, bits).get()) : FloatExp(), FloatExp()};
  Complex<FloatExp> d{};
  ComputeOrbit(
      cx.get(), cy.get(), bits, view_.iterations,
      [&](mpfr_srcptr x, mpfr_srcptr y) {
        if (shaped && kept > 0) d = Complex<FloatExp>{2 * last_x, 2 * last_y} * d + step;
        ++kept;
        last_x = mpfr_get_d(x, MPFR_RNDN);
        last_y = mpfr_get_d(y, MPFR_RNDN);
      },
      [](uint64_t) {}, stop);
  if (kept >= view_.iterations) return {{view_.iterations, 0}};
  const double cr = mpfr_get_d(cx.get(), MPFR_RNDN);
  const double ci = mpfr_get_d(cy.get(), MPFR_RNDN);
  ShapedCount count{{kept, static_cast<float>(SmoothFraction(last_x, last_y, cr, ci))}};
  if (shaped) {
    const EscapeShape shape = ShapeAfterEscape(last_x, last_y, d.re.ToDouble(), d.im.ToDouble(),
                                               step.re.ToDouble(), cr, ci);
    count.distance = static_cast<float>(shape.distance);
    count.direction = static_cast<float>(shape.direction);
  }
  return count;
}

float DeepPicture::PreciseFraction(int i, int j, uint32_t count, const StopFlag* stop) const {
  // The passes near |z| = 2 amplify the rounding of the whole orbit, which
  // lingers there before the escape as well: twice the check's precision
  // follows both.
  const mpfr_prec_t bits = 2 * CheckBits(bits_);
  MpReal cx(bits), cy(bits);
  PixelPoint(view_, i, j, cx.get(), cy.get());
  return static_cast<float>(PlainSmoothCount(cx.get(), cy.get(), bits, view_.iterations, stop) -
                            count);
}

void DeepPicture::PreciseShape(int i, int j, ShapedCount& count, const StopFlag* stop) const {
  const mpfr_prec_t bits = 2 * CheckBits(bits_);
  MpReal cx(bits), cy(bits);
  PixelPoint(view_, i, j, cx.get(), cy.get());
  const PlainShape shape =
      PlainDistance(cx.get(), cy.get(), PixelSpacing(view_, bits).get(), view_.iterations, stop);
  count.distance = static_cast<float>(shape.distance);
  count.direction = static_cast<float>(shape.direction);
}

// Works at the precision of cx, so the caller must initialise both results with the bits it wants
// before the call.
void PixelPoint(const DeepView& view, int i, int j, mpfr_ptr cx, mpfr_ptr cy) {
  const mpfr_prec_t bits = mpfr_get_prec(cx);
  MpReal half_step(bits), offset(bits);
  SetDecimal(half_step.get(), view.region.height);
  // Half steps make each offset a whole multiple even for odd sizes: at width 5, pixel 0 is -5
  // half steps, or -2.5 pixels, from the centre.
  mpfr_div_si(half_step.get(), half_step.get(), 2L * view.height, MPFR_RNDN);
  SetDecimal(cx, view.region.cx);
  SetDecimal(cy, view.region.cy);
  mpfr_mul_si(offset.get(), half_step.get(), 2L * i - view.width, MPFR_RNDN);
  mpfr_add(cx, cx, offset.get(), MPFR_RNDN);
  mpfr_mul_si(offset.get(), half_step.get(), static_cast<long>(view.height) - 2L * j, MPFR_RNDN);
  mpfr_add(cy, cy, offset.get(), MPFR_RNDN);
}

// At least a quarter more and 32 bits on top, rounded up to a multiple of 32: 128 bits become 192.
mpfr_prec_t CheckBits(mpfr_prec_t bits) {
  return (bits + bits / 4 + 32 + 31) / 32 * 32;
}

void DeepPicture::Row(int j, PixelCount* out, const StopFlag* stop) const {
  if (const auto* e = std::get_if<Engine<double>>(&engine_); e != nullptr && lanes_) {
    LaneRow(*e, j, out, stop);
    return;
  }
  for (int i = 0; i < view_.width; ++i) {
    CheckStop(stop);
    out[i] = Count(i, j, stop);
  }
}

// The row as Count gives it pixel by pixel: the same dc, made the same way.
void DeepPicture::LaneRow(const Engine<double>& e, int j, PixelCount* out,
                          const StopFlag* stop) const {
  const double y = view_.height / 2.0 - j;
  std::vector<Complex<double>> dc(view_.width);
  for (int i = 0; i < view_.width; ++i) dc[i] = DcOf(e, i - view_.width / 2.0, y);
  lanes_->Count(e.perturbation, dc, view_.iterations, cx_, cy_, BestLaneWidth(),
                std::span<PixelCount>(out, view_.width), stop);
  for (int i = 0; i < view_.width; ++i) {
    if (CountedPlain(i, j)) {
      out[i] = {};
    } else if (out[i].count != 0 && !std::isnan(out[i].fraction)) {
      continue;
    } else {
      CheckStop(stop);
      out[i] = WithFallback({out[i]}, i - view_.width / 2.0, y, false, stop);
    }
    out[i] = Completed(i, j, {out[i]}, false, stop);
  }
}

void DeepPicture::ShapedRow(int j, ShapedCount* out, const StopFlag* stop) const {
  if (const auto* e = std::get_if<Engine<double>>(&engine_); e != nullptr && lanes_) {
    ShapedLaneRow(*e, j, out, stop);
    return;
  }
  for (int i = 0; i < view_.width; ++i) {
    CheckStop(stop);
    out[i] = Shaped(i, j, stop);
  }
}

// The row as Shaped gives it pixel by pixel, as LaneRow does for counts.
void DeepPicture::ShapedLaneRow(const Engine<double>& e, int j, ShapedCount* out,
                                const StopFlag* stop) const {
  const double y = view_.height / 2.0 - j;
  std::vector<Complex<double>> dc(view_.width);
  for (int i = 0; i < view_.width; ++i) dc[i] = DcOf(e, i - view_.width / 2.0, y);
  lanes_->CountShaped(e.perturbation, dc, view_.iterations, cx_, cy_, e.step, BestLaneWidth(),
                      std::span<ShapedCount>(out, view_.width), stop);
  for (int i = 0; i < view_.width; ++i) {
    if (CountedPlain(i, j)) {
      out[i] = {};
    } else if (out[i].count != 0 && !std::isnan(out[i].fraction) && !std::isnan(out[i].distance)) {
      continue;
    } else {
      CheckStop(stop);
      out[i] = WithFallback(out[i], i - view_.width / 2.0, y, true, stop);
    }
    out[i] = Completed(i, j, out[i], true, stop);
  }
}

std::vector<uint8_t> DeepPicture::Save() const {
  const std::string header =
      HeaderText(view_.region.Text(), nucleus_ ? nucleus_->cx + ',' + nucleus_->cy : "",
                 view_.iterations, bits_, KindName(Kind()),
                 std::visit([](const auto& e) { return e.perturbation.Orbit().size(); }, engine_),
                 fallback_ ? fallback_->perturbation.Orbit().size() : 0);
  std::vector<uint8_t> out(header.begin(), header.end());
  const auto put = [&out](const auto& e) {
    for (const auto& z : e.perturbation.Orbit()) {
      PutValue(out, z.re);
      PutValue(out, z.im);
    }
  };
  std::visit(put, engine_);
  if (fallback_) put(*fallback_);
  Checksum sum;
  sum.Add(out);
  const uint64_t value = sum.Value();
  for (std::size_t b = 0; b < kChecksumBytes; ++b)
    out.push_back(static_cast<uint8_t>(value >> (8 * b)));
  return out;
}

std::optional<DeepPicture> DeepPicture::Sharing(const DeepView& view, const DeepPicture& deeper) {
  const DeepView& from = deeper.View();
  const mpfr_prec_t bits = StartingBits(view);
  const DeltaKind kind = StartingKind(view);
  const bool extended = KeepsExtended(view, kind);
  // One period of a nucleus would count this view too, but not as its own
  // picture does to the last bit of each fraction: the view may choose
  // another reference, or none.
  if (view.region.cx != from.region.cx || view.region.cy != from.region.cy ||
      bits > deeper.Bits() || kind != deeper.Kind() || view.iterations > from.iterations ||
      (extended && !deeper.fallback_) || deeper.nucleus_) {
    return std::nullopt;
  }
  // An orbit of the centre computed to N iterations is Z_0 to Z_{N-1}, or
  // shorter where it escapes: the first entries of any longer one.
  const auto prefix = [&view]<class T>(const std::vector<Complex<T>>& orbit) {
    return std::vector<Complex<T>>(
        orbit.begin(), orbit.begin() + std::min<std::size_t>(orbit.size(), view.iterations));
  };
  std::optional<Engine<long double>> fallback;
  if (extended) {
    fallback = MakeEngine(view, bits, std::nullopt, prefix(deeper.fallback_->perturbation.Orbit()));
  }
  return std::visit(
      [&](const auto& e) {
        return DeepPicture(
            view, bits, std::nullopt,
            Made{MakeEngine(view, bits, std::nullopt, prefix(e.perturbation.Orbit())),
                 std::move(fallback)});
      },
      deeper.engine_);
}

std::optional<DeepPicture> DeepPicture::Keeping(const DeepView& view, const DeepPicture& earlier,
                                                const StopFlag* stop) {
  if (earlier.AtTip()) return std::nullopt;
  KeptReference reference;
  if (earlier.kept_) {
    reference = *earlier.kept_;
  } else if (earlier.nucleus_) {
    reference = {earlier.nucleus_->cx, earlier.nucleus_->cy, earlier.bits_,
                 earlier.nucleus_->period};
  } else {
    // The centre printed at the orbit's precision reads back there as the
    // number its orbit started from.
    MpReal x(earlier.bits_), y(earlier.bits_);
    ReferencePoint(earlier.view_, std::nullopt, x.get(), y.get());
    const Nucleus centre = NucleusAt(x.get(), y.get(), earlier.bits_, 0);
    reference = {centre.cx, centre.cy, earlier.bits_, 0};
  }
  const DeltaKind kind = earlier.Kind();
  const std::size_t length = earlier.OrbitLength();
  const uint32_t made_for = earlier.view_.iterations;
  // An orbit to the limit holds Z_0 ... Z_{N-1} of its N iterations, or
  // fewer where it escaped, when it is whole.
  // A period past the view's limit would cost more than the view's own orbit.
  const bool holds = reference.period != 0 ? reference.period <= view.iterations
                                           : view.iterations <= made_for || length < made_for;
  const Nucleus point = PointOf(reference);
  MpReal earlier_reach = PixelSpacing(earlier.view_, 64);
  mpfr_mul_d(earlier_reach.get(), earlier_reach.get(),
             std::hypot(earlier.view_.width, earlier.view_.height) / 2, MPFR_RNDN);
  if (!KeptServes(view, reference.bits, kind) || !holds ||
      (KeepsExtended(view, kind) && !earlier.fallback_) ||
      !WithinReach(view, point, reference.bits, earlier_reach.get())) {
    return std::nullopt;
  }
  // The entries a computed orbit of the point would have at this limit.
  const auto prefix = [&]<class T>(const std::vector<Complex<T>>& orbit) {
    const std::size_t n = reference.period != 0 ? orbit.size() : view.iterations;
    return std::vector<Complex<T>>(orbit.begin(),
                                   orbit.begin() + std::min<std::size_t>(orbit.size(), n));
  };
  std::optional<Engine<long double>> fallback;
  if (KeepsExtended(view, kind)) {
    fallback = MakeEngine(view, reference.bits, point,
                          prefix(earlier.fallback_->perturbation.Orbit()), stop);
  }
  Engines engine = std::visit(
      [&]<class E>(const E& e) -> Engines {
        if constexpr (std::is_same_v<E, ScaledEngine>) {
          return MakeScaledEngine(view, reference.bits, point, prefix(e.perturbation.Orbit()),
                                  stop);
        } else {
          return MakeEngine(view, reference.bits, point, prefix(e.perturbation.Orbit()), stop);
        }
      },
      earlier.engine_);
  DeepPicture picture(view, StartingBits(view), point,
                      Made{std::move(engine), std::move(fallback)});
  picture.kept_ = reference;
  return picture;
}

DeepPicture::DeepPicture(const DeepView& view, const KeptReference& reference,
                         const std::function<void(uint64_t)>& progress, const StopFlag* stop)
    : DeepPicture(view, StartingBits(view), PointOf(reference),
                  Computed(view, Served(view, reference).bits, StartingKind(view),
                           PointOf(reference), progress, stop)) {
  kept_ = reference;
}

const KeptReference& DeepPicture::Served(const DeepView& view, const KeptReference& reference) {
  // A point printed at `bits` has about 0.3 digits a bit: more bits than
  // its digits could carry are not a picture's, and are refused before any
  // number is made at them.
  const auto most_bits =
      static_cast<mpfr_prec_t>(4 * (reference.cx.size() + reference.cy.size()) + 128);
  if (reference.bits > most_bits || !KeptServes(view, reference.bits, StartingKind(view)) ||
      reference.period > view.iterations) {
    throw InputError("its reference does not serve the view");
  }
  ExactRegion point;
  try {
    point = ParseExactRegion(reference.cx + ',' + reference.cy + ",1");
  } catch (const InputError&) {
    throw InputError("its reference is not a point");
  }
  MpReal x(reference.bits), y(reference.bits);
  SetDecimal(x.get(), point.cx);
  SetDecimal(y.get(), point.cy);
  const Nucleus printed = NucleusAt(x.get(), y.get(), reference.bits, reference.period);
  if (printed.cx != reference.cx || printed.cy != reference.cy) {
    throw InputError("its reference is not a point a picture records");
  }
  return reference;
}

DeepPicture DeepPicture::Load(const DeepView& view, std::span<const OrbitPrecision> made_at,
                              const OrbitReader& file) {
  OrbitInput in(file);
  mpfr_prec_t most_bits = 0;
  for (const OrbitPrecision& p : made_at) most_bits = std::max(most_bits, p.bits);
  const std::string text = HeaderOf(in, view.region, ReferenceDigits(most_bits));
  const bool at_nucleus = text.starts_with(kNucleusMagic);
  std::istringstream header(text.substr(kMagic.size()));
  std::string region, reference, type;
  uint64_t iterations = 0, length = 0, fallback = 0;
  long bits = 0;
  // Each header line is a name and its value, in this order.
  const auto field = [&header](const char* name, auto& value) {
    std::string key;
    header >> key >> value;
    if (key != name || !header) throw InputError("it is not a reference orbit");
  };
  field("region", region);
  if (at_nucleus) field("reference", reference);
  field("iterations", iterations);
  field("bits", bits);
  field("type", type);
  field("length", length);
  field("fallback", fallback);
  if (HeaderText(region, reference, iterations, bits, type, length, fallback) != text) {
    throw InputError("it is not a reference orbit");
  }
  if (region != view.region.Text()) {
    throw InputError("it is the orbit of another region (" + region.substr(0, 60) + ")");
  }
  if (iterations != view.iterations) {
    throw InputError("it is made for " + std::to_string(iterations) + " iterations, not " +
                     std::to_string(view.iterations));
  }
  const OrbitPrecision precision = PrecisionOf(made_at, bits, type);
  const std::optional<Nucleus> nucleus =
      at_nucleus ? std::optional(NucleusNamed(view, reference, precision.bits, length))
                 : std::nullopt;
  const uint64_t shortest = nucleus ? kShortestPeriod + 1 : 2;
  const uint64_t longest = nucleus ? view.iterations / 2 + 1 : view.iterations;
  if (length < shortest || length > longest ||
      fallback != (KeepsExtended(view, precision.kind) ? length : 0)) {
    throw InputError("its orbit has a wrong length");
  }
  const uint64_t size = text.size() + length * 2 * ValueBytes(precision.kind) +
                        fallback * 2 * kValueBytes<long double> + kChecksumBytes;
  if (file.size != size) {
    throw InputError("its size does not match its header: " + std::to_string(file.size) +
                     " bytes, not " + std::to_string(size));
  }
  const auto picture = [&]<class T>(T) {
    std::vector<Complex<T>> orbit = ReadOrbit<T>(in, length);
    std::vector<Complex<long double>> extended = ReadOrbit<long double>(in, fallback);
    CheckSum(in);
    CheckRange(orbit);
    CheckRange(extended);
    std::optional<Engine<long double>> fallback_engine;
    if (fallback != 0) fallback_engine = MakeEngine(view, bits, nucleus, std::move(extended));
    return DeepPicture(
        view, bits, nucleus,
        Made{MakeEngine(view, bits, nucleus, std::move(orbit)), std::move(fallback_engine)});
  };
  const auto scaled = [&] {
    std::vector<Complex<FloatExp>> orbit = ReadOrbit<FloatExp>(in, length);
    std::vector<Complex<long double>> extended = ReadOrbit<long double>(in, fallback);
    CheckSum(in);
    CheckRange(orbit);
    CheckRange(extended);
    // Scaled doubles hold every Z that is not far below them in doubles.
    for (const Complex<FloatExp>& z : orbit) {
      if (!std::isfinite(z.re.ToDouble()) || !std::isfinite(z.im.ToDouble())) {
        throw InputError("its orbit holds a value out of range");
      }
    }
    std::optional<Engine<long double>> fallback_engine;
    if (fallback != 0) fallback_engine = MakeEngine(view, bits, nucleus, std::move(extended));
    return DeepPicture(
        view, bits, nucleus,
        Made{MakeScaledEngine(view, bits, nucleus, std::move(orbit)), std::move(fallback_engine)});
  };
  switch (precision.kind) {
    case DeltaKind::Double:
      return picture(double{});
    case DeltaKind::Scaled:
      return scaled();
    case DeltaKind::Extended:
      return picture(0.0L);
    case DeltaKind::Wide:
      break;
  }
  return picture(FloatExp{});
}

}  // namespace cardioid::deep
