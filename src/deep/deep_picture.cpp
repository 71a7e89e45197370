#include "deep/deep_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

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

constexpr std::string_view kMagic = "cardioid reference orbit 1\n";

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

template <class T>
std::vector<Complex<T>> OrbitFromBytes(std::span<const uint8_t> data, uint64_t length) {
  if (data.size() != length * 2 * kValueBytes<T>) {
    throw InputError("its orbit is not as long as its header says");
  }
  std::vector<Complex<T>> orbit(length);
  for (uint64_t n = 0; n < length; ++n) {
    const uint8_t* at = data.data() + n * 2 * kValueBytes<T>;
    orbit[n] = {GetValue<T>(at), GetValue<T>(at + kValueBytes<T>)};
    if constexpr (std::is_same_v<T, FloatExp>) {
      // No orbit reaches such exponents, and arithmetic on them would overflow.
      constexpr int64_t kMostExponent = int64_t{1} << 30;
      for (const FloatExp& x : {orbit[n].re, orbit[n].im}) {
        if (x.e > kMostExponent || x.e < -kMostExponent) {
          throw InputError("its orbit holds a value out of range");
        }
      }
    }
  }
  return orbit;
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

mpfr_prec_t StartingBits(const DeepView& view) {
  const long resolve = CentreExponent(view) - StepExponent(view);
  const long amplified = 24 + 8 * std::lround(std::ceil(std::log2(view.iterations)));
  const long bits = std::max(resolve + amplified, 64L);
  return static_cast<mpfr_prec_t>((bits + 31) / 32 * 32);
}

DeltaKind StartingKind(const DeepView& view) {
  const long low = StepExponent(view);
  const long high = CentreExponent(view);
  if (low > -900 && high < 900) return DeltaKind::Double;
  if (low > -16000 && high < 16000) return DeltaKind::Extended;
  return DeltaKind::Wide;
}

DeltaKind Wider(DeltaKind kind) {
  return kind == DeltaKind::Double ? DeltaKind::Extended : DeltaKind::Wide;
}

std::string KindName(DeltaKind kind) {
  switch (kind) {
    case DeltaKind::Double:
      return "double";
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

DeepPicture::DeepPicture(const DeepView& view, mpfr_prec_t bits, Made engines)
    : view_(view),
      bits_(bits),
      engine_(std::move(engines.engine)),
      fallback_(std::move(engines.fallback)) {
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
                   [&](auto& rounded) -> Engines {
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
  const bool fallback = kind == DeltaKind::Double && view.iterations <= kFallbackIterations;
  GrowingOrbit<double> doubles;
  GrowingOrbit<long double> extended;
  GrowingOrbit<FloatExp> wide;
  ComputeOrbit(
      cx.get(), cy.get(), bits, view.iterations,
      [&](mpfr_srcptr x, mpfr_srcptr y) {
        if (kind == DeltaKind::Double) doubles.Add(x, y);
        if (kind == DeltaKind::Extended || fallback) extended.Add(x, y);
        if (kind == DeltaKind::Wide) wide.Add(x, y);
      },
      progress, stop);
  switch (kind) {
    case DeltaKind::Double:
      if (!fallback) return {MakeEngine(view, bits, doubles.Joined(stop), stop), std::nullopt};
      return {MakeEngine(view, bits, doubles.Joined(stop), stop),
              MakeEngine(view, bits, extended.Joined(stop), stop)};
    case DeltaKind::Extended:
      return {MakeEngine(view, bits, extended.Joined(stop), stop), std::nullopt};
    case DeltaKind::Wide:
      break;
  }
  return {MakeEngine(view, bits, wide.Joined(stop), stop), std::nullopt};
}

DeltaKind DeepPicture::Kind() const {
  return std::visit([]<class T>(const Engine<T>&) { return Delta<T>::kKind; }, engine_);
}

std::size_t DeepPicture::Bytes() const {
  return std::visit([](const auto& e) { return e.perturbation.Bytes(); }, engine_) +
         (fallback_ ? fallback_->perturbation.Bytes() : 0);
}

template <class T>
PixelCount DeepPicture::CountOf(const Engine<T>& e, const DeepView& view, double x, double y,
                                double cx, double cy, const StopFlag* stop) {
  const Complex<T> dc{T(x) * e.step, T(y) * e.step};
  return e.perturbation.Count(dc, view.iterations, cx + Delta<T>::ToDouble(dc.re),
                              cy + Delta<T>::ToDouble(dc.im), stop);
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
  PixelCount count = PerturbedCount(i, j, stop).value_or(PixelCount{});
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
  for (int i = 0; i < view_.width; ++i) {
    CheckStop(stop);
    out[i] = Count(i, j, stop);
  }
}

std::vector<uint8_t> DeepPicture::Save() const {
  std::ostringstream header;
  header << kMagic << "region " << view_.region.Text() << "\niterations " << view_.iterations
         << "\nbits " << bits_ << "\ntype " << KindName(Kind()) << "\nlength "
         << std::visit([](const auto& e) { return e.perturbation.Orbit().size(); }, engine_)
         << "\nfallback " << (fallback_ ? fallback_->perturbation.Orbit().size() : 0) << "\n\n";
  const std::string text = header.str();
  std::vector<uint8_t> out(text.begin(), text.end());
  const auto put = [&out](const auto& e) {
    for (const auto& z : e.perturbation.Orbit()) {
      PutValue(out, z.re);
      PutValue(out, z.im);
    }
  };
  std::visit(put, engine_);
  if (fallback_) put(*fallback_);
  return out;
}

DeepPicture DeepPicture::Load(const DeepView& view, std::span<const uint8_t> bytes) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t end = all.find("\n\n");
  if (!all.starts_with(kMagic) || end == std::string_view::npos) {
    throw InputError("it is not a reference orbit");
  }
  std::istringstream header(std::string(all.substr(kMagic.size(), end - kMagic.size())));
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
  if (region != view.region.Text()) {
    throw InputError("it is the orbit of another region (" + region.substr(0, 60) + ")");
  }
  if (iterations != view.iterations) {
    throw InputError("it is made for " + std::to_string(iterations) + " iterations, not " +
                     std::to_string(view.iterations));
  }
  const mpfr_prec_t needed = StartingBits(view);
  if (bits < needed || bits > (1L << 30)) {
    throw InputError("its precision does not match: " + std::to_string(bits) +
                     " bits, this render needs " + std::to_string(needed));
  }
  if (length < 2 || length > view.iterations || (fallback != 0 && fallback != length)) {
    throw InputError("its orbit has a wrong length");
  }
  const std::span<const uint8_t> data = bytes.subspan(end + 2);
  const auto engines = [&]<class T>(T) {
    const std::size_t main = length * 2 * kValueBytes<T>;
    if (data.size() < main || (fallback != 0 && type != "double")) {
      throw InputError("its orbit is not as long as its header says");
    }
    std::optional<Engine<long double>> extended;
    if (fallback != 0) {
      extended = MakeEngine(view, bits, OrbitFromBytes<long double>(data.subspan(main), length));
    } else if (data.size() != main) {
      throw InputError("its orbit is not as long as its header says");
    }
    return DeepPicture(view, bits,
                       Made{MakeEngine(view, bits, OrbitFromBytes<T>(data.first(main), length)),
                            std::move(extended)});
  };
  if (type == "double") return engines(double{});
  if (type == "extended") return engines(0.0L);
  if (type == "wide") return engines(FloatExp{});
  throw InputError("its number type '" + type.substr(0, 20) + "' is not one of this program's");
}

}  // namespace cardioid::deep
