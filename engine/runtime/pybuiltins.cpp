#include "engine/runtime/pybuiltins.hpp"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyfrac.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "engine/sym/pysym.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

constexpr std::string_view kEmptyMinMax = "min() arg is an empty sequence";

// Lists up to this length are sorted by insertion sort; a merge sort splits
// longer ones until its halves are this short.
constexpr std::size_t kInsertionSortMax = 20;

// The most digits the text rule of int() converts.
constexpr std::size_t kIntMaxStrDigits = 4300;

bool is_integer(const PyValue& v) { return v.is_int() || v.is_big_int(); }
bool is_integer_item(const PyValue& v) { return v.is_bool() || is_integer(v); }
bool is_float_summable(const PyValue& v) { return is_integer_item(v) || v.is_float() || v.is_mpf(); }

// ---- sorting ----

// A stable sort by py_order. A comparison that fails counts as "not before"
// and its error is held (a later one replaces it); the sort still runs to its
// end, and the caller returns the held error instead of the result.
class Sorter {
 public:
  PyStatus sort(std::vector<PyValue>& items) {
    mode_ = mode_of(items);
    const std::size_t n = items.size();
    if (n <= kInsertionSortMax) {
      insertion_sort(items.data(), n);
    } else {
      std::vector<PyValue> buffer(n / 2 + 1);
      merge_sort(items.data(), n, buffer.data());
    }
    if (held_) return std::move(*held_);
    return {};
  }

 private:
  // Floats, or tuples of floats, none of them a NaN: py_order compares them
  // on the doubles (tuples item by item, then by length) and never fails, so
  // the same merges run on the doubles directly. Fractions all in the small
  // form are ordered exactly on their pairs, as py_order orders them.
  enum class Mode { General, Floats, FloatTuples, SmallFractions };

  static bool plain_float(const PyValue& v) { return v.is_float() && !std::isnan(v.as_float()); }
  static bool small_fraction(const PyValue& v) { return v.is_fraction() && v.as_fraction_object().is_small(); }
  static SmallFraction pair_of(const PyValue& v) {
    const FractionObject& f = v.as_fraction_object();
    return {f.small_num(), f.small_den()};
  }

  static Mode mode_of(const std::vector<PyValue>& items) {
    if (std::all_of(items.begin(), items.end(), plain_float)) return Mode::Floats;
    if (std::all_of(items.begin(), items.end(), small_fraction)) return Mode::SmallFractions;
    const bool tuples = std::all_of(items.begin(), items.end(), [](const PyValue& v) {
      return v.is_tuple() && std::all_of(v.tuple_items().begin(), v.tuple_items().end(), plain_float);
    });
    return tuples ? Mode::FloatTuples : Mode::General;
  }

  static bool float_tuple_before(const PyValue& a, const PyValue& b) {
    const std::vector<PyValue>& x = a.tuple_items();
    const std::vector<PyValue>& y = b.tuple_items();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t k = 0; k < n; ++k) {
      const double p = x[k].as_float(), q = y[k].as_float();
      if (p != q) return p < q;
    }
    return x.size() < y.size();
  }

  bool before(const PyValue& a, const PyValue& b) {
    if (mode_ == Mode::FloatTuples) return float_tuple_before(a, b);
    if (mode_ == Mode::Floats) return a.as_float() < b.as_float();
    if (mode_ == Mode::SmallFractions) return small_fraction_cmp(pair_of(a), pair_of(b)) < 0;
    PyResultOf<Ordering> order = py_order(a, b);
    if (order.is_error()) {
      held_ = order.release_error();
      return false;
    }
    return order.value() == Ordering::Less;
  }

  void insertion_sort(PyValue* a, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
      PyValue x = std::move(a[i]);
      std::size_t j = i;
      while (j > 0 && before(x, a[j - 1])) {
        a[j] = std::move(a[j - 1]);
        --j;
      }
      a[j] = std::move(x);
    }
  }

  // Sorts a[0, n) using buffer[0, n/2 + 1) as scratch space.
  void merge_sort(PyValue* a, std::size_t n, PyValue* buffer) {
    if (n <= kInsertionSortMax) {
      insertion_sort(a, n);
      return;
    }
    const std::size_t mid = n / 2;
    merge_sort(a, mid, buffer);
    merge_sort(a + mid, n - mid, buffer);
    // The left half moves to the buffer; the merged run fills a from the front,
    // never overtaking the unread part of the right half.
    for (std::size_t k = 0; k < mid; ++k) buffer[k] = std::move(a[k]);
    std::size_t i = 0, j = mid, out = 0;
    while (i < mid && j < n) {
      // Equal items keep their order: the right one goes first only when it is
      // strictly before the left one.
      if (before(a[j], buffer[i])) {
        a[out++] = std::move(a[j++]);
      } else {
        a[out++] = std::move(buffer[i++]);
      }
    }
    while (i < mid) a[out++] = std::move(buffer[i++]);
  }

  std::optional<PyError> held_;
  Mode mode_ = Mode::General;
};

// ---- int() ----


PyResult int_from_text(const std::string& given) {
  auto invalid = [&] { return PyError::value("invalid literal for int() with base 10: " + py_str_repr(given)); };
  std::string_view rest = trim_white_space(given);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest.front() == '_' || rest.back() == '_') return invalid();
  std::string digits;
  digits.reserve(rest.size());
  char previous = 0;
  for (char c : rest) {
    if (c == '_') {
      if (previous == '_') return invalid();
    } else if (c >= '0' && c <= '9') {
      digits += c;
    } else {
      return invalid();
    }
    previous = c;
  }
  if (digits.size() > kIntMaxStrDigits) {
    return PyError::value("Exceeds the limit (" + std::to_string(kIntMaxStrDigits) +
                          " digits) for integer string conversion: value has " + std::to_string(digits.size()) +
                          " digits; use sys.set_int_max_str_digits() to increase the limit");
  }
  mpz_class value(digits, 10);
  if (negative) value = -value;
  return py_int_from_big_checked(std::move(value));
}

PyResult int_from_double(double d) {
  if (std::isnan(d)) return PyError::value("cannot convert float NaN to integer");
  if (std::isinf(d)) return PyError::overflow();
  mpz_class z;
  mpz_set_d(z.get_mpz_t(), d);  // truncates toward zero, exactly
  return py_int_from_big(std::move(z));
}

PyValue int_truncating(const mpq_class& q) {
  mpz_class z;
  mpz_tdiv_q(z.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
  return py_int_from_big(std::move(z));
}

// ---- combinations ----

// C(n, k), or nothing when it passes `cap`.
std::optional<std::uint64_t> binomial_up_to(std::uint64_t n, std::uint64_t k, std::uint64_t cap) {
  if (k > n - k) k = n - k;
  // c runs through C(n-k+i, i), which grows with i, so the first value past
  // the cap already decides; an overflowing product is past it too.
  std::uint64_t c = 1;
  for (std::uint64_t i = 1; i <= k; ++i) {
    std::uint64_t product;
    if (__builtin_mul_overflow(c, n - k + i, &product)) return std::nullopt;
    c = product / i;
    if (c > cap) return std::nullopt;
  }
  return c;
}

}  // namespace

PyResult py_len(const PyValue& x) {
  std::size_t n;
  switch (x.kind()) {
    case PyKind::Str: n = py_str_length(x); break;
    case PyKind::List: n = x.list_items().size(); break;
    case PyKind::Tuple: n = x.tuple_items().size(); break;
    case PyKind::Dict: n = x.dict_pairs().size(); break;
    case PyKind::Set: n = x.set_items().size(); break;
    default: return PyError::type("object has no len()");
  }
  return PyValue::from_int(static_cast<std::int64_t>(n));
}

PyResult py_min_max(std::span<const PyValue> args, bool maximum) {
  std::vector<PyValue> collected;
  std::span<const PyValue> items = args;
  if (args.size() == 1) {
    collected = TRY(py_iter_collect(args[0]));
    items = collected;
  }
  if (items.empty()) return PyError::value(std::string(kEmptyMinMax));
  std::size_t best = 0;
  for (std::size_t k = 1; k < items.size(); ++k) {
    const PyValue better = maximum ? TRY(py_lt(items[best], items[k])) : TRY(py_lt(items[k], items[best]));
    if (py_truthy(better)) best = k;
  }
  return items[best];
}

PyResult py_min_max_key(const PyValue& iterable, const PyValue& key, bool maximum) {
  // The items are clones taken up front, so a key function that changes the
  // iterable cannot move anything under this loop.
  const std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  if (items.empty()) return PyError::value(std::string(kEmptyMinMax));
  if (!key.is_function()) return PyError::type(std::string(msg::not_callable));
  std::size_t best = 0;
  PyValue best_key = TRY(py_call(key, std::span<const PyValue>(&items[0], 1)));
  for (std::size_t k = 1; k < items.size(); ++k) {
    PyValue item_key = TRY(py_call(key, std::span<const PyValue>(&items[k], 1)));
    const PyValue better = maximum ? TRY(py_lt(best_key, item_key)) : TRY(py_lt(item_key, best_key));
    if (py_truthy(better)) {
      best = k;
      best_key = std::move(item_key);
    }
  }
  return items[best];
}

PyResult py_sum(const PyValue& iterable, const std::optional<PyValue>& start) {
  const std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  PyValue total = start ? *start : PyValue::from_int(0);
  std::size_t k = 0;
  // Exact phase: integers added exactly.
  while (k < items.size() && is_integer(total) && is_integer_item(items[k])) {
    total = TRY(py_add(total, items[k]));
    ++k;
  }
  if (k == items.size()) return total;

  const bool all_real = is_float_summable(total) &&
                        std::all_of(items.begin() + static_cast<std::ptrdiff_t>(k), items.end(), is_float_summable);
  if (all_real) {
    // Floating-point phase: a compensated sum (Neumaier's variant of Kahan's),
    // natively, so it takes no work step.
    FloatSum sum(TRY(py_as_f64(total)));
    for (; k < items.size(); ++k) sum.add(TRY(py_as_f64(items[k])));
    return PyValue::from_float(sum.value());
  }

  for (; k < items.size(); ++k) total = TRY(py_add(total, items[k]));
  return total;
}

PyResult py_sorted(const PyValue& iterable, bool reverse) {
  std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  Sorter sorter;
  TRY(sorter.sort(items));
  if (reverse) std::reverse(items.begin(), items.end());
  return py_list_new(std::move(items));
}

PyResult py_list_sort(const PyValue& list) {
  if (!list.is_list()) return PyError::type("sort of a non-list");
  // Sorted as a copy and put back whole, so a failed sort leaves the list as
  // it was.
  std::vector<PyValue> items = list.list_items();
  Sorter sorter;
  TRY(sorter.sort(items));
  list.list_items() = std::move(items);
  return PyValue::none();
}

PyResult py_map(const PyValue& function, const PyValue& iterable) {
  const std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  std::vector<PyValue> results;
  results.reserve(items.size());
  for (const PyValue& item : items) {
    // py_call refuses a non-function, so an empty iterable never fails.
    results.push_back(TRY(py_call(function, std::span<const PyValue>(&item, 1))));
  }
  return py_list_new(std::move(results));
}

PyResult py_zip(const PyValue& a, const PyValue& b) {
  const std::vector<PyValue> first = TRY(py_iter_collect(a));
  const std::vector<PyValue> second = TRY(py_iter_collect(b));
  const std::size_t n = std::min(first.size(), second.size());
  std::vector<PyValue> pairs;
  pairs.reserve(n);
  for (std::size_t k = 0; k < n; ++k) pairs.push_back(py_tuple_new({first[k], second[k]}));
  return py_list_new(std::move(pairs));
}

PyResult py_enumerate(const PyValue& iterable) {
  std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  std::vector<PyValue> pairs;
  pairs.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    pairs.push_back(py_tuple_new({PyValue::from_int(static_cast<std::int64_t>(k)), std::move(items[k])}));
  }
  return py_list_new(std::move(pairs));
}

PyResult py_reversed(const PyValue& iterable) {
  std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  std::reverse(items.begin(), items.end());
  return py_list_new(std::move(items));
}

PyResult py_combinations(const PyValue& iterable, const PyValue& r) {
  const std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  if (r.is_none()) return unsupported_operand("combinations");
  const std::int64_t r_value = TRY(py_as_i64(r));
  if (r_value < 0) return PyError::value("r must be non-negative");
  const std::size_t n = items.size();
  const auto width = static_cast<std::uint64_t>(r_value);
  if (width > n) return py_list_new({});
  if (width == 0) return py_list_new({py_tuple_new({})});

  // The count and the item slots it needs are known before anything is built.
  const std::optional<std::uint64_t> count = binomial_up_to(n, width, kMaxCombinations);
  std::uint64_t slots;
  if (!count || __builtin_mul_overflow(*count, width, &slots) || slots > kMaxCombinationItems) {
    return PyError::unsupported(std::string(msg::int_beyond_64_bits));
  }

  const auto k = static_cast<std::size_t>(width);
  std::vector<std::size_t> at(k);
  for (std::size_t p = 0; p < k; ++p) at[p] = p;
  std::vector<PyValue> result;
  result.reserve(static_cast<std::size_t>(*count));
  while (true) {
    std::vector<PyValue> tuple;
    tuple.reserve(k);
    for (std::size_t p : at) tuple.push_back(items[p]);
    result.push_back(py_tuple_new(std::move(tuple)));
    // Raise the rightmost position that can still rise; the ones right of it
    // follow on consecutively.
    std::size_t p = k;
    while (p > 0 && at[p - 1] == n - k + (p - 1)) --p;
    if (p == 0) break;
    ++at[p - 1];
    for (std::size_t q = p; q < k; ++q) at[q] = at[q - 1] + 1;
  }
  return py_list_new(std::move(result));
}

PyResult py_set(const PyValue& iterable) {
  std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  return py_set_new(py_distinct_values(std::move(items)));
}

PyResult py_float(const PyValue& x) {
  if (x.is_str()) {
    const std::optional<double> d = parse_decimal(x.as_str());
    if (!d) return PyError::value("could not convert string to float: " + py_str_repr(x.as_str()));
    return PyValue::from_float(*d);
  }
  return PyValue::from_float(TRY(py_as_f64(x)));
}

PyResult py_int(const PyValue& x) {
  switch (x.kind()) {
    case PyKind::Bool: return PyValue::from_int(x.as_bool() ? 1 : 0);
    case PyKind::Int:
    case PyKind::BigInt: return x;
    case PyKind::Float: return int_from_double(x.as_float());
    case PyKind::Fraction: {
      // C++ division truncates toward zero as int() does; -2^63 / 1 is the
      // one quotient that could overflow, and it does not.
      const FractionObject& f = x.as_fraction_object();
      if (f.is_small()) return PyValue::from_int(f.small_num() / f.small_den());
      return int_truncating(f.value());
    }
    case PyKind::Sym: {
      const SymExpr& e = py_sym_of(x);
      if (e.kind() == SymKind::Rational) return int_truncating(e.rational_value());
      return int_from_double(TRY(py_as_f64(x)));
    }
    case PyKind::Mpf: return int_from_double(TRY(py_as_f64(x)));
    case PyKind::Str: return int_from_text(x.as_str());
    default: return unsupported_operand("int");
  }
}

PyResult py_complex(const PyValue& re, const PyValue& im) {
  const auto a = py_as_complex(re);
  if (!a) return unsupported_operand("complex");
  const auto b = py_as_complex(im);
  if (!b) return unsupported_operand("complex");
  return PyValue::from_complex(a->first - b->second, b->first + a->second);
}

PyResult py_fraction(const PyValue& x) {
  switch (x.kind()) {
    case PyKind::Float: {
      if (const std::optional<SmallFraction> q = small_fraction_of_double(x.as_float())) return py_fraction_small(*q);
      return py_fraction_new(TRY(py_as_integer_ratio(x.as_float())));
    }
    case PyKind::Str: return py_fraction_from_str(x.as_str());
    case PyKind::Fraction: return x;
    case PyKind::Bool:
    case PyKind::Int:
    case PyKind::BigInt: {
      if (const std::optional<SmallFraction> q = small_fraction_of(x)) return py_fraction_small(*q);
      return py_fraction_new(*py_to_rational(x));
    }
    default: return PyError::type("argument should be a string or a Rational instance");
  }
}

PyResult py_comb2(const PyValue& n) {
  switch (n.kind()) {
    case PyKind::Bool: return PyValue::from_int(0);
    case PyKind::Int: {
      const std::int64_t v = n.as_int();
      if (v < 0) return PyError::value("n must be a non-negative integer");
      if (v < 2) return PyValue::from_int(0);
      // One of v and v - 1 is even, so the halving is exact.
      mpz_class pairs = mpz_class(static_cast<long>(v)) * mpz_class(static_cast<long>(v - 1));
      mpz_tdiv_q_2exp(pairs.get_mpz_t(), pairs.get_mpz_t(), 1);
      return py_int_from_big_checked(std::move(pairs));
    }
    case PyKind::BigInt: return PyError::unsupported(std::string(msg::int_beyond_64_bits));
    default: return PyError::type("an integer is required");
  }
}

}  // namespace merido
