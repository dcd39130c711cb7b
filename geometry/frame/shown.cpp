#include "geometry/frame/shown.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>

#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "engine/runtime/num.hpp"
#include "geometry/frame/frame.hpp"

namespace merido {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const PyValue& none() {
  static const PyValue n = PyValue::none();
  return n;
}

// ---- inputs as numbers ----

// The exact rational of the decimal a finite float prints as, or of an int.
ExactNumber exact_of_input(const PyValue& v) {
  if (v.is_int()) return ExactNumber(mpq_class(mpz_class(static_cast<long>(v.as_int()))));
  if (!v.is_float() || !std::isfinite(v.as_float())) return ExactNumber::unknown();
  const Decimal d = decimal_of(v.as_float());
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(d.scale)));
  mpq_class q{mpz_class(static_cast<long>(d.mantissa))};
  if (d.scale >= 0) {
    q *= power;
  } else {
    q /= power;
  }
  q.canonicalize();
  return ExactNumber(std::move(q));
}

FloatBall ball_of_input(const PyValue& v) {
  if (const std::optional<FloatBall> b = close_decimal_ball(v)) return *b;
  return float_ball::unknown(0.0);
}

// The same for the many coordinates of a list: the plain decimal bound,
// which is cheaper to make.
FloatBall ball_of_coordinate(const PyValue& v) {
  if (const std::optional<FloatBall> b = decimal_ball(v)) return *b;
  return float_ball::unknown(0.0);
}

template <class N>
N input_number(const PyValue& v) {
  if constexpr (std::is_same_v<N, FloatBall>) {
    return ball_of_input(v);
  } else {
    return exact_of_input(v);
  }
}

template <class N>
N coordinate_number(const PyValue& v) {
  if constexpr (std::is_same_v<N, FloatBall>) {
    return ball_of_coordinate(v);
  } else {
    return exact_of_input(v);
  }
}

const std::vector<PyValue>* items_of(const PyValue& v) {
  if (v.is_list()) return &v.list_items();
  if (v.is_tuple()) return &v.tuple_items();
  return nullptr;
}

// The cosine and sine of a float ball input in degrees. A float that prints
// as a decimal m / 10^k of at most 8 places (m below 2^51, as
// close_decimal_ball finds it) is reduced on m exactly, in integers: modulo
// 360 10^k, then to t = r - q 90 10^k within 45 10^k of a quarter turn, and
// t / 10^k is one correctly rounded quotient of exact doubles, within half a
// unit in its last place of the decimal's own t (exact where 10^k divides
// it). Any other input is reduced in doubles, with the distance of the
// float from its decimal in the ball's radius.
Turn<FloatBall> ball_turn(const PyValue& v) {
  const std::optional<FloatBall> b = decimal_ball(v);
  if (!b) return {float_ball::unknown(0.0), float_ball::unknown(0.0)};
  if (!b->exact()) {
    static constexpr std::int64_t kPowers[] = {10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const double x = b->mid;
    for (const std::int64_t p : kPowers) {
      const double pd = static_cast<double>(p);
      const double scaled = x * pd;
      if (!(std::fabs(scaled) < 0x1p51)) break;
      const double m = std::nearbyint(scaled);
      if (m / pd != x) continue;
      const std::int64_t full = 360 * p, quarter = 90 * p;
      std::int64_t r = static_cast<std::int64_t>(m) % full;
      if (r < 0) r += full;
      const std::int64_t q = (r + 45 * p) / quarter;
      const std::int64_t t = r - q * quarter;
      const double td = static_cast<double>(t) / pd;
      const long double rad = t % p == 0 ? 0.0L : float_ball::rounding(td);
      return float_ball::quarter_turned(FloatBall(td, rad), static_cast<int>(q));
    }
  }
  return turn_of_degrees(*b);
}

// ---- the rule ----

// The doubles nearest to an enclosure's two ends, and where it lies against
// a snap's bound z.
struct Ends {
  double low, high;
  bool within, beyond;
};

std::optional<Ends> ends_of(const FloatBall& b, double z) {
  if (!b.finite()) return std::nullopt;
  const long double rad = b.rad * shown_switches.planted_radius_factor;
  const long double mid = b.mid;
  if (rad == 0.0L) return Ends{b.mid, b.mid, std::fabs(b.mid) <= z, std::fabs(b.mid) > z};
  // mid -+ rad in long double lies within 2^-64 of itself of the exact end;
  // rounded to a double and moved one double outwards it encloses the end,
  // so the doubles nearest to the ball's values lie between the two.
  const double low = std::nextafter(static_cast<double>(mid - rad), -kInf);
  const double high = std::nextafter(static_cast<double>(mid + rad), kInf);
  const bool within = float_ball::up(std::fabs(mid) + rad) <= z;
  const bool beyond = (std::fabs(mid) - rad) * (1.0L - 0x1p-60L) > z;
  return Ends{low, high, within, beyond};
}

std::optional<Ends> ends_of(const ExactNumber& x, double z) {
  const std::optional<std::pair<double, double>> n = x.nearest_ends();
  if (!n) return std::nullopt;
  return Ends{n->first, n->second, x.within(z), x.beyond(z)};
}

// The rule's shown value of an enclosure, where it determines it.
std::optional<double> rule_digits(const Ends& e, ShownAs as) {
  if (as == ShownAs::Snapped) {
    if (e.within) return 0.0;
    if (!e.beyond) return std::nullopt;
  }
  if (!std::isfinite(e.low) || !std::isfinite(e.high)) return std::nullopt;
  const double a = rounded_to_12_digits(e.low);
  if (e.low == e.high) return a;
  if (rounded_to_12_digits(e.high) != a) return std::nullopt;
  return a;
}

// How far a shown value s is from a double r nearest to an exact value, in
// units of the 12th digit of the smaller of the two: 0 within one unit.
double units_apart(double s, double r) {
  const double gap = std::fabs(s - r);
  if (gap == 0.0) return 0.0;
  const double smaller = std::fmin(std::fabs(s), std::fabs(r));
  const double unit = smaller == 0.0 ? 0.0 : std::pow(10.0, std::floor(std::log10(smaller)) - 11);
  if (gap <= unit) return 0.0;
  return unit == 0.0 ? 1.0 : std::fmax(1.0, gap / unit);
}

// Whether a shown value s is one the rule allows for an exact value whose
// nearest double is r: its 12 digits, or within one unit of them.
bool accepts(double s, double r) {
  if (s == r) return true;
  if (!std::isfinite(r)) return false;
  return rounded_to_12_digits(r) == s || units_apart(s, r) == 0.0;
}

// Whether every value of the enclosure allows s. For s != 0 the doubles s
// allows form one interval around s (a larger gap fails, and below s the
// unit only shrinks), so its two ends decide it; 0.0 allows only an exact
// value nearest to 0.0, or, snapped, any within the bound.
bool accepts_all(double s, const Ends& e, ShownAs as) {
  if (as == ShownAs::Snapped && s == 0.0 && e.within) return true;
  if (s == 0.0) return e.low == 0.0 && e.high == 0.0;
  return accepts(s, e.low) && accepts(s, e.high);
}

// Whether no value of the enclosure allows s: both ends refuse it and lie on
// one side of it (the interval it allows holds s).
bool refutes_all(double s, const Ends& e, ShownAs as) {
  if (as == ShownAs::Snapped && s == 0.0 && !e.beyond) return false;
  if (s == 0.0) return e.low > 0.0 || e.high < 0.0 || (as == ShownAs::Snapped && e.beyond);
  if (accepts(s, e.low) || accepts(s, e.high)) return false;
  return (e.low > s && e.high > s) || (e.low < s && e.high < s);
}

double refutation_error(double s, const Ends& e) {
  const double a = std::isfinite(e.low) ? units_apart(s, e.low) : kNan;
  const double b = std::isfinite(e.high) ? units_apart(s, e.high) : kNan;
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::fmin(a, b);
}

// ---- outputs in a dict ----

const PyValue* dict_item(const PyValue& dict, std::string_view key) {
  if (!dict.is_dict()) return nullptr;
  for (const PyPair& p : dict.dict_pairs()) {
    if (p.first.is_str() && p.first.as_str() == key) return &p.second;
  }
  return nullptr;
}

// The value an output's slot holds: the item itself, or item `index` of a
// list; null where there is none.
const PyValue* slot_value(const PyValue& dict, std::string_view key, std::int64_t index) {
  const PyValue* v = dict_item(dict, key);
  if (!v || index < 0) return v;
  const std::vector<PyValue>* items = items_of(*v);
  if (!items || static_cast<std::size_t>(index) >= items->size()) return nullptr;
  return &(*items)[static_cast<std::size_t>(index)];
}

std::optional<double> number_in(const PyValue* v) {
  if (!v) return std::nullopt;
  return frame::float_operand(*v);
}

// Whether a shown value is the decision the formula took: the same int, or
// the same text.
template <class N>
bool decided_alike(const PyValue* v, const ShownOutput<N>& out) {
  if (!v) return false;
  if (out.labelled) return v->is_str() && std::string_view(v->as_str()) == out.label;
  return v->is_int() && v->as_int() == out.decision;
}

// The slot of an output: key and list index.
using Slot = std::pair<std::string_view, std::int64_t>;
// The slots a first look names, each still waiting for an enclosure.
using OpenSlots = std::vector<std::pair<Slot, bool>>;

// Whether an output has a value to settle (the others are compared only).
bool valued(ShownAs as) { return as == ShownAs::Value || as == ShownAs::Snapped; }

// Whether a shown list holds the chosen points as written: the same number
// of points, each a pair of numbers equal to the chosen one's (== on the
// floats, as the points were compared when chosen).
bool points_alike(const PyValue* v, const std::vector<std::array<double, 2>>& chosen) {
  const std::vector<PyValue>* items = v ? items_of(*v) : nullptr;
  if (!items || items->size() != chosen.size()) return false;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const std::vector<PyValue>* c = items_of((*items)[k]);
    if (!c || c->size() != 2) return false;
    const std::optional<double> x = number_in(&(*c)[0]), y = number_in(&(*c)[1]);
    if (!x || !y || *x != chosen[k][0] || *y != chosen[k][1]) return false;
  }
  return true;
}

// The procedure's value stands where it shows the settled digits.
bool keeps(const PyValue& plain, double digits) {
  if (plain.is_float()) return rounded_to_12_digits(plain.as_float()) == digits;
  if (plain.is_int()) return static_cast<double>(plain.as_int()) == digits;
  return false;
}

// An output as the settlement keeps it, before any enclosure settles it.
template <class N>
ShownSettlement::Entry entry_of(const ShownOutput<N>& out) {
  ShownSettlement::Entry e;
  e.key = out.key;
  e.index = out.index;
  e.as = out.as;
  e.decision = out.decision;
  e.labelled = out.labelled;
  e.label = out.label;
  e.points = out.points;
  return e;
}

// Records the enclosure that settled a slot.
void enclose(std::vector<ShownSettlement::Entry>& entries, const Slot& slot, const Ends& e, double digits) {
  for (ShownSettlement::Entry& en : entries) {
    if (en.key == slot.first && en.index == slot.second) {
      en.enclosed = true;
      en.low = e.low;
      en.high = e.high;
      en.within = e.within;
      en.beyond = e.beyond;
      en.digits = digits;
      return;
    }
  }
}

// The result dict with the slots' values replaced by the settled digits.
PyValue with_replacements(const PyValue& result, const std::map<Slot, double>& replaced) {
  std::vector<PyPair> pairs;
  pairs.reserve(result.dict_pairs().size());
  for (const PyPair& p : result.dict_pairs()) {
    const std::string_view key = p.first.is_str() ? std::string_view(p.first.as_str()) : std::string_view();
    auto it = replaced.lower_bound(Slot{key, -1});
    if (it == replaced.end() || it->first.first != key) {
      pairs.push_back(p);
      continue;
    }
    if (it->first.second == -1) {
      pairs.emplace_back(p.first, PyValue::from_float(it->second));
      continue;
    }
    const std::vector<PyValue>* items = items_of(p.second);
    if (!items) {
      pairs.push_back(p);
      continue;
    }
    std::vector<PyValue> copy = *items;
    for (; it != replaced.end() && it->first.first == key; ++it) {
      const auto k = static_cast<std::size_t>(it->first.second);
      if (it->first.second >= 0 && k < copy.size()) copy[k] = PyValue::from_float(it->second);
    }
    pairs.emplace_back(p.first, p.second.is_tuple() ? py_tuple_new(std::move(copy)) : py_list_new(std::move(copy)));
  }
  return py_dict_new(std::move(pairs));
}

}  // namespace

// ---- inputs ----

ShownInputs::ShownInputs(std::span<const BinderParam> params, std::span<const PyValue> args)
    : params_(params), values_(args.begin(), args.end()) {}

ShownInputs::ShownInputs(std::span<const BinderParam> params, const PyValue& inputs) : params_(params) {
  values_.reserve(params.size());
  for (const BinderParam& p : params) {
    if (const PyValue* v = dict_item(inputs, p.name)) {
      values_.push_back(*v);
    } else if (p.default_value) {
      values_.push_back(PyValue::from_float(*p.default_value));
    } else {
      values_.push_back(PyValue::none());
    }
  }
}

const PyValue& ShownInputs::get(std::string_view name) const {
  for (std::size_t i = 0; i < params_.size() && i < values_.size(); ++i) {
    if (params_[i].name == name) return values_[i];
  }
  return none();
}

// ---- the context ----

namespace {

// A coordinate of a figure moved by `origin`: the exact difference of its
// decimal and the origin, rounded once, within half a unit in its last place
// of that difference (exact where the rounding is).
FloatBall moved_ball(const PyValue& v, const mpq_class& origin) {
  const ExactNumber e = exact_of_input(v);
  if (!e.is_rational()) return float_ball::unknown(0.0);
  const mpq_class q = e.rational() - origin;
  const double d = mpq_to_nearest_double(q);
  if (!std::isfinite(d)) return float_ball::unknown(0.0);
  return FloatBall(d, mpq_class(d) == q ? 0.0L : float_ball::rounding(d));
}

// The lower corner of a far figure's bounding box, as the decimals of its
// ends; nothing for a figure that is not far (or has no extent, or a
// coordinate that is no finite number).
std::optional<std::array<mpq_class, 3>> far_origin(const ShownMove& move, const ShownInputs& inputs) {
  std::array<double, 3> low{kInf, kInf, kInf}, high{-kInf, -kInf, -kInf};
  double largest = 0.0;
  bool numbers = true;
  const auto take = [&](const PyValue& v, int axis) {
    const std::optional<double> d = frame::float_operand(v);
    if (!d || !std::isfinite(*d) || axis < 0 || axis > 2) {
      numbers = false;
      return;
    }
    low[static_cast<std::size_t>(axis)] = std::fmin(low[static_cast<std::size_t>(axis)], *d);
    high[static_cast<std::size_t>(axis)] = std::fmax(high[static_cast<std::size_t>(axis)], *d);
    largest = std::fmax(largest, std::fabs(*d));
  };
  for (const auto& [name, axis] : move.coordinates) take(inputs.get(name), axis);
  for (const auto& list : move.point_lists) {
    const int dimension = list.second;
    const std::vector<PyValue>* items = items_of(inputs.get(list.first));
    if (!items) continue;
    for (std::size_t k = 0; k < items->size(); ++k) {
      if (const std::vector<PyValue>* point = items_of((*items)[k])) {
        for (std::size_t i = 0; i < point->size() && i < static_cast<std::size_t>(dimension); ++i)
          take((*point)[i], static_cast<int>(i));
      } else {
        take((*items)[k], static_cast<int>(k % static_cast<std::size_t>(dimension)));
      }
    }
  }
  if (!numbers) return std::nullopt;
  double extent = 0.0;
  for (std::size_t a = 0; a < 3; ++a) {
    if (low[a] <= high[a]) extent = std::fmax(extent, high[a] - low[a]);
  }
  if (!(extent > 0.0) || !std::isfinite(extent) || !(largest > ShownMove::kFarRatio * extent)) return std::nullopt;
  std::array<mpq_class, 3> origin;
  for (std::size_t a = 0; a < 3; ++a) {
    if (low[a] <= high[a]) origin[a] = exact_of_input(PyValue::from_float(low[a])).rational();
  }
  return origin;
}

bool invariant(const ShownMove& move, std::string_view key) {
  return std::find(move.invariant.begin(), move.invariant.end(), key) != move.invariant.end();
}

}  // namespace

template <class N>
int ShownValues<N>::moved_axis(std::string_view name) const {
  if (!move_ || !origin_) return -1;
  for (const auto& [n, axis] : move_->coordinates) {
    if (n == name) return axis;
  }
  return -1;
}

template <class N>
int ShownValues<N>::moved_dimension(std::string_view name) const {
  if (!move_ || !origin_) return -1;
  for (const auto& [n, dimension] : move_->point_lists) {
    if (n == name) return dimension;
  }
  return -1;
}

template <class N>
N ShownValues<N>::number(std::string_view name) const {
  if constexpr (std::is_same_v<N, FloatBall>) {
    const int axis = moved_axis(name);
    if (axis >= 0) return moved_ball(inputs_.get(name), (*origin_)[static_cast<std::size_t>(axis)]);
  }
  return input_number<N>(inputs_.get(name));
}

template <class N>
Turn<N> ShownValues<N>::turn_degrees(std::string_view name) const {
  const PyValue& v = inputs_.get(name);
  if constexpr (std::is_same_v<N, FloatBall>) {
    return ball_turn(v);
  } else {
    return turn_of_degrees(exact_of_input(v));
  }
}

template <class N>
std::vector<N> ShownValues<N>::numbers(std::string_view name) const {
  std::vector<N> out;
  if (const std::vector<PyValue>* items = items_of(inputs_.get(name))) {
    out.reserve(items->size());
    for (const PyValue& v : *items) out.push_back(coordinate_number<N>(v));
  }
  return out;
}

template <class N>
std::array<N, 3> ShownValues<N>::vector3(std::string_view name) const {
  std::array<N, 3> out;
  const std::vector<PyValue>* items = items_of(inputs_.get(name));
  for (std::size_t i = 0; i < 3; ++i) {
    if (items && i < items->size()) {
      out[i] = input_number<N>((*items)[i]);
    } else {
      out[i] = input_number<N>(none());
    }
  }
  return out;
}

namespace {

// The points of a list input; a float ball's coordinates moved by `origin`
// where it is given.
template <class N, std::size_t D>
std::vector<std::array<N, D>> points_of(const PyValue& v, const std::array<mpq_class, 3>* origin) {
  const auto number = [&](const PyValue& c, std::size_t axis) -> N {
    if constexpr (std::is_same_v<N, FloatBall>) {
      if (origin) return moved_ball(c, (*origin)[axis]);
    } else {
      // The exact instance reads the decimals as they are: no move.
      (void)origin;
      (void)axis;
    }
    return coordinate_number<N>(c);
  };
  std::vector<std::array<N, D>> out;
  const std::vector<PyValue>* items = items_of(v);
  if (!items) return out;
  const bool flat = !items->empty() && items_of(items->front()) == nullptr;
  if (flat) {
    out.resize(items->size() / D);
    for (std::size_t k = 0; k < out.size(); ++k) {
      for (std::size_t i = 0; i < D; ++i) out[k][i] = number((*items)[k * D + i], i);
    }
    return out;
  }
  out.reserve(items->size());
  for (const PyValue& p : *items) {
    const std::vector<PyValue>* c = items_of(p);
    std::array<N, D> point;
    for (std::size_t i = 0; i < D; ++i) point[i] = number(c && i < c->size() ? (*c)[i] : none(), i);
    out.push_back(std::move(point));
  }
  return out;
}

}  // namespace

template <class N>
std::vector<std::array<N, 2>> ShownValues<N>::points2(std::string_view name) const {
  return points_of<N, 2>(inputs_.get(name), moved_dimension(name) == 2 ? origin_ : nullptr);
}

template <class N>
std::vector<std::array<N, 3>> ShownValues<N>::points3(std::string_view name) const {
  return points_of<N, 3>(inputs_.get(name), moved_dimension(name) == 3 ? origin_ : nullptr);
}

template <class N>
std::vector<std::array<double, 2>> ShownValues<N>::floats2(std::string_view name) const {
  std::vector<std::array<double, 2>> out;
  const std::vector<PyValue>* items = items_of(inputs_.get(name));
  if (!items) return out;
  const auto value = [](const PyValue& c) {
    return frame::float_operand(c).value_or(std::numeric_limits<double>::quiet_NaN());
  };
  const bool flat = !items->empty() && items_of(items->front()) == nullptr;
  if (flat) {
    out.resize(items->size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = {value((*items)[2 * k]), value((*items)[2 * k + 1])};
    return out;
  }
  out.reserve(items->size());
  for (const PyValue& p : *items) {
    const std::vector<PyValue>* c = items_of(p);
    out.push_back({c && !c->empty() ? value((*c)[0]) : kNan, c && c->size() > 1 ? value((*c)[1]) : kNan});
  }
  return out;
}

template <class N>
double ShownValues<N>::float_number(std::string_view name) const {
  return frame::float_operand(inputs_.get(name)).value_or(kNan);
}

template <class N>
std::array<N, 2> ShownValues<N>::point2(std::string_view name, std::size_t k) const {
  const std::array<mpq_class, 3>* origin = moved_dimension(name) == 2 ? origin_ : nullptr;
  const auto number = [&](const PyValue& c, std::size_t axis) -> N {
    if constexpr (std::is_same_v<N, FloatBall>) {
      if (origin) return moved_ball(c, (*origin)[axis]);
    } else {
      (void)axis;
    }
    return coordinate_number<N>(c);
  };
  const std::vector<PyValue>* items = items_of(inputs_.get(name));
  if (!items || items->empty()) return {number(none(), 0), number(none(), 1)};
  if (items_of(items->front()) == nullptr) {
    if (2 * k + 1 >= items->size()) return {number(none(), 0), number(none(), 1)};
    return {number((*items)[2 * k], 0), number((*items)[2 * k + 1], 1)};
  }
  if (k >= items->size()) return {number(none(), 0), number(none(), 1)};
  const std::vector<PyValue>* c = items_of((*items)[k]);
  return {number(c && !c->empty() ? (*c)[0] : none(), 0), number(c && c->size() > 1 ? (*c)[1] : none(), 1)};
}

template <class N>
std::array<ExactNumber, 2> ShownValues<N>::exact_point2(std::string_view name, std::size_t k) const {
  const std::vector<PyValue>* items = items_of(inputs_.get(name));
  const auto at = [](const PyValue& c) { return exact_of_input(c); };
  if (!items || items->empty()) return {ExactNumber::unknown(), ExactNumber::unknown()};
  if (items_of(items->front()) == nullptr) {
    if (2 * k + 1 >= items->size()) return {ExactNumber::unknown(), ExactNumber::unknown()};
    return {at((*items)[2 * k]), at((*items)[2 * k + 1])};
  }
  if (k >= items->size()) return {ExactNumber::unknown(), ExactNumber::unknown()};
  const std::vector<PyValue>* c = items_of((*items)[k]);
  return {at(c && !c->empty() ? (*c)[0] : none()), at(c && c->size() > 1 ? (*c)[1] : none())};
}

template <class N>
N ShownValues<N>::from_exact(const ExactNumber& x) const {
  if constexpr (std::is_same_v<N, FloatBall>) {
    const std::optional<std::pair<double, double>> e = x.nearest_ends();
    if (!e || e->first != e->second || !std::isfinite(e->first)) return float_ball::unknown(0.0);
    return FloatBall(e->first, x.is_rational() ? float_ball::rounding(e->first) : float_ball::kInfinity);
  } else {
    return x;
  }
}

template <class N>
double ShownValues<N>::magnitude(std::initializer_list<std::string_view> names) const {
  double largest = 0.0;
  for (const std::string_view name : names) largest = std::fmax(largest, largest_magnitude(inputs_.get(name)));
  return largest;
}

template <class N>
std::string_view ShownValues<N>::text(std::string_view name) const {
  const PyValue& v = inputs_.get(name);
  return v.is_str() ? std::string_view(v.as_str()) : std::string_view();
}

template <class N>
int ShownValues<N>::sign(const N& x) {
  if (const std::optional<int> d = known_sign(x)) return *d;
  undecided_ = true;
  return 0;
}

template <class N>
const PyValue& ShownValues<N>::taken(std::string_view key) {
  taken_ = true;
  const PyValue* v = dict_item(outputs_dict_, key);
  return v ? *v : none();
}

template <class N>
const PyValue& ShownValues<N>::reported(std::string_view key) {
  reported_ = true;
  const PyValue* v = dict_item(outputs_dict_, key);
  return v ? *v : none();
}

template <class N>
void ShownValues<N>::snapped(std::string_view key, const N& x, double scale) {
  add(key, -1, ShownAs::Snapped, 1e-13 * std::fmax(1.0, scale), x);
}

template <class N>
void ShownValues<N>::snapped_item(std::string_view key, std::size_t index, const N& x, double scale) {
  add(key, static_cast<std::int64_t>(index), ShownAs::Snapped, 1e-13 * std::fmax(1.0, scale), x);
}

template <class N>
void ShownValues<N>::point_pair(std::array<std::string_view, 4> keys, const std::array<N, 2>& p,
                                const std::array<N, 2>& q) {
  const auto reported = [&](std::size_t k) {
    return number_in(dict_item(outputs_dict_, keys[k])).value_or(0.0);
  };
  const double s1x = reported(0), s1y = reported(1), s2x = reported(2), s2y = reported(3);
  const double px = nearest_double(p[0]), py = nearest_double(p[1]);
  const double qx = nearest_double(q[0]), qy = nearest_double(q[1]);
  const auto gap = [](double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); };
  const bool in_order = gap(px, py, s1x, s1y) + gap(qx, qy, s2x, s2y) <= gap(qx, qy, s1x, s1y) + gap(px, py, s2x, s2y);
  const std::array<N, 2>& first = in_order ? p : q;
  const std::array<N, 2>& second = in_order ? q : p;
  value(keys[0], first[0]);
  value(keys[1], first[1]);
  value(keys[2], second[0]);
  value(keys[3], second[1]);
}

template <class N>
void ShownValues<N>::decision(std::string_view key, std::int64_t n) {
  ShownOutput<N> out;
  out.key = key;
  out.as = ShownAs::Decision;
  out.decision = n;
  outputs_.push_back(std::move(out));
}

template <class N>
void ShownValues<N>::label(std::string_view key, std::string_view text) {
  ShownOutput<N> out;
  out.key = key;
  out.as = ShownAs::Decision;
  out.labelled = true;
  out.label = text;
  outputs_.push_back(std::move(out));
}

template <class N>
void ShownValues<N>::absent(std::string_view key) {
  ShownOutput<N> out;
  out.key = key;
  out.as = ShownAs::Absent;
  outputs_.push_back(std::move(out));
}

template <class N>
void ShownValues<N>::points(std::string_view key, std::vector<std::array<double, 2>> chosen) {
  ShownOutput<N> out;
  out.key = key;
  out.as = ShownAs::Points;
  out.points = std::move(chosen);
  outputs_.push_back(std::move(out));
}

template <class N>
void ShownValues<N>::add(std::string_view key, std::int64_t index, ShownAs as, double zero_below, const N& x) {
  ShownOutput<N> out;
  out.key = key;
  out.index = index;
  out.as = as;
  out.zero_below = zero_below;
  // 1 + 2^-20 is a double, so both instances shift by the same exact factor.
  out.value = shown_switches.plant_formula ? x * N(1.0 + 0x1p-20) : x;
  outputs_.push_back(std::move(out));
}

template class ShownValues<FloatBall>;
template class ShownValues<ExactNumber>;

// ---- a check's relation ----

namespace {

// The exact value of a shown float or int, in either instance; unknown for
// anything else.
template <class N>
N shown_number(const PyValue* v) {
  if (!v || !(v->is_int() || (v->is_float() && std::isfinite(v->as_float())))) return unknown_of<N>();
  const double d = v->is_int() ? static_cast<double>(v->as_int()) : v->as_float();
  if (v->is_int() && static_cast<std::int64_t>(d) != v->as_int()) return unknown_of<N>();
  return N(d);
}

}  // namespace

template <class N>
N ShownCheck<N>::output(std::string_view key, std::int64_t index) const {
  for (const ShownOutput<N>& out : formulas_) {
    if (out.key == key && out.index == index && valued(out.as)) return out.value;
  }
  return unknown_of<N>();
}

template <class N>
std::optional<std::int64_t> ShownCheck<N>::decided(std::string_view key) const {
  for (const ShownOutput<N>& out : formulas_) {
    if (out.key == key && out.as == ShownAs::Decision && !out.labelled) return out.decision;
  }
  return std::nullopt;
}

template <class N>
N ShownCheck<N>::shown(std::string_view key, std::int64_t index) const {
  return shown_number<N>(slot_value(shown_dict_, key, index));
}

template <class N>
const PyValue& ShownCheck<N>::shown_value(std::string_view key) const {
  const PyValue* v = dict_item(shown_dict_, key);
  return v ? *v : none();
}

template <class N>
void ShownCheck<N>::nonnegative(const N& x) {
  const std::optional<int> s = this->known_sign(x);
  if (!s) {
    this->leave_open();
  } else if (*s < 0) {
    failed_ = true;
  }
}

template <class N>
void ShownCheck<N>::close(const N& a, const N& b, double tolerance) {
  const N scale = larger(N(1.0), larger(abs(a), abs(b)));
  nonnegative(N(tolerance) * scale - abs(a - b));
}

template <class N>
void ShownCheck<N>::near(const N& a, const N& b, double tolerance) {
  nonnegative(N(tolerance) - abs(a - b));
}

template <class N>
void ShownCheck<N>::at_most(const N& a, const N& b) {
  nonnegative(b - a);
}

template class ShownCheck<FloatBall>;
template class ShownCheck<ExactNumber>;

RelationVerdict check_relation(const ShownFormulas& formulas, const ShownInputs& inputs, const PyValue& outputs) {
  if (!formulas.ball || !formulas.exact || !formulas.relation.ball || !formulas.relation.exact)
    return RelationVerdict::Fails;
  if (!shown_switches.exact_values) {
    ShownValues<FloatBall> ball(inputs, outputs);
    formulas.ball(ball);
    if (!ball.undecided()) {
      ShownCheck<FloatBall> check(inputs, outputs, ball.outputs());
      formulas.relation.ball(check);
      const RelationVerdict v = check.verdict();
      if (v != RelationVerdict::Open) return v;
    }
  }
  for (const long bits : kExactPrecisions) {
    const WorkingBits at(bits);
    ShownValues<ExactNumber> exact(inputs, outputs);
    formulas.exact(exact);
    if (exact.undecided()) continue;
    ShownCheck<ExactNumber> check(inputs, outputs, exact.outputs());
    formulas.relation.exact(check);
    const RelationVerdict v = check.verdict();
    if (v != RelationVerdict::Open) return v;
  }
  return RelationVerdict::Open;
}

// ---- the cascade ----

namespace {

// Where an enclosure comes from.
enum class Stage : std::uint8_t {
  // The float certificate.
  Ball,
  // The float certificate on the figure moved to the origin (ShownMove).
  Moved,
  // The exact instance, at one of its precisions.
  Exact,
};

// What the cascade leaves: whether an instance decided its signs (and took
// the first look), and how many slots no enclosure settled.
struct CascadeEnd {
  bool looked = false;
  std::size_t open = 0;
};

// The facility's one order of evaluation, shared by settling, ranges and
// judging. The first instance that decides its signs (the ball, or else the
// exact instance at the first precision that does) takes the first look:
// `first(values)` names the slots to settle. Each open slot is then offered,
// with its enclosure (none where it has none), to `take(out, ends, stage)`:
// by the ball; by the ball on the moved figure, where `moves`, the formulas
// declare a move and the figure is far (its outputs that move with nothing
// only); and by the exact instance at rising precision, until `take` settles
// it. Each enclosure holds the exact value, so whichever settles a slot
// settles it as the exact value would.
template <class First, class Take>
CascadeEnd cascade(const ShownFormulas& formulas, const ShownInputs& inputs, const PyValue& dict, bool moves,
                   First&& first, Take&& take) {
  OpenSlots open;
  CascadeEnd end;
  const auto open_slot = [&](const Slot& s) -> bool* {
    for (auto& [slot, waiting] : open) {
      if (slot == s) return waiting ? &waiting : nullptr;
    }
    return nullptr;
  };
  const auto left = [&] {
    return static_cast<std::size_t>(
        std::count_if(open.begin(), open.end(), [](const auto& o) { return o.second; }));
  };
  const auto look = [&](auto& values) {
    end.looked = true;
    open = first(values);
  };
  const auto offer = [&](const auto& values, Stage stage) {
    for (const auto& out : values.outputs()) {
      if (!valued(out.as)) continue;
      if (stage == Stage::Moved && !invariant(*formulas.move, out.key)) continue;
      bool* waiting = open_slot(Slot{out.key, out.index});
      if (!waiting) continue;
      if (take(out, ends_of(out.value, out.zero_below), stage)) *waiting = false;
    }
  };
  if (!shown_switches.exact_values) {
    ShownValues<FloatBall> ball(inputs, dict);
    formulas.ball(ball);
    if (!ball.undecided()) {
      look(ball);
      offer(ball, Stage::Ball);
    }
  }
  // Outputs a far figure leaves open, from the ball on the moved figure.
  if (end.looked && moves && formulas.move && left() > 0) {
    const ShownMove& move = *formulas.move;
    const bool wanted =
        std::any_of(open.begin(), open.end(), [&](const auto& o) { return o.second && invariant(move, o.first.first); });
    const std::optional<std::array<mpq_class, 3>> origin = wanted ? far_origin(move, inputs) : std::nullopt;
    if (origin) {
      ShownValues<FloatBall> moved(inputs, dict, &move, &*origin);
      formulas.ball(moved);
      if (!moved.undecided()) offer(moved, Stage::Moved);
    }
  }
  if (!end.looked || left() > 0) {
    for (const long bits : kExactPrecisions) {
      const WorkingBits at(bits);
      ShownValues<ExactNumber> exact(inputs, dict);
      formulas.exact(exact);
      if (exact.undecided()) continue;
      if (!end.looked) look(exact);
      offer(exact, Stage::Exact);
      if (left() == 0) break;
    }
  }
  end.open = left();
  return end;
}

}  // namespace

// ---- settling ----

PyValue settle_shown(const ShownFormulas& formulas, const ShownInputs& inputs, PyValue result,
                     ShownSettlement* settlement) {
  if (settlement) *settlement = ShownSettlement{};
  if (!result.is_dict() || !formulas.ball || !formulas.exact) return result;
  std::map<Slot, double> replaced;
  // What the settlement keeps, from the instance that took the first look.
  std::vector<ShownSettlement::Entry> entries;
  bool taken = false;
  const auto first = [&](const auto& values) {
    taken = values.outputs_read();
    OpenSlots slots;
    slots.reserve(values.outputs().size());
    entries.reserve(values.outputs().size());
    for (const auto& out : values.outputs()) {
      entries.push_back(entry_of(out));
      if (valued(out.as) && number_in(slot_value(result, out.key, out.index)))
        slots.emplace_back(Slot{out.key, out.index}, true);
    }
    return slots;
  };
  const auto take = [&](const auto& out, const std::optional<Ends>& e, Stage stage) {
    const std::optional<double> digits = e ? rule_digits(*e, out.as) : std::nullopt;
    if (!digits) return false;
    const Slot slot{out.key, out.index};
    enclose(entries, slot, *e, *digits);
    if (stage == Stage::Exact) ++shown_switches.exact_settled;
    if (keeps(*slot_value(result, out.key, out.index), *digits)) {
      ++shown_switches.kept;
    } else {
      replaced[slot] = *digits;
    }
    return true;
  };
  cascade(formulas, inputs, result, true, first, take);
  if (settlement && !taken && !entries.empty()) {
    settlement->kept = true;
    settlement->entries = std::move(entries);
  }
  if (replaced.empty()) return result;
  shown_switches.replaced += replaced.size();
  return with_replacements(result, replaced);
}

// ---- a procedure's decisions on its shown values ----

std::vector<ShownRange> shown_ranges(const ShownFormulas& formulas, const ShownInputs& inputs,
                                     std::initializer_list<std::string_view> keys) {
  std::vector<ShownRange> ranges(keys.size(), ShownRange::Open);
  if (!formulas.ball || !formulas.exact) return ranges;
  const auto slot_of = [&](std::string_view key) -> std::optional<std::size_t> {
    std::size_t i = 0;
    for (const std::string_view k : keys) {
      if (k == key) return i;
      ++i;
    }
    return std::nullopt;
  };
  // Every sign the first look took was decided, so the outputs it gives are
  // those of every instance; a key it does not give is absent.
  const auto first = [&](const auto& values) {
    std::vector<bool> given(keys.size(), false);
    OpenSlots slots;
    for (const auto& out : values.outputs()) {
      if (!valued(out.as) || out.index != -1) continue;
      const std::optional<std::size_t> i = slot_of(out.key);
      if (!i || given[*i]) continue;
      given[*i] = true;
      slots.emplace_back(Slot{out.key, -1}, true);
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (!given[i]) ranges[i] = ShownRange::Absent;
    }
    return slots;
  };
  // A ball whose ends' nearest doubles are finite holds no value beyond the
  // floats; it cannot show one there (its middle would be no double). The
  // exact instance decides the rest: both ends finite, or both infinite.
  const auto take = [&](const auto& out, const std::optional<Ends>& e, Stage stage) {
    if (!e) return false;
    ShownRange& range = ranges[*slot_of(out.key)];
    const bool low_finite = std::isfinite(e->low), high_finite = std::isfinite(e->high);
    if (low_finite && high_finite) {
      range = ShownRange::Float;
      return true;
    }
    if (stage == Stage::Exact && !low_finite && !high_finite && (e->low > 0.0) == (e->high > 0.0)) {
      range = ShownRange::Beyond;
      return true;
    }
    return false;
  };
  cascade(formulas, inputs, none(), false, first, take);
  return ranges;
}

// ---- judging ----

namespace {

// Whether every output of the dict is one the formulas give.
bool all_known(const PyValue& outputs, const std::vector<std::string_view>& known) {
  for (const PyPair& p : outputs.dict_pairs()) {
    if (!p.first.is_str()) return false;
    if (std::find(known.begin(), known.end(), std::string_view(p.first.as_str())) == known.end()) return false;
  }
  return true;
}

// The judgement from a kept settlement, where it vouches: each shown value
// accepted by the enclosure that settled it, each decision the one taken.
// Anything else is judged by the formulas again, so that a refutation and
// its error are theirs.
std::optional<ShownJudgement> judge_settled(const ShownSettlement& settlement, const PyValue& outputs) {
  for (const ShownSettlement::Entry& en : settlement.entries) {
    const PyValue* v = slot_value(outputs, en.key, en.index);
    if (en.as == ShownAs::Decision) {
      const bool alike = v && (en.labelled ? v->is_str() && std::string_view(v->as_str()) == en.label
                                           : v->is_int() && v->as_int() == en.decision);
      if (!alike) return std::nullopt;
      continue;
    }
    if (en.as == ShownAs::Absent) {
      if (!v || !v->is_none()) return std::nullopt;
      continue;
    }
    if (en.as == ShownAs::Points) {
      if (!points_alike(v, en.points)) return std::nullopt;
      continue;
    }
    const std::optional<double> s = number_in(v);
    if (!s || !en.enclosed) return std::nullopt;
    // The settled digits hold for every value of the enclosure, so they are
    // accepted at once; any other value is tested against its ends.
    if (*s != en.digits && !accepts_all(*s, Ends{en.low, en.high, en.within, en.beyond}, en.as)) return std::nullopt;
  }
  // Every output a key the settlement holds.
  for (const PyPair& p : outputs.dict_pairs()) {
    if (!p.first.is_str()) return ShownJudgement{ShownJudgement::Kind::VouchesValues, 0.0};
    const std::string_view key = p.first.as_str();
    if (std::none_of(settlement.entries.begin(), settlement.entries.end(),
                     [&](const ShownSettlement::Entry& en) { return en.key == key; }))
      return ShownJudgement{ShownJudgement::Kind::VouchesValues, 0.0};
  }
  return ShownJudgement{ShownJudgement::Kind::Vouches, 0.0};
}

}  // namespace

ShownJudgement judge_shown(const ShownFormulas& formulas, const ShownInputs& inputs, const PyValue& outputs,
                           const ShownSettlement* settlement) {
  if (!outputs.is_dict() || !formulas.ball || !formulas.exact) return {ShownJudgement::Kind::VouchesValues, 0.0};
  if (settlement && settlement->kept) {
    if (const std::optional<ShownJudgement> vouched = judge_settled(*settlement, outputs)) return *vouched;
  }
  bool partial = false;
  double error = 0.0;
  bool refuted = false;
  // The keys the formulas give; an output they do not know leaves the
  // judgement partial.
  std::vector<std::string_view> known;
  known.reserve(8);
  const auto refute = [&](double e) {
    refuted = true;
    error = std::isnan(e) || std::isnan(error) ? kNan : std::fmax(error, e);
  };
  // The first look judges a decision, an absent value and a vertex list at
  // once, and opens each value whose slot holds a number (one that holds
  // none is refuted).
  const auto first = [&](const auto& values) {
    partial = values.decisions_taken();
    OpenSlots slots;
    for (const auto& out : values.outputs()) {
      known.push_back(out.key);
      const PyValue* v = slot_value(outputs, out.key, out.index);
      if (out.as == ShownAs::Decision) {
        if (!decided_alike(v, out)) refute(1.0);
      } else if (out.as == ShownAs::Absent) {
        if (!v || !v->is_none()) refute(1.0);
      } else if (out.as == ShownAs::Points) {
        if (!points_alike(v, out.points)) refute(1.0);
      } else if (number_in(v)) {
        slots.emplace_back(Slot{out.key, out.index}, true);
      } else {
        refute(kNan);
      }
    }
    return slots;
  };
  // The float certificates only accept; the exact instance accepts or
  // refutes, where every value of its interval does.
  const auto take = [&](const auto& out, const std::optional<Ends>& e, Stage stage) {
    if (!e) return false;
    const double s = *number_in(slot_value(outputs, out.key, out.index));
    if (accepts_all(s, *e, out.as)) return true;
    if (stage == Stage::Exact && refutes_all(s, *e, out.as)) {
      refute(refutation_error(s, *e));
      return true;
    }
    return false;
  };
  const CascadeEnd end = cascade(formulas, inputs, outputs, true, first, take);
  // A value no precision settles is not vouched for; nor is any value where
  // no instance decided its own signs.
  if (!end.looked || end.open > 0) refute(kNan);
  if (refuted) return {ShownJudgement::Kind::Refutes, error};
  if (partial || !all_known(outputs, known)) return {ShownJudgement::Kind::VouchesValues, 0.0};
  return {ShownJudgement::Kind::Vouches, 0.0};
}

double combined_residual(CheckVerdict check, const ShownJudgement& judgement, RelationVerdict relation) {
  if (check.kind == VerdictKind::Stopped) return check.residual;
  if (judgement.kind == ShownJudgement::Kind::Refutes) return judgement.error;
  if (check.kind == VerdictKind::Pass) return check.residual;
  // The float test failed: the same relation on the exact values decides.
  return relation == RelationVerdict::Holds ? 0.0 : check.residual;
}

double shown_residual(const ShownFormulas& formulas, const ShownInputs& inputs, const PyValue& outputs,
                      CheckVerdict check, const ShownSettlement* settlement) {
  using Passed = ShownSwitches::Passed;
  shown_switches.last_passed = Passed::None;
  if (check.kind == VerdictKind::Stopped) return check.residual;
  const ShownJudgement judgement = judge_shown(formulas, inputs, outputs, settlement);
  if (shown_switches.plant_override && check.kind == VerdictKind::Fail &&
      judgement.kind == ShownJudgement::Kind::Vouches) {
    shown_switches.last_passed = Passed::Override;
    return 0.0;
  }
  const bool relation_decides = check.kind == VerdictKind::Fail && judgement.kind != ShownJudgement::Kind::Refutes;
  const RelationVerdict relation =
      relation_decides ? check_relation(formulas, inputs, outputs) : RelationVerdict::Fails;
  const double residual = combined_residual(check, judgement, relation);
  if (residual <= kResidualThreshold)
    shown_switches.last_passed = relation == RelationVerdict::Holds ? Passed::Relation : Passed::Check;
  return residual;
}

}  // namespace merido
