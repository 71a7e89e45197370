#include "deep/deep_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "deep/checksum.h"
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
  return ExponentOf(view.region.height) - std::lround(std::log2(view.height));
}

long CentreExponent(const DeepView& view) {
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

constexpr std::string_view kMagicStart = "cardioid reference orbit ";
constexpr std::string_view kMagic = "cardioid reference orbit 2\n";
constexpr std::size_t kChecksumBytes = 8;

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
// writes it and Load wants it byte for byte.
std::string HeaderText(const std::string& region, uint64_t iterations, long bits,
                       const std::string& type, uint64_t length, uint64_t fallback) {
  return std::string(kMagic) + "region " + region + "\niterations " + std::to_string(iterations) +
         "\nbits " + std::to_string(bits) + "\ntype " + type + "\nlength " +
         std::to_string(length) + "\nfallback " + std::to_string(fallback) + "\n\n";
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
// header of this region can reach, so that any other file is refused after
// a few bytes.
std::string HeaderOf(OrbitInput& in, const ExactRegion& region) {
  const std::size_t most = kMagic.size() + region.Text().size() + 256;
  std::string text;
  while (text.size() < kMagic.size() || !text.ends_with("\n\n")) {
    if (text.size() == most || in.Left() == 0) throw InputError("it is not a reference orbit");
    text.push_back(in.Character());
    if (text.size() <= kMagic.size() && !kMagic.starts_with(text)) {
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
  void Add(mpfr_srcptr x, mpfr_srcptr y) {
    if (blocks_.empty() || blocks_.back().size() == kBlock) blocks_.emplace_back().reserve(kBlock);
    blocks_.back().push_back({Delta<T>::FromMpfr(x), Delta<T>::FromMpfr(y)});
  }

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
  const long resolve = CentreExponent(view) - StepExponent(view);
  const long amplified = 24 + 8 * std::lround(std::ceil(std::log2(view.iterations)));
  const long rule = RoundedBits(resolve + amplified);
  const long digits = std::max(DigitBits(view.region.cx), DigitBits(view.region.cy));
  return static_cast<mpfr_prec_t>(digits <= rule ? rule : RoundedBits(digits + amplified));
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

template <class T>
DeepPicture::Engine<T> DeepPicture::MakeEngine(const DeepView& view, mpfr_prec_t bits,
                                               std::vector<Complex<T>> orbit,
                                               const StopFlag* stop) {
  const T step = Delta<T>::FromMpfr(PixelSpacing(view, bits).get());
  const double half_w = view.width / 2.0;
  const double half_h = view.height / 2.0;
  const T max_dc = step * T(std::sqrt(half_w * half_w + half_h * half_h));
  return Engine<T>{Perturbation<T>(std::move(orbit), max_dc, stop), step};
}

DeepPicture::ScaledEngine DeepPicture::MakeScaledEngine(const DeepView& view, mpfr_prec_t bits,
                                                        std::vector<Complex<FloatExp>> orbit,
                                                        const StopFlag* stop) {
  const FloatExp step = Delta<FloatExp>::FromMpfr(PixelSpacing(view, bits).get());
  const double half_w = view.width / 2.0;
  const double half_h = view.height / 2.0;
  const FloatExp max_dc = step * FloatExp(std::sqrt(half_w * half_w + half_h * half_h));
  return {ScaledPerturbation(std::move(orbit), max_dc, stop), step};
}

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, Made engines)
    : view_(view),
      bits_(bits),
      engine_(std::move(engines.engine)),
      fallback_(std::move(engines.fallback)) {
  const auto* e = std::get_if<Engine<double>>(&engine_);
  if (e != nullptr && BestLaneWidth() > 1) lanes_.emplace(e->perturbation);
  // Rounded once from the decimal text, whether the orbit was computed or
  // read back, so that both give the same smooth counts.
  MpReal x(53);
  SetDecimal(x.get(), view.region.cx);
  cx_ = mpfr_get_d(x.get(), MPFR_RNDN);
  SetDecimal(x.get(), view.region.cy);
  cy_ = mpfr_get_d(x.get(), MPFR_RNDN);
}

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                         const std::function<void(uint64_t)>& progress, const StopFlag* stop)
    : DeepPicture(view, bits, Computed(view, bits, kind, progress, stop)) {}

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, RoundedOrbit orbit,
                         const StopFlag* stop)
    : DeepPicture(
          view, bits,
          Made{std::visit(
                   [&]<class T>(std::vector<Complex<T>>& rounded) -> Engines {
                     if constexpr (std::is_same_v<T, FloatExp>) {
                       if (orbit.scaled)
                         return MakeScaledEngine(view, bits, std::move(rounded), stop);
                     }
                     return MakeEngine(view, bits, std::move(rounded), stop);
                   },
                   orbit.orbit),
               orbit.extended.empty()
                   ? std::nullopt
                   : std::optional(MakeEngine(view, bits, std::move(orbit.extended), stop))}) {}

DeepPicture::Made DeepPicture::Computed(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                                        const std::function<void(uint64_t)>& progress,
                                        const StopFlag* stop) {
  MpReal cx(bits), cy(bits);
  SetDecimal(cx.get(), view.region.cx);
  SetDecimal(cy.get(), view.region.cy);
  const bool fallback = KeepsExtended(view, kind);
  GrowingOrbit<double> doubles;
  GrowingOrbit<long double> extended;
  GrowingOrbit<FloatExp> wide;
  ComputeOrbit(
      cx.get(), cy.get(), bits, view.iterations,
      [&](mpfr_srcptr x, mpfr_srcptr y) {
        if (kind == DeltaKind::Double) doubles.Add(x, y);
        if (kind == DeltaKind::Extended || fallback) extended.Add(x, y);
        if (kind == DeltaKind::Wide || kind == DeltaKind::Scaled) wide.Add(x, y);
      },
      progress, stop);
  switch (kind) {
    case DeltaKind::Double:
      if (!fallback) return {MakeEngine(view, bits, doubles.Joined(stop), stop), std::nullopt};
      return {MakeEngine(view, bits, doubles.Joined(stop), stop),
              MakeEngine(view, bits, extended.Joined(stop), stop)};
    case DeltaKind::Scaled:
      if (!fallback) return {MakeScaledEngine(view, bits, wide.Joined(stop), stop), std::nullopt};
      return {MakeScaledEngine(view, bits, wide.Joined(stop), stop),
              MakeEngine(view, bits, extended.Joined(stop), stop)};
    case DeltaKind::Extended:
      return {MakeEngine(view, bits, extended.Joined(stop), stop), std::nullopt};
    case DeltaKind::Wide:
      break;
  }
  return {MakeEngine(view, bits, wide.Joined(stop), stop), std::nullopt};
}

DeltaKind DeepPicture::Kind() const {
  return std::visit([](const auto& e) { return KindOf(e); }, engine_);
}

std::size_t DeepPicture::Bytes() const {
  return std::visit([](const auto& e) { return e.perturbation.Bytes(); }, engine_) +
         (fallback_ ? fallback_->perturbation.Bytes() : 0) + (lanes_ ? lanes_->Bytes() : 0);
}

template <class T>
PixelCount DeepPicture::CountOf(const Engine<T>& e, const DeepView& view, double x, double y,
                                double cx, double cy, const StopFlag* stop) {
  const Complex<T> dc{T(x) * e.step, T(y) * e.step};
  return e.perturbation.Count(dc, view.iterations, cx + Delta<T>::ToDouble(dc.re),
                              cy + Delta<T>::ToDouble(dc.im), stop);
}

PixelCount DeepPicture::CountOf(const ScaledEngine& e, const DeepView& view, double x, double y,
                                double cx, double cy, const StopFlag* stop) {
  const Complex<FloatExp> dc{FloatExp(x) * e.step, FloatExp(y) * e.step};
  return e.perturbation.Count(dc, view.iterations, cx + dc.re.ToDouble(), cy + dc.im.ToDouble(),
                              stop);
}

std::optional<PixelCount> DeepPicture::PerturbedCount(int i, int j, const StopFlag* stop) const {
  const double x = i - view_.width / 2.0;
  const double y = view_.height / 2.0 - j;
  PixelCount count =
      std::visit([&](const auto& e) { return CountOf(e, view_, x, y, cx_, cy_, stop); }, engine_);
  if (count.count == 0 && fallback_) count = CountOf(*fallback_, view_, x, y, cx_, cy_, stop);
  if (count.count == 0) return std::nullopt;
  return count;
}

PixelCount DeepPicture::Count(int i, int j, const StopFlag* stop) const {
  return Completed(i, j, PerturbedCount(i, j, stop).value_or(PixelCount{}), stop);
}

PixelCount DeepPicture::Completed(int i, int j, PixelCount count, const StopFlag* stop) const {
  if (count.count == 0) count = PlainPixel(i, j, stop);
  if (std::isnan(count.fraction)) count.fraction = PreciseFraction(i, j, count.count, stop);
  return count;
}

PixelCount DeepPicture::PlainPixel(int i, int j, const StopFlag* stop) const {
  const mpfr_prec_t bits = CheckBits(bits_);
  MpReal cx(bits), cy(bits);
  PixelPoint(view_, i, j, cx.get(), cy.get());
  uint32_t kept = 0;
  double last_x = 0, last_y = 0;
  ComputeOrbit(
      cx.get(), cy.get(), bits, view_.iterations,
      [&](mpfr_srcptr x, mpfr_srcptr y) {
        ++kept;
        last_x = mpfr_get_d(x, MPFR_RNDN);
        last_y = mpfr_get_d(y, MPFR_RNDN);
      },
      [](uint64_t) {}, stop);
  if (kept >= view_.iterations) return {view_.iterations, 0};
  return {kept, static_cast<float>(SmoothFraction(last_x, last_y, mpfr_get_d(cx.get(), MPFR_RNDN),
                                                  mpfr_get_d(cy.get(), MPFR_RNDN)))};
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

void PixelPoint(const DeepView& view, int i, int j, mpfr_ptr cx, mpfr_ptr cy) {
  const mpfr_prec_t bits = mpfr_get_prec(cx);
  MpReal half_step(bits), offset(bits);
  SetDecimal(half_step.get(), view.region.height);
  mpfr_div_si(half_step.get(), half_step.get(), 2L * view.height, MPFR_RNDN);
  SetDecimal(cx, view.region.cx);
  SetDecimal(cy, view.region.cy);
  mpfr_mul_si(offset.get(), half_step.get(), 2L * i - view.width, MPFR_RNDN);
  mpfr_add(cx, cx, offset.get(), MPFR_RNDN);
  mpfr_mul_si(offset.get(), half_step.get(), static_cast<long>(view.height) - 2L * j, MPFR_RNDN);
  mpfr_add(cy, cy, offset.get(), MPFR_RNDN);
}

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
  for (int i = 0; i < view_.width; ++i) dc[i] = {(i - view_.width / 2.0) * e.step, y * e.step};
  lanes_->Count(e.perturbation, dc, view_.iterations, cx_, cy_, BestLaneWidth(),
                std::span<PixelCount>(out, view_.width), stop);
  for (int i = 0; i < view_.width; ++i) {
    if (out[i].count != 0 && !std::isnan(out[i].fraction)) continue;
    CheckStop(stop);
    if (out[i].count == 0 && fallback_) {
      out[i] = CountOf(*fallback_, view_, i - view_.width / 2.0, y, cx_, cy_, stop);
    }
    out[i] = Completed(i, j, out[i], stop);
  }
}

std::vector<uint8_t> DeepPicture::Save() const {
  const std::string header =
      HeaderText(view_.region.Text(), view_.iterations, bits_, KindName(Kind()),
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

DeepPicture DeepPicture::Load(const DeepView& view, std::span<const OrbitPrecision> made_at,
                              const OrbitReader& file) {
  OrbitInput in(file);
  const std::string text = HeaderOf(in, view.region);
  std::istringstream header(text.substr(kMagic.size()));
  std::string region, type;
  uint64_t iterations = 0, length = 0, fallback = 0;
  long bits = 0;
  // Each header line is a name and its value, in this order.
  const auto field = [&header](const char* name, auto& value) {
    std::string key;
    header >> key >> value;
    if (key != name || !header) throw InputError("it is not a reference orbit");
  };
  field("region", region);
  field("iterations", iterations);
  field("bits", bits);
  field("type", type);
  field("length", length);
  field("fallback", fallback);
  if (HeaderText(region, iterations, bits, type, length, fallback) != text) {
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
  if (length < 2 || length > view.iterations ||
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
    if (fallback != 0) fallback_engine = MakeEngine(view, bits, std::move(extended));
    return DeepPicture(view, bits,
                       Made{MakeEngine(view, bits, std::move(orbit)), std::move(fallback_engine)});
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
    if (fallback != 0) fallback_engine = MakeEngine(view, bits, std::move(extended));
    return DeepPicture(
        view, bits,
        Made{MakeScaledEngine(view, bits, std::move(orbit)), std::move(fallback_engine)});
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
