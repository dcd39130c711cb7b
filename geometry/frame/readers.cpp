#include "geometry/frame/readers.hpp"

#include <gmpxx.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pyfrac.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pysub.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "geometry/frame/frame.hpp"

namespace merido {

namespace {

// The name's text as a message shows it: a str is its own text.
PyResultOf<std::string> name_text(const PyValue& name) { return py_format(name, ""); }

PyError refusal(std::string text) { return PyError::value(std::move(text)); }

// The Value error name + tail, or the error of writing the name.
PyResult named_refusal(const PyValue& name, std::string_view tail) {
  std::string text = TRY(name_text(name));
  text += tail;
  return refusal(std::move(text));
}

// ---- the exact rational of a float's shortest decimal text ----
//
// The exact tests must see a float as the decimal it prints as, so the value
// is built from the shortest round-trip digits: the same digits repr writes,
// read back exactly. Building it from the digits instead of formatting and
// parsing the text gives the same rational; the conversion takes no work step,
// so a per-thread cache of the results is invisible to procedures. Fractions
// are immutable and have no identity a procedure can test, so one cached value
// may be handed out many times.

PyValue shortest_decimal_fraction(double x) {
  if (x == 0.0) return py_fraction_small(0, 1);  // -0.0 as well: its text reads back as 0
  const DecimalDigits d = shortest_digits(std::fabs(x));
  // The value is d1.d2...dk x 10^exponent = digits x 10^(exponent - (k - 1)).
  const long scale = static_cast<long>(d.exponent) - static_cast<long>(d.digits.size() - 1);
  // At most 17 digits, so the mantissa fits 64 bits.
  std::uint64_t digits = 0;
  for (const char c : d.digits) digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
  if (const std::optional<SmallFraction> q = small_fraction_of_decimal(digits, scale)) {
    return py_fraction_small(x < 0.0 ? -q->num : q->num, q->den);
  }
  const mpz_class mantissa(d.digits, 10);
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(scale)));
  mpq_class q = scale >= 0 ? mpq_class(mantissa * power) : mpq_class(mantissa, power);
  q.canonicalize();
  if (x < 0.0) q = -q;
  return py_fraction_new(std::move(q));
}

struct FractionCacheEntry {
  std::uint64_t bits = 0;
  PyValue value;  // None while the slot is empty
};

// Direct-mapped: big enough for the coordinates of the largest point lists
// the procedures accept in one pass, small enough to stay in cache.
constexpr std::size_t kFractionCacheSlots = 16384;

thread_local std::vector<FractionCacheEntry> fraction_cache;

PyValue cached_float_fraction(double x) {
  if (fraction_cache.empty()) fraction_cache.resize(kFractionCacheSlots);
  const auto bits = std::bit_cast<std::uint64_t>(x);
  // Multiplicative hashing: the top bits of the product depend on every bit
  // of the float, so small integers and halves (whose low mantissa bits are
  // all zero) spread over the slots too.
  static_assert(kFractionCacheSlots == std::size_t{1} << 14);
  const std::uint64_t h = (bits * 0x9E3779B97F4A7C15ULL) >> (64 - 14);
  FractionCacheEntry& slot = fraction_cache[h];
  if (slot.bits == bits && slot.value.is_fraction()) return slot.value;
  PyValue made = shortest_decimal_fraction(x);
  slot.bits = bits;
  slot.value = made;
  return made;
}

// The floats of a coordinate list: float() of each item, then a finiteness
// check under the list's name; the first failure ends the reading.
PyResultOf<std::vector<PyValue>> read_coordinates(const PyValue& values, const PyValue& name) {
  std::vector<PyValue> floats;
  PyIter it = TRY(py_iter(values));
  while (std::optional<PyValue> v = py_iter_next(it)) {
    const PyValue f = TRY(py_float(*v));
    floats.push_back(TRY(require_finite(f, name)));
  }
  return floats;
}

PyValue int_value(std::size_t n) { return PyValue::from_int(static_cast<std::int64_t>(n)); }

}  // namespace

PyError refuse_beyond_float(std::string_view inputs, std::string_view quantity, std::string_view bound) {
  std::string m(inputs);
  m += ": the ";
  m += quantity;
  m += msg::beyond_float_range;
  m += bound;
  return PyError::value(std::move(m));
}

PyResult require_finite(const PyValue& value, const PyValue& name) {
  // Only the machine-number kinds are numbers here; a bool is not.
  if (value.is_bool() || !(value.is_int() || value.is_big_int() || value.is_float())) {
    return named_refusal(name, msg::must_be_finite);
  }
  // A big int beyond the float range is infinite as a float, so it is
  // refused like an infinity rather than failing the conversion.
  if (value.is_big_int() && std::isinf(mpz_to_nearest_double(value.as_big_int()))) {
    return named_refusal(name, msg::must_be_finite);
  }
  // math.isfinite of a float is the double's own test, and float() of a
  // float is the float itself.
  if (value.is_float()) {
    if (!std::isfinite(value.as_float())) return named_refusal(name, msg::must_be_finite);
    return value;
  }
  const PyValue finite = TRY(py_math_call("isfinite", value));
  if (!py_truthy(finite)) return named_refusal(name, msg::must_be_finite);
  // The value as a float.
  return py_float(value);
}

PyResult require_positive(const PyValue& value, const PyValue& name) {
  PyValue checked = TRY(require_finite(value, name));
  const PyValue not_positive = TRY(py_le(checked, PyValue::from_int(0)));
  if (py_truthy(not_positive)) return named_refusal(name, msg::must_be_positive);
  return checked;
}

PyResult require_line(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& name) {
  const std::string line = TRY(name_text(name));
  // Each coefficient is named after the line and its letter, and the first
  // refusal stops the checks.
  PyValue fa = TRY(require_finite(a, py_str_new(line + " a")));
  PyValue fb = TRY(require_finite(b, py_str_new(line + " b")));
  PyValue fc = TRY(require_finite(c, py_str_new(line + " c")));
  const PyValue zero = PyValue::from_int(0);
  // Zeros of either sign count: == compares -0.0 equal to 0.
  if (py_eq(fa, zero) && py_eq(fb, zero)) return refusal(line + std::string(msg::line_not_a_line));
  return py_tuple_new({std::move(fa), std::move(fb), std::move(fc)});
}

PyResult to_fraction(const PyValue& x) {
  if (!x.is_float()) return py_fraction(x);
  const double d = x.as_float();
  // An infinity or NaN prints as "inf", "-inf" or "nan", which the Fraction
  // reader refuses: the error is the reader's own.
  if (!std::isfinite(d)) return py_fraction_from_str(py_float_repr(d));
  return cached_float_fraction(d);
}

PyResult to_fraction3(const PyValue& p) {
  std::vector<PyValue> exact;
  PyIter it = TRY(py_iter(p));
  while (std::optional<PyValue> item = py_iter_next(it)) exact.push_back(TRY(to_fraction(*item)));
  return py_tuple_new(std::move(exact));
}

namespace {

// A list of floats and ints whose floats are all finite reads without a
// refusal, so the first refusal of read_points_2d depends on its length only.
bool reads_without_refusal(const PyValue& values) {
  if (!values.is_list()) return false;
  for (const PyValue& v : values.list_items()) {
    if (v.is_float() ? !std::isfinite(v.as_float()) : !v.is_int()) return false;
  }
  return true;
}

// The refusal of a list that is too long, decided from its length before any
// point is built (refuses_too_many_points). Nothing when the reading would pass
// or another refusal comes first.
std::optional<PyError> too_many_points(const PyValue& values, const PyValue& name, const PyValue& minimum,
                                       const PyValue& maximum) {
  if (!frame::native_stretches || !maximum.is_int() || !minimum.is_int() || !reads_without_refusal(values)) {
    return std::nullopt;
  }
  if (!refuses_too_many_points(values.list_items().size(), PointCounts{minimum.as_int(), maximum.as_int()})) {
    return std::nullopt;
  }
  auto text = name_text(name);
  if (text.is_error()) return text.release_error();
  return too_many_points_refusal(text.value(), maximum.as_int());
}

}  // namespace

bool refuses_too_many_points(std::size_t numbers, PointCounts counts) {
  if (!frame::native_stretches || numbers % 2 != 0) return false;
  const auto count = static_cast<std::int64_t>(numbers / 2);
  if (count < counts.least || count <= counts.most) return false;
  return frame::take_work(read_points_2d_steps(static_cast<std::uint64_t>(count), true));
}

PyError too_many_points_refusal(std::string_view name, std::int64_t most) {
  std::string message(name);
  message += msg::points_allows_at_most;
  message += std::to_string(most);
  message += msg::points_count_end;
  return refusal(std::move(message));
}

PyResult read_points_2d(const PyValue& values, const PyValue& name, const PyValue& minimum,
                        const PyValue& maximum) {
  // An oversized list is refused before its numbers are read.
  if (std::optional<PyError> refused = too_many_points(values, name, minimum, maximum)) return *std::move(refused);
  // 1. Every coordinate is converted and checked before any count is looked
  // at. The pairs are formed as the coordinates come, so that no second list
  // of all the floats is held; a refusal drops them.
  std::vector<PyValue> points;
  if (values.is_list()) points.reserve(values.list_items().size() / 2);
  std::optional<PyValue> pending;  // the x of a pair whose y is still to come
  PyIter it = TRY(py_iter(values));
  while (std::optional<PyValue> v = py_iter_next(it)) {
    PyValue f = TRY(require_finite(TRY(py_float(*v)), name));
    if (pending) {
      points.push_back(py_tuple_new({*std::move(pending), std::move(f)}));
      pending.reset();
    } else {
      pending = std::move(f);
    }
  }
  // 2. Parity.
  if (pending) return named_refusal(name, msg::points_odd_count);
  // 3. Consecutive pairs, (vals[i], vals[i + 1]) for even i: the + of i + 1 is
  // the step's only operation that counts, taken per pair after the reading.
  for (std::size_t i = 0; i < points.size(); ++i) TRY(py_add(int_value(2 * i), PyValue::from_int(1)));
  const PyValue count = int_value(points.size());
  // 4. Minimum.
  if (py_truthy(TRY(py_lt(count, minimum)))) {
    std::string text = TRY(name_text(name));
    text += msg::points_needs_at_least;
    text += TRY(py_format(minimum, ""));
    text += msg::points_count_end;
    return refusal(std::move(text));
  }
  // 5. Maximum, unless there is none.
  if (!maximum.is_none() && py_truthy(TRY(py_lt(maximum, count)))) {
    std::string text = TRY(name_text(name));
    text += msg::points_allows_at_most;
    text += TRY(py_format(maximum, ""));
    text += msg::points_count_end;
    return refusal(std::move(text));
  }
  return py_list_new(std::move(points));
}

PyResult read_points_3d(const PyValue& values, const PyValue& name, const PyValue& count) {
  // The coordinates as one list of floats.
  std::vector<PyValue> floats = TRY(read_coordinates(values, name));
  const PyValue three = PyValue::from_int(3);
  // Three coordinates per point, exactly.
  const PyValue needed = TRY(py_mul(three, count));
  if (!py_eq(int_value(floats.size()), needed)) {
    std::string text = TRY(name_text(name));
    text += msg::points_give_exactly;
    text += TRY(py_format(count, ""));
    text += msg::points_of_three_end;
    return refusal(std::move(text));
  }
  // Point i is the tuple of the slice vals[3 * i : 3 * i + 3].
  const std::int64_t n = TRY(py_as_i64(count));
  const PyValue list = py_list_new(std::move(floats));
  std::vector<PyValue> points;
  for (std::int64_t i = 0; i < n; ++i) {
    const PyValue index = PyValue::from_int(i);
    const PyValue start = TRY(py_mul(three, index));
    const PyValue stop = TRY(py_add(TRY(py_mul(three, index)), three));
    const PyValue slice = TRY(py_getslice(list, TRY(py_as_i64(start)), TRY(py_as_i64(stop)), std::nullopt));
    points.push_back(py_tuple_new(slice.list_items()));
  }
  return py_list_new(std::move(points));
}

}  // namespace merido
