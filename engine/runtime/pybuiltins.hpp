// The runtime's builtin functions: counting, extremes, sums, sorting, pairing
// and numbering of items, combinations, and the number constructors.
//
// Arguments are borrowed; a result that holds items holds clones of them.
// Every builtin that takes an iterable first collects its items with
// py_iter_collect, so a non-iterable fails Type "object is not iterable" before
// anything else happens. The builtins take no work step of their own: work is
// counted only by the operators they call (py_lt in min and max, py_add in sum);
// sorting compares with py_order, which counts none.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/runtime/py.hpp"

namespace merido {

// len: the characters of a str, the items of a list, tuple, dict or set.
PyResult py_len(const PyValue& x);

// min and max of a run of values: one value is an iterable whose items are
// compared, two or more are compared themselves. An item replaces the best so far
// only when py_lt says it is strictly better, so of equal items the first wins.
PyResult py_min_max(std::span<const PyValue> args, bool maximum);

// The work of min or max over `items` numbers (and of a running extreme
// written out as they keep it): one < for every item after the first.
constexpr std::uint64_t min_max_steps(std::uint64_t items) { return items > 0 ? (items - 1) * kOperatorSteps : 0; }

// min and max by the key function's result; the item is returned, not its key.
// The key is called once per item, in order.
PyResult py_min_max_key(const PyValue& iterable, const PyValue& key, bool maximum);

// The float phase of sum(): Neumaier's variant of Kahan's compensated sum.
// Each term is added with add(); value() is the total as sum() gives it.
class FloatSum {
 public:
  explicit FloatSum(double start = 0.0) : s_(start) {}
  void add(double x) {
    const double t = s_ + x;
    if (std::fabs(s_) >= std::fabs(x)) {
      c_ += (s_ - t) + x;
    } else {
      c_ += (x - t) + s_;
    }
    s_ = t;
  }
  double value() const { return c_ != 0.0 && std::isfinite(c_) ? s_ + c_ : s_; }

 private:
  double s_;
  double c_ = 0.0;
};

// sum: exact integer adds while the total and the items are integers, then
// either a compensated floating-point sum of the rest (when every remaining item
// is a real machine number or an mpf; no work is counted there), or py_add of
// each remaining item in order.
PyResult py_sum(const PyValue& iterable, const std::optional<PyValue>& start = std::nullopt);

// sorted: a new list in the stable order of py_order; with `reverse` the
// ascending result is reversed as a whole.
PyResult py_sorted(const PyValue& iterable, bool reverse = false);

// list.sort(): sorts a list in place and gives None; on a failed comparison
// the list keeps its order.
PyResult py_list_sort(const PyValue& list);

// map: the list of the function's results for each item.
PyResult py_map(const PyValue& function, const PyValue& iterable);

// zip of two iterables: a list of 2-tuples, as long as the shorter one.
PyResult py_zip(const PyValue& a, const PyValue& b);

// enumerate: a list of (index, item) tuples counting from 0.
PyResult py_enumerate(const PyValue& iterable);

// reversed: a new list of the items in reverse order.
PyResult py_reversed(const PyValue& iterable);

// itertools.combinations: the r-tuples of items in lexicographic order of their
// positions, refused before any tuple is built when there would be too many.
PyResult py_combinations(const PyValue& iterable, const PyValue& r);
inline constexpr std::size_t kMaxCombinations = 10'000'000;
// The item slots of all the tuples together; past this the result would not
// fit in memory, so it is refused as too many combinations are.
inline constexpr std::size_t kMaxCombinationItems = std::size_t{1} << 26;

// set: the items with later equal ones dropped, in order of first appearance.
PyResult py_set(const PyValue& iterable);

// The number constructors.
PyResult py_float(const PyValue& x);
PyResult py_int(const PyValue& x);
PyResult py_complex(const PyValue& re, const PyValue& im);
PyResult py_fraction(const PyValue& x);

// n·(n−1)/2, exactly: the number of unordered pairs of n things.
PyResult py_comb2(const PyValue& n);

}  // namespace merido
