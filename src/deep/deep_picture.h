#pragma once

#include <mpfr.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "deep/delta_types.h"
#include "deep/exact_region.h"
#include "deep/float_exp.h"
#include "deep/lanes.h"
#include "deep/perturbation.h"
#include "deep/scaled_perturbation.h"
#include "deep/stop.h"

namespace cardioid::deep {

// What to compute: a width x height picture of the region, pixel (i, j) at
// c = (CX - W s / 2 + i s, CY + HEIGHT / 2 - j s), s = HEIGHT / H, counted
// with `iterations` in place of 255.
struct DeepView {
  ExactRegion region;
  int width = 0;
  int height = 0;
  uint32_t iterations = 255;
};

// The fewest and most iterations a view may have.
inline constexpr uint32_t kMinIterations = 2;
inline constexpr uint32_t kMaxIterations = 1000000000;

// The most iterations at which a picture in double or scaled doubles also
// keeps its orbit in x87 extended for its unsure pixels: 52 bytes an
// iteration, 48 MiB at most.
inline constexpr uint32_t kFallbackIterations = 1000000;

// The precision a view's reference starts at: the bits that tell its pixels
// apart, and more with the iterations, whose rounding a long orbit
// amplifies; where those round away digits of the centre, the bits that hold
// every one of them, with that margin.
mpfr_prec_t StartingBits(const DeepView& view);
// The fastest hardware type whose exponents hold the view's differences.
DeltaKind StartingKind(const DeepView& view);
// The most bytes a picture of the view holds for each iteration of its
// orbit, at the type it starts with: the orbit, its BLA table, and in double
// the extended copy for its unsure pixels.
std::size_t BytesAnIteration(const DeepView& view);
// The next wider type; the widest stays.
DeltaKind Wider(DeltaKind kind);
std::string KindName(DeltaKind kind);

// The precision of the plain loop that checks a reference of `bits`, and
// counts the pixels rounding leaves unsure.
mpfr_prec_t CheckBits(mpfr_prec_t bits);

// A precision and number type a view's reference is made at.
struct OrbitPrecision {
  mpfr_prec_t bits = 0;
  DeltaKind kind = DeltaKind::Double;
  bool operator==(const OrbitPrecision&) const = default;
};

// A saved orbit as it is read: its size in bytes, and `read`, which fills
// its span with the next bytes of it or throws InputError.
struct OrbitReader {
  uint64_t size = 0;
  std::function<void(std::span<uint8_t>)> read;
};

// Sets cx, cy (at their precision) to pixel (i, j) of the view.
void PixelPoint(const DeepView& view, int i, int j, mpfr_ptr cx, mpfr_ptr cy);

// A reference orbit computed elsewhere, Z_0 on, rounded to one hardware
// type; for doubles and scaled doubles also to x87 extended where a picture
// keeps that (kFallbackIterations), else that is empty. Scaled doubles take
// the orbit in FloatExp, and say so in `scaled`.
struct RoundedOrbit {
  std::variant<std::vector<Complex<double>>, std::vector<Complex<long double>>,
               std::vector<Complex<FloatExp>>>
      orbit;
  std::vector<Complex<long double>> extended;
  bool scaled = false;
};

// The reference orbit of a view at some precision, rounded to one hardware
// type with its BLA table: every pixel's count from it.
class DeepPicture {
 public:
  // Computes the orbit (`progress` hears its iterations) and its BLA table;
  // gives up (Stopped) once `stop` is set.
  DeepPicture(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
              const std::function<void(uint64_t)>& progress, const StopFlag* stop = nullptr);
  // The picture from the view's reference orbit computed at `bits` as far
  // as its iterations need; gives up (Stopped) once `stop` is set.
  DeepPicture(const DeepView& view, mpfr_prec_t bits, RoundedOrbit orbit,
              const StopFlag* stop = nullptr);
  // An orbit that Save wrote for the same region and iterations at one of
  // `made_at`, read in pieces: its header first, checked against the view
  // and the file's size before room for the orbit is taken, then its
  // entries and the checksum of all before them. InputError when it is not
  // one, damaged, or of another region, iterations, precision, type or
  // length.
  static DeepPicture Load(const DeepView& view, std::span<const OrbitPrecision> made_at,
                          const OrbitReader& file);
  // The header's text lines, the orbit's entries, then a 64-bit checksum of
  // all of them.
  std::vector<uint8_t> Save() const;

  // The count of pixel (i, j): by perturbation, or where its rounding may
  // have decided its count, by the plain loop at CheckBits(Bits()); either
  // gives up (Stopped) once `stop` is set.
  PixelCount Count(int i, int j, const StopFlag* stop = nullptr) const;
  // The count of pixel (i, j) by perturbation alone: empty where its
  // rounding may have decided it, its fraction NaN where the passes after
  // the escape need more precision.
  std::optional<PixelCount> PerturbedCount(int i, int j, const StopFlag* stop = nullptr) const;
  // The counts of row j, `View().width` of them; gives up (Stopped) once
  // `stop` is set.
  void Row(int j, PixelCount* out, const StopFlag* stop = nullptr) const;
  mpfr_prec_t Bits() const { return bits_; }
  DeltaKind Kind() const;
  const DeepView& View() const { return view_; }
  std::size_t Bytes() const;

 private:
  template <class T>
  struct Engine {
    Perturbation<T> perturbation;
    T step;
  };
  struct ScaledEngine {
    ScaledPerturbation perturbation;
    FloatExp step;
  };
  using Engines = std::variant<Engine<double>, Engine<long double>, Engine<FloatExp>, ScaledEngine>;

  // A picture's engines: the one of its type, and in double or scaled
  // doubles the extended one for its unsure pixels where it fits.
  struct Made {
    Engines engine;
    std::optional<Engine<long double>> fallback;
  };

  DeepPicture(const DeepView& view, mpfr_prec_t bits, Made engines);
  static Made Computed(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                       const std::function<void(uint64_t)>& progress, const StopFlag* stop);
  PixelCount PlainPixel(int i, int j, const StopFlag* stop) const;
  // A count as perturbation left it, made whole: where it was unsure, by the
  // plain loop; where doubles cannot follow its passes after the escape,
  // its fraction by the plain loop in more precision.
  PixelCount Completed(int i, int j, PixelCount count, const StopFlag* stop) const;
  void LaneRow(const Engine<double>& e, int j, PixelCount* out, const StopFlag* stop) const;
  // The fraction of a pixel whose passes after the escape doubles cannot
  // follow, from the plain loop in more precision.
  float PreciseFraction(int i, int j, uint32_t count, const StopFlag* stop) const;
  template <class T>
  static Engine<T> MakeEngine(const DeepView& view, mpfr_prec_t bits, std::vector<Complex<T>> orbit,
                              const StopFlag* stop = nullptr);
  static ScaledEngine MakeScaledEngine(const DeepView& view, mpfr_prec_t bits,
                                       std::vector<Complex<FloatExp>> orbit,
                                       const StopFlag* stop = nullptr);
  template <class T>
  static PixelCount CountOf(const Engine<T>& e, const DeepView& view, double x, double y, double cx,
                            double cy, const StopFlag* stop);
  static PixelCount CountOf(const ScaledEngine& e, const DeepView& view, double x, double y,
                            double cx, double cy, const StopFlag* stop);
  template <class T>
  static DeltaKind KindOf(const Engine<T>&) {
    return Delta<T>::kKind;
  }
  static DeltaKind KindOf(const ScaledEngine&) { return DeltaKind::Scaled; }

  DeepView view_;
  mpfr_prec_t bits_;
  double cx_;  // the centre as doubles, for the passes after the escape
  double cy_;
  Engines engine_;
  // Where the differences are doubles or scaled doubles: the same orbit in
  // x87 extended, for the pixels whose rounding double leaves unsure, while
  // it fits in memory.
  std::optional<Engine<long double>> fallback_;
  // Where the differences are doubles and the processor has lanes: rows are
  // counted in them.
  std::optional<LaneCounter> lanes_;
};

}  // namespace cardioid::deep
