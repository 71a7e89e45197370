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

// A reference at the nucleus of a minibrot in the view, in place of its
// centre: its point as text that reads back exactly at the picture's
// precision, and its period, for which its orbit is kept (Z_0 ... Z_period,
// the last close to 0, where every pixel rebases).
struct Nucleus {
  std::string cx;
  std::string cy;
  uint64_t period = 0;
  bool operator==(const Nucleus&) const = default;
};

// The reference of an earlier view that a picture counts about in place of
// its own: its point, printed to read back exactly at `bits`, the precision
// its orbit is computed at, and the period of a nucleus's orbit, kept for
// one period; 0 for an orbit computed to the limit.
struct KeptReference {
  std::string cx;
  std::string cy;
  mpfr_prec_t bits = 0;
  uint64_t period = 0;
  bool operator==(const KeptReference&) const = default;
};

// The shortest period whose nucleus a picture takes for its reference: a
// shorter one leaves its BLA table next to no skips, where the centre's own
// orbit may settle and skip long runs.
inline constexpr uint64_t kShortestPeriod = 64;

// The reference orbit of a view at some precision, rounded to one hardware
// type with its BLA table: every pixel's count from it. The orbit is that
// of the view's centre, or of a nucleus in the view, each pixel's
// difference then taken from it.
class DeepPicture {
 public:
  // Computes the orbit (`progress` hears its iterations) and its BLA table.
  // The centre's orbit is watched as it is computed, by the ball test over
  // the disc the minibrot finder searches: at the first period it shows
  // from kShortestPeriod to half the limit, the finder looks for the
  // nucleus that period leads to, and where that lies within the view's
  // half diagonal of the centre, its orbit is the reference, the centre's
  // set aside. A centre whose orbit escapes or shows no period costs no
  // search. Gives up (Stopped) once `stop` is set.
  DeepPicture(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
              const std::function<void(uint64_t)>& progress, const StopFlag* stop = nullptr);
  // The same with the reference given: at `nucleus`, or at the centre where
  // there is none.
  DeepPicture(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
              const std::optional<Nucleus>& nucleus, const std::function<void(uint64_t)>& progress,
              const StopFlag* stop = nullptr);
  // The picture from the view's reference orbit computed at `bits` as far
  // as its iterations need; gives up (Stopped) once `stop` is set.
  DeepPicture(const DeepView& view, mpfr_prec_t bits, RoundedOrbit orbit,
              const StopFlag* stop = nullptr);
  // An orbit that Save wrote for the same region and iterations at one of
  // `made_at`, read in pieces: its header first, checked against the view
  // and the file's size before room for the orbit is taken, then its
  // entries and the checksum of all before them. InputError when it is not
  // one, damaged, or of another region, iterations, precision, type or
  // length, or of a nucleus whose point is not one a picture records or
  // lies outside the view's half diagonal of its centre.
  static DeepPicture Load(const DeepView& view, std::span<const OrbitPrecision> made_at,
                          const OrbitReader& file);
  // The header's text lines, the orbit's entries, then a 64-bit checksum of
  // all of them. Not of a picture about a kept reference, whose orbit is
  // another view's.
  std::vector<uint8_t> Save() const;
  // The picture of `view` from the orbit of `deeper`, a picture centred on
  // the same point, where that orbit serves it: the view's own starting
  // precision and type (what it would be made at) no finer than `deeper`'s,
  // the same type, at least its iterations, and the extended copy where the
  // view keeps one. The orbit's first entries are the view's own orbit,
  // computed at more precision; the picture counts at the view's own
  // precision. None where it does not serve.
  static std::optional<DeepPicture> Sharing(const DeepView& view, const DeepPicture& deeper);
  // The picture of `view` about the reference orbit of `earlier`, its point
  // kept and each pixel's difference offset from it, where that is exact and
  // sound: the view's own starting type is `earlier`'s, its starting
  // precision no finer than the orbit's, the orbit holds the view's limit
  // (a nucleus's period up to the limit serves it, an orbit that escaped is
  // whole), the
  // extended copy is there where the view keeps one, and the reference lies
  // within the view's half diagonal plus `earlier`'s of the view's centre,
  // so that differences stay within twice a view's. Counts are exact about
  // any reference: a pixel the bound cannot decide goes to the plain loop at
  // the view's own CheckBits. None where it does not serve, and beside the
  // tip, whose reference is its own. `earlier`'s orbit is one computed or
  // loaded at its own precision, not one Sharing gave it. Gives up
  // (Stopped) once `stop` is set.
  static std::optional<DeepPicture> Keeping(const DeepView& view, const DeepPicture& earlier,
                                            const StopFlag* stop = nullptr);
  // The picture of `view` about `reference`, its orbit computed again: the
  // same picture Keeping made of the view, fractions to the last bit.
  // InputError where the reference does not serve the view as Keeping asks,
  // or its point is not one a picture records.
  DeepPicture(const DeepView& view, const KeptReference& reference,
              const std::function<void(uint64_t)>& progress, const StopFlag* stop = nullptr);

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
  // The count of pixel (i, j) as Count gives it, and the distance estimate
  // and direction of an escaped one; those of row j, in lanes where counts
  // alone go in them.
  ShapedCount Shaped(int i, int j, const StopFlag* stop = nullptr) const;
  void ShapedRow(int j, ShapedCount* out, const StopFlag* stop = nullptr) const;
  mpfr_prec_t Bits() const { return bits_; }
  DeltaKind Kind() const;
  const DeepView& View() const { return view_; }
  std::size_t Bytes() const;
  // The nucleus the orbit is of; none where it is the centre's.
  const std::optional<Nucleus>& Reference() const { return nucleus_; }
  // The entries of the orbit: one period and one where it is a nucleus's.
  std::size_t OrbitLength() const;
  // The earlier view's reference the picture counts about; none where the
  // reference is its own.
  const std::optional<KeptReference>& Kept() const { return kept_; }

 private:
  // A pixel's difference from the reference is offset + (x step, y step),
  // x and y its place from the view's centre in pixels; the offset is 0 for
  // the centre's own orbit.
  template <class T>
  struct Engine {
    Perturbation<T> perturbation;
    T step;
    Complex<T> offset;
    // Whether the reference is the tip, c = -2, whose orbit is exact in
    // every type (the offset then the centre's difference from -2).
    bool tip = false;
  };
  // Scaled doubles' engine: the same but for the tip, which x87 counts.
  struct ScaledEngine {
    ScaledPerturbation perturbation;
    FloatExp step;
    Complex<FloatExp> offset;
  };
  using Engines = std::variant<Engine<double>, Engine<long double>, Engine<FloatExp>, ScaledEngine>;

  // A picture's engines: the one of its type, and in double or scaled
  // doubles the extended one for its unsure pixels where it fits.
  struct Made {
    Engines engine;
    std::optional<Engine<long double>> fallback;
  };

  // A reference chosen and computed: its nucleus, none for the centre.
  struct Chosen {
    std::optional<Nucleus> nucleus;
    Made made;
  };

  DeepPicture(const DeepView& view, mpfr_prec_t bits, std::optional<Nucleus> nucleus, Made engines);
  // `reference` where it may count the view about it, else InputError.
  static const KeptReference& Served(const DeepView& view, const KeptReference& reference);
  DeepPicture(const DeepView& view, mpfr_prec_t bits, Chosen chosen);
  static Chosen Choose(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                       const std::function<void(uint64_t)>& progress, const StopFlag* stop);
  // The orbit of the nucleus, or of the centre; `watch` hears each Z where
  // it is given, and may throw to end the orbit early.
  static Made Computed(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                       const std::optional<Nucleus>& nucleus,
                       const std::function<void(uint64_t)>& progress, const StopFlag* stop,
                       const std::function<void(mpfr_srcptr, mpfr_srcptr)>& watch = {});
  // The plain loop's count, with the distance and direction where `shaped`.
  ShapedCount PlainPixel(int i, int j, bool shaped, const StopFlag* stop) const;
  std::optional<ShapedCount> Perturbed(int i, int j, bool shaped, const StopFlag* stop) const;
  // Whether pixel (i, j) is the centre counted by the plain loop.
  bool CountedPlain(int i, int j) const;
  // Whether the reference is the tip's exact orbit.
  bool AtTip() const;
  // Whether pixel (i, j)'s c is real and in [-2, 1/4] but -2, where its
  // count is the limit.
  bool OnRealSegment(int i, int j) const;
  // A count as perturbation left it, made whole: where it was unsure, the
  // limit on the real segment of the set, else by the plain loop; where
  // doubles cannot follow its passes after the escape, its fraction
  // followed past the tip, or by the plain loop in more precision.
  ShapedCount Completed(int i, int j, ShapedCount count, bool shaped, const StopFlag* stop) const;
  void LaneRow(const Engine<double>& e, int j, PixelCount* out, const StopFlag* stop) const;
  void ShapedLaneRow(const Engine<double>& e, int j, ShapedCount* out, const StopFlag* stop) const;
  // The engine's count of pixel (x, y) made good by the extended engine
  // where there is one: its count where the engine's was unsure, and where
  // `shaped`, its distance where the engine left it NaN.
  ShapedCount WithFallback(ShapedCount count, double x, double y, bool shaped,
                           const StopFlag* stop) const;
  // The fraction of a pixel whose passes after the escape doubles cannot
  // follow, from the plain loop in more precision.
  float PreciseFraction(int i, int j, uint32_t count, const StopFlag* stop) const;
  // The distance estimate and direction of such a pixel, from the plain
  // loop at the same precision.
  void PreciseShape(int i, int j, ShapedCount& count, const StopFlag* stop) const;
  // The same fraction followed in differences from the tip's orbit, which
  // goes on past the escape; NaN where the picture's reference is not the
  // tip or its differences cannot follow.
  double FractionPastTip(int i, int j, uint32_t count, const StopFlag* stop) const;
  static Made TipEngines(const DeepView& view, mpfr_prec_t bits, DeltaKind kind,
                         const StopFlag* stop);
  template <class T>
  static Engine<T> MakeEngine(const DeepView& view, mpfr_prec_t bits,
                              const std::optional<Nucleus>& nucleus, std::vector<Complex<T>> orbit,
                              const StopFlag* stop = nullptr);
  // Pixel (i, j)'s difference from the engine's reference, as counting it takes it.
  template <class T>
  static Complex<T> DcOf(const Engine<T>& e, double x, double y);
  template <class T>
  static ShapedCount CountOf(const Engine<T>& e, const DeepView& view, double x, double y,
                             double cx, double cy, bool shaped, const StopFlag* stop);
  static ScaledEngine MakeScaledEngine(const DeepView& view, mpfr_prec_t bits,
                                       const std::optional<Nucleus>& nucleus,
                                       std::vector<Complex<FloatExp>> orbit,
                                       const StopFlag* stop = nullptr);
  // Where `shaped`, with the distance from the derivative the scaled doubles
  // carry beside z.
  static ShapedCount CountOf(const ScaledEngine& e, const DeepView& view, double x, double y,
                             double cx, double cy, bool shaped, const StopFlag* stop);
  template <class T>
  static DeltaKind KindOf(const Engine<T>&) {
    return Delta<T>::kKind;
  }
  static DeltaKind KindOf(const ScaledEngine&) { return DeltaKind::Scaled; }

  DeepView view_;
  mpfr_prec_t bits_;
  std::optional<Nucleus> nucleus_;
  // Where the orbit is another view's: its point is nucleus_ (of period 0
  // for an orbit to the limit), and Bits() the view's own precision, at
  // which its plain loop counts as the view's own picture's does.
  std::optional<KeptReference> kept_;
  // Where the orbit is a nucleus's and the centre has digits below the
  // view's precision, the pixel at the centre itself (W and H even), whose
  // count may rest on them, is counted by the plain loop: the centre's own
  // orbit held every digit, a difference from the nucleus does not.
  bool plain_centre_;
  double cx_;  // the reference's point as doubles, for the passes after the escape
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
