// The vocabulary of the capability procedures: short names for the runtime
// values and operations they are written in.
//
// A procedure is written step by step on runtime values, each operation the
// runtime's own (counted where the runtime counts it), each failure returned at
// once with TRY. These helpers only shorten the writing; they add no step.
#pragma once

#include <cmath>
#include <array>
#include <concepts>
#include <span>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/binding.hpp"

namespace merido::frame {

// A native stretch of `steps` counted operations takes its work steps at once:
// true when the budget can take them all (the stretch then runs without a step
// of its own), false when it cannot, and the caller runs the counted path,
// which fails at the same step as it always did.
// The native stretches can be switched off on a thread, so that a test can
// compare them with the counted path they stand for.
inline thread_local bool native_stretches = true;

inline bool take_work(std::uint64_t steps) {
  WorkState& w = work_state;
  if (w.count > w.budget || steps > w.budget - w.count) return false;
  w.count += steps;
  return true;
}

// f() with its work steps not counted and no budget in its way: the second
// look of a check, which stands for no step of the procedure, so that a
// request's work stays what the plain check made it. The work state is as it
// was before the call once f returns.
template <class F>
auto uncounted(F&& f) {
  const WorkState saved = work_state;
  work_state.budget = UINT64_MAX;
  auto result = f();
  work_state = saved;
  return result;
}

// The double that the runtime's float arithmetic makes of an operand beside a
// float: a float as it is, an int as its nearest double. None for every other
// kind (a bool, a big int, a Fraction, ...), which a native stretch leaves to
// the counted path.
inline std::optional<double> float_operand(const PyValue& v) {
  if (v.is_float()) return v.as_float();
  if (v.is_int()) return static_cast<double>(v.as_int());
  return std::nullopt;
}

// Whether v is a float or int whose double is normal (finite, neither zero
// nor subnormal), and whether it is finite.
inline bool is_normal_float(const PyValue& v) {
  const std::optional<double> x = float_operand(v);
  return x && std::isnormal(*x);
}
inline bool is_finite_float(const PyValue& v) {
  const std::optional<double> x = float_operand(v);
  return x && std::isfinite(*x);
}

inline PyValue num(double x) { return PyValue::from_float(x); }
inline PyValue integer(std::int64_t n) { return PyValue::from_int(n); }
inline PyValue text(std::string_view t) { return py_str_new(t); }

// math.pi.
inline PyValue pi() { return PyValue::from_float(3.141592653589793); }

// A refusal: the Value error whose message reaches the user.
inline PyError refuse(std::string message) { return PyError::value(std::move(message)); }

// d[key] for a dict of named values (inputs or outputs). A str key equals
// only a str of the same text, so a dict's pairs are searched by text without
// making the key a value; anything else, and a missing key, is the
// subscript's own.
inline PyResult item(const PyValue& dict, std::string_view key) {
  if (dict.is_dict()) {
    for (const auto& [k, v] : dict.dict_pairs()) {
      if (k.is_str() && k.as_str() == key) return v;
    }
  }
  return py_getitem(dict, py_str_new(key));
}

// A tuple of two floats: the points the procedures build and measure.
inline bool is_float_pair(const PyValue& p) {
  return p.is_tuple() && p.tuple_items().size() == 2 && p.tuple_items()[0].is_float() &&
         p.tuple_items()[1].is_float();
}

// math.dist(p, q). Two pairs of floats are measured without collecting their
// items into new lists, with the norm math.dist computes of the two
// differences; anything else is math.dist itself. No work step.
inline PyResult dist(const PyValue& p, const PyValue& q) {
  if (is_float_pair(p) && is_float_pair(q)) {
    const std::vector<PyValue>& a = p.tuple_items();
    const std::vector<PyValue>& b = q.tuple_items();
    return PyValue::from_float(hypot_of_two(std::fabs(a[0].as_float() - b[0].as_float()),
                                            std::fabs(a[1].as_float() - b[1].as_float())));
  }
  return py_math_dist(p, q);
}

// Values built from the results of steps are written as braced lists, such as
// tuple_of({a, TRY(b)}): the items are evaluated left to right, and when a step
// fails the items already built are released. (A std::initializer_list or a
// std::array would keep its items on such an early return: those types are not
// used for values.)
class Values {
 public:
  template <class... V>
    requires(std::convertible_to<V, PyValue> && ...)
  Values(V&&... items) {
    items_.reserve(sizeof...(V));
    (items_.emplace_back(std::forward<V>(items)), ...);
  }
  Values(std::vector<PyValue> items) : items_(std::move(items)) {}

  operator std::span<const PyValue>() const { return items_; }
  std::size_t size() const { return items_.size(); }
  const PyValue& operator[](std::size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::vector<PyValue> release() && { return std::move(items_); }

 private:
  std::vector<PyValue> items_;
};

// One item of a result dict; an entry without key stands for no entry.
struct Entry {
  std::string_view key;
  PyValue value;
};

// The items of a result dict, written as a braced list of {key, value} pairs
// (at most twelve), keys in the given order.
class Entries {
 public:
  Entries(Entry e1 = {}, Entry e2 = {}, Entry e3 = {}, Entry e4 = {}, Entry e5 = {}, Entry e6 = {}, Entry e7 = {},
          Entry e8 = {}, Entry e9 = {}, Entry e10 = {}, Entry e11 = {}, Entry e12 = {}) {
    for (Entry* e : {&e1, &e2, &e3, &e4, &e5, &e6, &e7, &e8, &e9, &e10, &e11, &e12}) {
      if (!e->key.empty()) pairs_.emplace_back(interned_name(e->key), std::move(e->value));
    }
  }
  std::vector<PyPair> release() && { return std::move(pairs_); }

 private:
  std::vector<PyPair> pairs_;
};

// The items of a tuple assignment: exactly N of them, else Value "unpack". A
// tuple of N is read in place; anything else is collected, as unpacking does.
template <std::size_t N>
PyResultOf<std::array<PyValue, N>> unpack(const PyValue& seq) {
  if (seq.is_tuple() && seq.tuple_items().size() == N) {
    std::array<PyValue, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = seq.tuple_items()[i];
    return out;
  }
  std::vector<PyValue> items = TRY(py_iter_collect(seq));
  if (items.size() != N) return refuse(std::string(msg::unpack));
  std::array<PyValue, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = std::move(items[i]);
  return out;
}

// A result dict with its keys in the given order.
inline PyValue result_dict(Entries entries) { return py_dict_new(std::move(entries).release()); }

// A list or tuple of values, in order.
inline PyValue list_of(Values items) { return py_list_new(std::move(items).release()); }
inline PyValue tuple_of(Values items) { return py_tuple_new(std::move(items).release()); }

// max(...) and min(...) of the runtime over the arguments (one argument: over
// its items), comparing with <, the first of equals kept.
inline PyResult max_of(const Values& items) { return py_min_max(items, true); }
inline PyResult min_of(const Values& items) { return py_min_max(items, false); }

// seq[i] for an int position.
inline PyResult at(const PyValue& seq, std::int64_t i) { return py_getitem(seq, integer(i)); }

// math.<name>(x) and math.sqrt(x).
inline PyResult math1(std::string_view name, const PyValue& x) { return py_math_call(name, x); }
inline PyResult sqrt_of(const PyValue& x) { return py_math_call("sqrt", x); }

// A bool value, and a comparison of the runtime read as a C++ bool.
inline PyValue truth(bool b) { return PyValue::from_bool(b); }
inline PyResultOf<bool> lt(const PyValue& a, const PyValue& b) { return py_truthy(TRY(py_lt(a, b))); }
inline PyResultOf<bool> le(const PyValue& a, const PyValue& b) { return py_truthy(TRY(py_le(a, b))); }

// The (value, reference) pair that the checks compare.
inline PyValue pair(PyValue value, PyValue reference) { return tuple_of({std::move(value), std::move(reference)}); }

}  // namespace merido::frame
