// What a SOLVED reply shows: one rule for every shown value, in one place.
//
// The rule. Every number a capability shows is the exact value of its
// formula on the decimals the inputs print as (0.1 is 1/10), rounded once to
// the nearest double and then to the 12 significant digits every output is
// rounded to; so 0.0 is shown only for an exact value that rounds to no
// nonzero double, and a float's residue where the exact value is 0 is never
// shown. An output that the procedure passes through snap_to_zero is shown
// as it snaps: 0 where its exact value lies within the snap's bound,
// 1e-13 max(1, scale) with the capability's own scale, never a refusal, and
// otherwise by the rule. A value the rule cannot vouch for (an exact value
// beyond the floats, or one that no precision settles) is not shown: the
// check refuses the answer. The check allows a shown value one unit of its
// 12th digit from the exact value (the unit of the smaller of the two).
//
// How a capability takes part. It writes each output's formula once, as a
// function template over its number type, against a ShownValues context
// (inputs in, outputs out), and lists the two instances in its
// ShownFormulas:
//   - FloatBall, the float certificate: doubles with a rigorous bound on
//     their distance from the exact value (float_ball.hpp), cheap;
//   - ExactNumber, the exact instance: rationals while the formula stays
//     rational, MPFR intervals at rising precision once a root or an angle
//     enters (exact_number.hpp).
// Decisions (a count, a side, a case) inside a formula are taken by sign(),
// exactly: a sign the float certificate cannot decide leaves the whole
// evaluation to the exact instance, as an exact predicate behind its float
// filter does, unless the formula gives the same quantity on the exact
// numbers of the few inputs it reads (a formula over many points). A vertex
// list the formula chose among the input's points is an output too
// (points()), compared as written. A decision the procedure took and
// reported may be read back with taken(); the facility then vouches for the
// values given that decision, and the check's own verdict must vouch for
// the decision. An output read with reported() only chooses among
// alternatives the formula finds exactly equal (tied smallest rectangles),
// which the judgement then holds the shown values to. An output that the
// formula decides has no value (the second point of a line that touches a
// circle) is given by absent(): the answer must show None there.
//
// The one criterion. A value is settled where its enclosure (the ball, or the
// exact instance's interval at its precision) determines the rule's shown
// digits: every double nearest to a value of the enclosure has the same 12
// digits. Rounding to the nearest double and rounding that to 12 digits are
// both monotone, so the doubles nearest to the enclosure's two ends decide it
// for the whole of it. The procedure's own float (the counted path's value)
// stands where its 12 digits are those settled digits; elsewhere the settled
// digits replace it. A value the ball leaves open is settled by the exact
// instance at 128 bits, then at more, up to 16384; each interval holds the
// exact value, so what it settles is the rule's value at any precision. With
// the float certificate switched off (ShownSwitches::exact_values) every
// value is settled by the exact instance, and the replies are the same: the
// criterion accepts a ball only where every exact value inside it shows the
// same digits.
//
// The check. The facility decides which digits a SOLVED reply shows; the
// capability's own check decides whether the reply is SOLVED: where its float
// test fails, the same relation (ShownCheck, the check's tests written over
// the number type) decides on the inputs' decimals and the formulas' exact
// outputs, and the formulas never vouch for themselves. In detail
// (combined_residual): a check stopped on the work limit stands; a shown
// value the rule does not allow fails with its distance in units of the 12th
// digit; a check that passes in floats keeps its residual; one that fails
// passes with residual 0.0 only where its relation holds, and otherwise
// stands; a capability without a relation keeps its float check's verdict.
//
// Native: nothing here takes a work step, so a request's work is the counted
// procedure's and its check's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "engine/core/answer.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/exact_number.hpp"
#include "geometry/frame/float_ball.hpp"

namespace merido {

// For tools and tests, per thread. `exact_values` settles and judges every
// value by the exact instance alone (solve-json --exact-values);
// `planted_radius_factor` multiplies every ball's radius before the
// criterion reads it (a test plants 0.1, a bound ten times too loose, to see
// the comparison of the two modes catch it); `plant_formula` shifts what the
// formulas give; the counts say what was done.
struct ShownSwitches {
  bool exact_values = false;
  long double planted_radius_factor = 1.0L;
  // Every formula's valued outputs times 1 + 2^-20 (solve-json
  // --plant-formula): a test plants a fault in the formulas to see the
  // check still refuse the values they give.
  bool plant_formula = false;
  // The facility vouching for every failing check whose shown values it
  // settled, the fault the comparison of the planted formulas must catch.
  bool plant_override = false;
  // What decided the last answer's residual, for the comparison of the
  // planted formulas: the check in floats, its relation, the planted
  // override, or nothing that passed.
  enum class Passed : std::uint8_t { None, Check, Relation, Override };
  Passed last_passed = Passed::None;
  std::uint64_t kept = 0;
  std::uint64_t replaced = 0;
  std::uint64_t exact_settled = 0;
};
inline thread_local ShownSwitches shown_switches;

// The working precisions of the exact instance, in the order tried.
inline constexpr std::array<long, 4> kExactPrecisions{128, 1024, 4096, 16384};

// The inputs of one request, as a formula reads them: each parameter of the
// capability with its bound value, or its default where it has none.
class ShownInputs {
 public:
  // The solve's arguments, in parameter order.
  ShownInputs(std::span<const BinderParam> params, std::span<const PyValue> args);
  // The check's dict of inputs.
  ShownInputs(std::span<const BinderParam> params, const PyValue& inputs);

  // The value of a parameter; None for a name that is no parameter or has
  // no value.
  const PyValue& get(std::string_view name) const;

 private:
  std::span<const BinderParam> params_;
  std::vector<PyValue> values_;
};

// How an output is shown.
enum class ShownAs : std::uint8_t {
  // By the rule.
  Value,
  // As snap_to_zero snaps it, then by the rule.
  Snapped,
  // An int the formula decided exactly (a count), or a text (a class);
  // compared, never replaced.
  Decision,
  // No value: the formula decided there is none (the second point of one
  // that touches), shown as None; compared, never replaced.
  Absent,
  // A list of the input's own points (a vertex list) the formula decided
  // exactly; compared coordinate by coordinate, never replaced.
  Points,
};

template <class N>
struct ShownOutput {
  std::string_view key;
  // -1 for the output itself, k for item k of a list output.
  std::int64_t index = -1;
  ShownAs as = ShownAs::Value;
  // Snapped: 1e-13 max(1, scale), as snap_to_zero computes it.
  double zero_below = 0.0;
  N value{};
  std::int64_t decision = 0;
  // A decision that is a text (labelled), and that text.
  bool labelled = false;
  std::string_view label = {};
  // Points: the points as written, in order.
  std::vector<std::array<double, 2>> points = {};
};

// A figure far from the origin. Its float certificate loses to every
// coordinate's distance from its decimal what the figure's own size needs
// (a coordinate near 1e8 is a unit of 1e-8 away, a figure of size 1e-3
// keeps few digits of it), while the same figure moved to the origin keeps
// them. Where an output that does not change when the figure moves is left
// open, and the figure is far (its largest coordinate magnitude beyond
// kFarRatio times its extent, the larger side of its bounding box), the
// facility evaluates the ball again on the coordinates moved by the decimal
// of the bounding box's lower corner, each difference taken exactly on the
// decimals and rounded once, and settles those outputs from it. One
// criterion, one mechanism, for every capability that declares its
// coordinates and its outputs that move with nothing.
struct ShownMove {
  static constexpr double kFarRatio = 16.0;
  // Number inputs that are coordinates, with their axis (0 for x, 1 for y,
  // 2 for z).
  std::span<const std::pair<std::string_view, int>> coordinates = {};
  // Point list inputs, with their dimension (2 or 3).
  std::span<const std::pair<std::string_view, int>> point_lists = {};
  // The outputs that do not change when the figure moves (lengths, areas,
  // angles).
  std::span<const std::string_view> invariant = {};
};

// The context a formula is written against: its inputs as numbers of N, the
// decisions it takes, the outputs it gives.
template <class N>
class ShownValues {
 public:
  // `outputs` is the dict a decision is read back from (the solve's result,
  // or the shown outputs at the check).
  ShownValues(const ShownInputs& inputs, const PyValue& outputs) : inputs_(inputs), outputs_dict_(outputs) {
    outputs_.reserve(kReservedOutputs);
  }
  // The same on the figure moved by `origin` (the exact decimal of each
  // axis's lower end), for the coordinates `move` names.
  ShownValues(const ShownInputs& inputs, const PyValue& outputs, const ShownMove* move,
              const std::array<mpq_class, 3>* origin)
      : inputs_(inputs), outputs_dict_(outputs), move_(move), origin_(origin) {
    outputs_.reserve(kReservedOutputs);
  }

  // ---- the inputs ----

  // A number input on the decimal it prints as; unknown for anything else.
  N number(std::string_view name) const;
  // The cosine and sine of a number input in degrees, on its decimal reduced
  // exactly: modulo 360, then to within 45 degrees of a quarter turn.
  Turn<N> turn_degrees(std::string_view name) const;
  // The numbers of a list input (a vector, a flat coordinate list), in order.
  std::vector<N> numbers(std::string_view name) const;
  // A vector of three numbers; unknown items where it has fewer.
  std::array<N, 3> vector3(std::string_view name) const;
  // The points of a flat coordinate list (x1, y1, x2, y2, ... or x1, y1, z1,
  // ...), or of a list of points.
  std::vector<std::array<N, 2>> points2(std::string_view name) const;
  std::vector<std::array<N, 3>> points3(std::string_view name) const;
  // The floats of the points of a list input as given (unmoved), for a
  // formula's float filter, and point k of that list as points2 gives it:
  // a formula over many points reads only the few its filter keeps.
  std::vector<std::array<double, 2>> floats2(std::string_view name) const;
  // The float of a number input as given (NaN for anything else), for the
  // same filters.
  double float_number(std::string_view name) const;
  std::array<N, 2> point2(std::string_view name, std::size_t k) const;
  // Point k of a list input as the exact instance reads it (unmoved), for a
  // sign the float certificate leaves open (see sign below).
  std::array<ExactNumber, 2> exact_point2(std::string_view name, std::size_t k) const;
  // An exact number (a difference of exact points) as this instance's: the
  // number itself, or its nearest double with half a unit in its last
  // place. The difference of two points close beside their coordinates (an
  // edge of a fine hull) keeps its digits so, where the difference of their
  // balls holds both coordinates' distances from their decimals.
  N from_exact(const ExactNumber& x) const;
  // The largest magnitude among the named inputs' floats and ints (inside
  // lists too): the scale a procedure snaps at, read as it reads it.
  double magnitude(std::initializer_list<std::string_view> names) const;
  // A text input (a choice among names); the empty text for anything else.
  std::string_view text(std::string_view name) const;

  // ---- decisions ----

  // The exact sign of x. A sign this instance cannot decide gives 0 and
  // leaves the evaluation to the next instance (or precision).
  int sign(const N& x);
  // Where the float certificate leaves the sign open, decided by `exact()`:
  // the same quantity on the exact numbers of the few inputs it depends on
  // (exact_point2), as an exact predicate behind its float filter. A
  // formula over many points then settles by the certificate even where its
  // decisions meet exact ties; the exact instance calls sign(x).
  template <class F>
  int sign(const N& x, F&& exact) {
    if constexpr (std::is_same_v<N, FloatBall>) {
      if (const std::optional<int> d = known_sign(x)) return *d;
      if (const std::optional<int> d = exact().sign()) return *d;
    }
    return sign(x);
  }
  // The sign where this instance knows it, nothing elsewhere, without
  // leaving the evaluation to the next instance: for a choice the formula
  // keeps sound either way (taking both neighbours of a possible tie into
  // larger()).
  std::optional<int> known_sign(const N& x) const {
    if constexpr (std::is_same_v<N, FloatBall>) {
      if (x.positive()) return 1;
      if (x.negative()) return -1;
      if (x.exact() && x.mid == 0.0) return 0;
      return std::nullopt;
    } else {
      return x.sign();
    }
  }
  // Leaves the evaluation to the next instance (or precision): for a case
  // the formula cannot take safely with what this instance knows.
  void leave_open() { undecided_ = true; }
  // An output as the procedure reported it, for a decision it took (a vertex
  // list, a chosen case): the judgement then vouches for the values only.
  const PyValue& taken(std::string_view key);
  // An output as the procedure reported it, to choose among alternatives
  // the formula gives exactly and that the answer may show any of (tied
  // smallest rectangles): the values shown are judged against the one it
  // chooses, so the judgement still vouches for them. What settling found
  // is not kept for the judgement, whose rounded outputs may choose another.
  const PyValue& reported(std::string_view key);

  // ---- the outputs ----

  void value(std::string_view key, const N& x) { add(key, -1, ShownAs::Value, 0.0, x); }
  // An output the procedure snaps with snap_to_zero(x, scale).
  void snapped(std::string_view key, const N& x, double scale);
  // Item `index` of a list output.
  void item(std::string_view key, std::size_t index, const N& x) {
    add(key, static_cast<std::int64_t>(index), ShownAs::Value, 0.0, x);
  }
  void snapped_item(std::string_view key, std::size_t index, const N& x, double scale);
  // Two points that the procedure reports in an order of its own (x1, y1)
  // and (x2, y2): each of the formula's two points goes to the slot whose
  // reported values lie nearer to it. The order is the procedure's; the
  // values are the formula's, so the judgement vouches for them as a pair.
  void point_pair(std::array<std::string_view, 4> keys, const std::array<N, 2>& p, const std::array<N, 2>& q);
  void decision(std::string_view key, std::int64_t n);
  // A text output the formula decided exactly (a class, a kind of shape).
  void label(std::string_view key, std::string_view text);
  // An output the formula has no value for: the answer must show None.
  void absent(std::string_view key);
  // A list output of points the formula chose among the input's points as
  // written (floats2 gives them): the answer must show the same points, in
  // the same order.
  void points(std::string_view key, std::vector<std::array<double, 2>> chosen);

  // ---- read by the facility ----

  const std::vector<ShownOutput<N>>& outputs() const { return outputs_; }
  bool undecided() const { return undecided_; }
  bool decisions_taken() const { return taken_; }
  bool outputs_read() const { return taken_ || reported_; }

 private:
  void add(std::string_view key, std::int64_t index, ShownAs as, double zero_below, const N& x);

  // Room for the outputs of most capabilities, made once: each formula is
  // evaluated on every request, twice.
  static constexpr std::size_t kReservedOutputs = 8;

  // The axis of a coordinate input or the dimension of a point list the
  // move names, or -1.
  int moved_axis(std::string_view name) const;
  int moved_dimension(std::string_view name) const;

  const ShownInputs& inputs_;
  const PyValue& outputs_dict_;
  const ShownMove* move_ = nullptr;
  const std::array<mpq_class, 3>* origin_ = nullptr;
  std::vector<ShownOutput<N>> outputs_;
  bool undecided_ = false;
  bool taken_ = false;
  bool reported_ = false;
};

// How a relation of a check came out on one instance.
enum class RelationVerdict : std::uint8_t {
  // Every test holds.
  Holds,
  // A test fails.
  Fails,
  // A test this instance (or precision) cannot decide, and none fails.
  Open,
};

// The context a check's relation is written against: the check's own tests,
// in their order and with their tolerances, over the number type, on the
// inputs' decimals and on the formulas' outputs before any rounding. It reads
// the inputs as a formula does (the readers of ShownValues); `output()` is
// the value the capability's formula gives, `shown()` an output as the answer
// shows it, for one the formulas do not give. A test whose sign this instance
// cannot decide leaves the relation to the next instance (or precision); a
// test decided to fail fails the relation on every instance, since each
// enclosure holds the exact value.
template <class N>
class ShownCheck : public ShownValues<N> {
 public:
  ShownCheck(const ShownInputs& inputs, const PyValue& outputs, const std::vector<ShownOutput<N>>& formulas)
      : ShownValues<N>(inputs, outputs), formulas_(formulas), shown_dict_(outputs) {}

  // The formula's value of an output (item `index` of a list output);
  // unknown where the formulas give none.
  N output(std::string_view key, std::int64_t index = -1) const;
  // The decision (a count) the formula took for an output; none where it
  // took none.
  std::optional<std::int64_t> decided(std::string_view key) const;
  // An output as the answer shows it, on the exact value of its float (its
  // int); unknown for anything else.
  N shown(std::string_view key, std::int64_t index = -1) const;
  // The shown output itself, for a test of a decision or a text.
  const PyValue& shown_value(std::string_view key) const;

  // ---- the tests ----

  // |a - b| <= tolerance max(1, |a|, |b|): rel_diff against its bound.
  void close(const N& a, const N& b, double tolerance = kResidualThreshold);
  // |a - b| <= tolerance.
  void near(const N& a, const N& b, double tolerance);
  // a <= b.
  void at_most(const N& a, const N& b);
  // A test decided without numbers (a decision against another, a text).
  void holds(bool ok) {
    if (!ok) failed_ = true;
  }

  RelationVerdict verdict() const {
    if (failed_) return RelationVerdict::Fails;
    if (this->undecided()) return RelationVerdict::Open;
    return RelationVerdict::Holds;
  }

 private:
  // Takes a test whose pass is a sign of x >= 0.
  void nonnegative(const N& x);

  const std::vector<ShownOutput<N>>& formulas_;
  const PyValue& shown_dict_;
  bool failed_ = false;
};

// A check's relation: its two instances, as a formula's.
struct ShownRelation {
  void (*ball)(ShownCheck<FloatBall>&) = nullptr;
  void (*exact)(ShownCheck<ExactNumber>&) = nullptr;
};

// A capability's shown values: the two instances of its formula template,
// how its figure moves, and the relation of its check over the same number
// types, where its float check can fail on a right answer.
struct ShownFormulas {
  void (*ball)(ShownValues<FloatBall>&) = nullptr;
  void (*exact)(ShownValues<ExactNumber>&) = nullptr;
  const ShownMove* move = nullptr;
  ShownRelation relation = {};
};

// What settling found for one request, kept by the dispatcher between the
// solve and the check: each output the formulas give, with the enclosure
// that settled its value (none where no precision did) or the decision the
// formulas took. The judgement of the same request reads these instead of
// evaluating the formulas again; it still compares every shown value with
// the enclosure. Not kept where a formula read a decision back from the
// result (the check's outputs are the rounded ones, so it may read another).
struct ShownSettlement {
  struct Entry {
    std::string_view key;
    std::int64_t index = -1;
    ShownAs as = ShownAs::Value;
    // Value and Snapped: whether an enclosure settled it, and that
    // enclosure's nearest doubles and its place against the snap's bound.
    bool enclosed = false;
    double low = 0.0, high = 0.0;
    bool within = false, beyond = false;
    // The rule's digits that enclosure settled: a shown value equal to them
    // is accepted without rounding its ends again.
    double digits = 0.0;
    // Decision.
    std::int64_t decision = 0;
    bool labelled = false;
    std::string_view label = {};
    // Points.
    std::vector<std::array<double, 2>> points = {};
  };
  bool kept = false;
  std::vector<Entry> entries;
};

// The solve's result dict with each value the formulas give shown by the
// rule: the procedure's float where it shows the settled digits, the settled
// digits elsewhere. A value no precision settles is left as it is (the
// judgement refuses it). Anything but a dict comes back unchanged. With
// `settlement`, what was found is kept there for judge_shown.
PyValue settle_shown(const ShownFormulas& formulas, const ShownInputs& inputs, PyValue result,
                     ShownSettlement* settlement = nullptr);

// Where the exact value of an output lies against the floats, for a
// procedure's own decisions on what its reply will show, taken before it is
// shown: a measure beyond the largest float is refused with its range, and
// an output its formula gives only in some cases (a cap that exists, a
// radius of a graph that bends) tells the procedure which case holds.
enum class ShownRange : std::uint8_t {
  // The formulas give no such output on these inputs.
  Absent,
  // Its nearest double is finite (0.0 included).
  Float,
  // Its nearest double is an infinity: the value is beyond the floats.
  Beyond,
  // No precision decides it.
  Open,
};

// The range of each of `keys`, in their order, by the criterion the shown
// values are settled by: the float certificate decides Float where the
// doubles nearest to both ends of its ball are finite, and the exact
// instance decides the rest at rising precision (its ends' nearest doubles
// both finite, or both infinite). The outputs of the formulas are read on
// the inputs alone (nothing is taken from a result).
std::vector<ShownRange> shown_ranges(const ShownFormulas& formulas, const ShownInputs& inputs,
                                     std::initializer_list<std::string_view> keys);

// The facility's judgement of the shown outputs.
struct ShownJudgement {
  enum class Kind : std::uint8_t {
    // Every output is one the facility knows, and each shows what the rule
    // allows.
    Vouches,
    // Each value the formulas give shows what the rule allows; a decision
    // was taken from the outputs, or an output is one the formulas do not
    // give.
    VouchesValues,
    // A value shows what the rule does not allow, or no precision settles
    // it.
    Refutes,
  };
  Kind kind = Kind::Vouches;
  // Refutes: the largest distance of a shown value from its exact value in
  // units of its 12th digit (at least 1), or NaN where none is known.
  double error = 0.0;
};
// With a kept `settlement` of the same request, the judgement vouches from
// its enclosures and decisions where each shown value is one they accept and
// each decision the one taken; anything else is judged by the formulas
// again. Either way the verdict is the one the formulas give.
ShownJudgement judge_shown(const ShownFormulas& formulas, const ShownInputs& inputs, const PyValue& outputs,
                           const ShownSettlement* settlement = nullptr);

// A check's verdict on the rounded outputs, as its residual scores it.
enum class VerdictKind : std::uint8_t { Pass, Fail, Stopped };
struct CheckVerdict {
  VerdictKind kind;
  double residual;
};

// The one rule that combines a check's verdict with the judgement and, where
// the float check fails, with its relation on the exact values: the residual
// of the answer. A check stopped on the work limit stands; a shown value the
// rule does not allow fails with its distance; a passing check stands; a
// failing one passes (residual 0.0) only where its relation holds.
double combined_residual(CheckVerdict check, const ShownJudgement& judgement, RelationVerdict relation);

// The check's relation on the inputs and the formulas' outputs: the float
// certificate first, then the exact instance at rising precision. Open where
// no precision decides it, and Fails where the capability has no relation.
RelationVerdict check_relation(const ShownFormulas& formulas, const ShownInputs& inputs, const PyValue& outputs);

// The residual of an answer as the check runner makes it: the judgement of
// the shown `outputs` (reading a kept `settlement`), and the relation where
// the check's float verdict fails and no shown value is refuted.
double shown_residual(const ShownFormulas& formulas, const ShownInputs& inputs, const PyValue& outputs,
                      CheckVerdict check, const ShownSettlement* settlement = nullptr);

// ---- helpers the formulas share, over either number type ----

template <class N>
N square(const N& x) {
  return x * x;
}
template <class N>
N hypot2(const N& x, const N& y) {
  return sqrt(x * x + y * y);
}
template <class N>
std::array<N, 3> minus3(const std::array<N, 3>& p, const std::array<N, 3>& q) {
  return {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
}
template <class N>
N dot3(const std::array<N, 3>& p, const std::array<N, 3>& q) {
  return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}
template <class N>
std::array<N, 3> cross3(const std::array<N, 3>& p, const std::array<N, 3>& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
template <class N>
N norm3(const std::array<N, 3>& p) {
  return sqrt(dot3(p, p));
}
template <class N>
N distance2(const std::array<N, 2>& p, const std::array<N, 2>& q) {
  return hypot2(p[0] - q[0], p[1] - q[1]);
}
// A double near a number, for choices that need no certainty (which of two
// slots a point goes to, which tie is nearest a reported value): a ball's
// middle, an exact number's nearest double at its lower end, 0 where none is
// known.
inline double nearest_double(const FloatBall& b) { return b.mid; }
inline double nearest_double(const ExactNumber& x) {
  const std::optional<std::pair<double, double>> e = x.nearest_ends();
  return e ? e->first : 0.0;
}

// A number nothing is known of, in either instance.
template <class N>
N unknown_of();
template <>
inline FloatBall unknown_of<FloatBall>() {
  return float_ball::unknown(0.0);
}
template <>
inline ExactNumber unknown_of<ExactNumber>() {
  return ExactNumber::unknown();
}

// pi in either instance.
template <class N>
N pi_of();
template <>
inline FloatBall pi_of<FloatBall>() {
  return pi_ball();
}
template <>
inline ExactNumber pi_of<ExactNumber>() {
  return ExactNumber::pi();
}

}  // namespace merido
