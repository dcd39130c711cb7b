// The vocabulary of the capability procedures: short names for the runtime
// values and operations they are written in.
//
// A procedure is written step by step on runtime values, each operation the
// runtime's own (counted where the runtime counts it), each failure returned at
// once with TRY. These helpers only shorten the writing; they add no step.
#pragma once

#include <array>
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/py.hpp"
#include "engine/pybuiltins.hpp"
#include "engine/pycmp.hpp"
#include "engine/pymath.hpp"
#include "engine/pyops.hpp"
#include "engine/pypow.hpp"
#include "engine/pysub.hpp"

namespace merido::frame {

inline PyValue num(double x) { return PyValue::from_float(x); }
inline PyValue integer(std::int64_t n) { return PyValue::from_int(n); }
inline PyValue text(std::string_view t) { return py_str_new(t); }

// math.pi.
inline PyValue pi() { return PyValue::from_float(3.141592653589793); }

// A refusal: the Value error whose message reaches the user.
inline PyError refuse(std::string message) { return PyError::value(std::move(message)); }

// d[key] for a dict of named values (inputs or outputs).
inline PyResult item(const PyValue& dict, std::string_view key) { return py_getitem(dict, py_str_new(key)); }

// Building values from the results of steps: write tuple_of(a, TRY(b)), never
// tuple_of({a, TRY(b)}). An early return out of a braced list leaves the items
// already built in it unreleased; function arguments are always released.

// A result dict from key, value, key, value, ..., keys in the given order.
inline void add_entries(std::vector<PyPair>&) {}
template <class V, class... Rest>
void add_entries(std::vector<PyPair>& pairs, std::string_view key, V&& value, Rest&&... rest) {
  pairs.emplace_back(py_str_new(key), PyValue(std::forward<V>(value)));
  add_entries(pairs, std::forward<Rest>(rest)...);
}
template <class... A>
PyValue result_dict(std::string_view key, A&&... rest) {
  std::vector<PyPair> pairs;
  pairs.reserve(sizeof...(A) / 2 + 1);
  add_entries(pairs, key, std::forward<A>(rest)...);
  return py_dict_new(std::move(pairs));
}

// A tuple or list of the given values, in order.
template <class... V>
  requires(std::convertible_to<V, PyValue> && ...)
PyValue tuple_of(V&&... items) {
  return py_tuple_new(std::vector<PyValue>{PyValue(std::forward<V>(items))...});
}
template <class... V>
  requires(std::convertible_to<V, PyValue> && ...)
PyValue list_of(V&&... items) {
  return py_list_new(std::vector<PyValue>{PyValue(std::forward<V>(items))...});
}

// The values as a fixed array, for the builtins that take a run of arguments.
template <class... V>
  requires(std::convertible_to<V, PyValue> && ...)
std::array<PyValue, sizeof...(V)> values(V&&... items) {
  return {PyValue(std::forward<V>(items))...};
}

// max(...) and min(...) of the runtime over the arguments (one argument: over
// its items), comparing with <, the first of equals kept.
template <class... V>
  requires(std::convertible_to<V, PyValue> && ...)
PyResult max_value(V&&... items) {
  const std::array<PyValue, sizeof...(V)> args{PyValue(std::forward<V>(items))...};
  return py_min_max(args, true);
}
template <class... V>
  requires(std::convertible_to<V, PyValue> && ...)
PyResult min_value(V&&... items) {
  const std::array<PyValue, sizeof...(V)> args{PyValue(std::forward<V>(items))...};
  return py_min_max(args, false);
}

// A result dict with its keys in the given order.
inline PyValue result_dict(std::initializer_list<std::pair<std::string_view, PyValue>> items) {
  std::vector<PyPair> pairs;
  pairs.reserve(items.size());
  for (const auto& [key, value] : items) pairs.emplace_back(py_str_new(key), value);
  return py_dict_new(std::move(pairs));
}

// A list or tuple of values, in order.
inline PyValue list_of(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
inline PyValue tuple_of(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }

}  // namespace merido::frame
