// The exact native stretch of the triangle sides against the counted path it
// stands for: validate_triangle_sides, triangle_classify (and triangle_cevians,
// which validates the same way) and check_triangle_classify give the same
// answer or the same error (kind and message), take the same work steps, and
// fail at the same step under every budget from none to the whole count, for
// every order of the sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyfrac.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/topics/circles_triangles.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

PyValue f(double x) { return PyValue::from_float(x); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }

using stretch_test::dict_of;

using Sides = std::array<PyValue, 3>;

struct Outcome {
  std::string answer;
  std::uint64_t work = 0;
  bool exceeded = false;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << o.answer << " after " << o.work << " steps" << (o.exceeded ? " (limit reached)" : "");
}

// One call, natively or counted, under a budget of `budget` steps from now
// (none: unlimited).
template <class Call>
Outcome run(const Call& call, bool native, std::uint64_t budget = kNoWorkBudget) {
  frame::native_stretches = native;
  const std::uint64_t before = work_count();
  if (budget != kNoWorkBudget) set_work_budget(before + budget);
  const PyResult r = call();
  Outcome out{r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()), work_count() - before,
              work_exceeded()};
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  frame::native_stretches = true;
  return out;
}

// The same outcome both ways without a budget and under every budget from 0
// to one past the whole count (up to `sweep` steps, then the last two).
template <class Call>
void expect_same(const Call& call, const std::string& label, std::uint64_t sweep = UINT64_MAX) {
  const Outcome counted = run(call, false);
  const Outcome native = run(call, true);
  ASSERT_EQ(native, counted) << label;
  std::vector<std::uint64_t> budgets;
  for (std::uint64_t b = 0; b <= counted.work && b <= sweep; ++b) budgets.push_back(b);
  if (counted.work > sweep) budgets.push_back(counted.work - 1);
  budgets.push_back(counted.work);
  for (const std::uint64_t b : budgets) {
    EXPECT_EQ(run(call, true, b), run(call, false, b)) << label << " budget " << b;
  }
}

std::string label_of(const Sides& s) { return repr(s[0]) + ", " + repr(s[1]) + ", " + repr(s[2]); }

// The triples, each to be taken in every order: random small integers,
// three-decimal values and random doubles (whose shortest texts run to 17
// digits, some beyond the scaled form), and the cases that decide something:
// right triangles as written and scaled, equal sides, flat and impossible
// triples, magnitudes far from 1 and subnormals (beyond the scaled form),
// numerators at the edge of 64 bits, zero, negative and non-finite sides,
// ints, and kinds the native path leaves alone (a bool, a big int, a
// Fraction, a str).
std::vector<Sides> side_triples(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> small(1, 12);
  std::uniform_int_distribution<int> thousandths(1, 100000);
  std::uniform_real_distribution<double> wide(0.001, 1000.0);
  std::vector<Sides> triples;
  for (int k = 0; k < 8; ++k) triples.push_back({f(small(rng)), f(small(rng)), f(small(rng))});
  for (int k = 0; k < 8; ++k) {
    triples.push_back({f(thousandths(rng) / 1000.0), f(thousandths(rng) / 1000.0), f(thousandths(rng) / 1000.0)});
  }
  for (int k = 0; k < 8; ++k) triples.push_back({f(wide(rng)), f(wide(rng)), f(wide(rng))});
  // Two equal random sides, the third between them and beyond.
  for (int k = 0; k < 3; ++k) {
    const double x = wide(rng);
    triples.push_back({f(x), f(x), f(x * 0.75)});
    triples.push_back({f(x), f(x), f(x * 1.5)});
  }
  const double two62 = 0x1p62;
  const std::vector<Sides> fixed = {
      {f(3), f(4), f(5)},
      {f(0.3), f(0.4), f(0.5)},
      {f(0.5), f(1.2), f(1.3)},
      {f(30), f(40), f(50)},
      {f(3e-5), f(4e-5), f(5e-5)},
      {f(3e18), f(4e18), f(5e18)},
      {f(5), f(12), f(13)},
      {f(1), f(1), f(1.4142135623730951)},
      {f(2), f(2), f(2)},
      {f(0.1), f(0.1), f(0.1)},
      {f(5), f(5), f(8)},
      {f(4), f(4), f(5)},
      {f(7), f(8), f(9)},
      {f(6), f(5), f(8)},
      {f(0.1), f(0.2), f(0.3)},
      {f(1), f(2), f(3)},
      {f(1), f(1), f(3)},
      {f(1e-300), f(1e-300), f(1e-300)},
      {f(1e300), f(1e300), f(1.5e300)},
      {f(1e300), f(1), f(1e300)},
      {f(5e-324), f(5e-324), f(5e-324)},
      {f(1e-310), f(2e-310), f(2.5e-310)},
      {f(two62), f(two62), f(two62)},
      {f(9.2e18), f(9.2e18), f(9.2e18)},
      {f(9.3e18), f(9.3e18), f(1)},
      {f(9.2e17), f(9.2e17), f(0.1)},
      {f(1e18), f(1e18), f(0.1)},
      {f(0.1234567890123456), f(0.2), f(0.3)},
      {f(0), f(4), f(5)},
      {f(-0.0), f(4), f(5)},
      {f(3), f(0), f(-1)},
      {f(-1), f(-1), f(-1)},
      {f(3), f(kNan), f(-1)},
      {f(3), f(4), f(-kInf)},
      {f(kInf), f(kInf), f(kInf)},
      {i(3), i(4), i(5)},
      {i(2), f(2), i(2)},
      {i(0), i(4), i(5)},
      {i(std::int64_t{1} << 62), i(std::int64_t{1} << 62), i(1)},
      {i(INT64_MAX), i(INT64_MAX), i(INT64_MAX)},
      {PyValue::from_bool(true), f(1), f(1)},
      {f(1), f(1), py_fraction_new(mpq_class(1, 3))},
      {f(1), py_str_new("1"), f(1)},
      {f(-1), py_str_new("1"), f(1)},
      {f(1), f(1), py_int_from_big(mpz_class(1) << 70)},
  };
  triples.insert(triples.end(), fixed.begin(), fixed.end());
  return triples;
}

// The sides in every order.
std::vector<Sides> orders_of(const Sides& s) {
  std::array<int, 3> p{0, 1, 2};
  std::vector<Sides> out;
  do {
    out.push_back({s[p[0]], s[p[1]], s[p[2]]});
  } while (std::next_permutation(p.begin(), p.end()));
  return out;
}

TEST(TriangleStretches, ValidationAndClassificationAsTheCountedPath) {
  const std::uint64_t seed = 20261216;
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const Sides& triple : side_triples(seed)) {
    for (const Sides& s : orders_of(triple)) {
      const std::string label = label_of(s);
      expect_same([&] { return validate_triangle_sides(s[0], s[1], s[2]); }, "validate " + label);
      expect_same([&] { return triangle_classify(s[0], s[1], s[2]); }, "classify " + label);
      // The cevians' own steps follow the validation's five.
      expect_same([&] { return triangle_cevians(s[0], s[1], s[2]); }, "cevians " + label, 8);
    }
  }
}

// The check on the inputs dict as the runner passes it, against the solve's
// words, each word wrong in turn, a word that is not a str, a missing word,
// and outputs that are not a dict; and on inputs no request passes it with:
// ints, zero and negative sides (a zero denominator is ZeroDivision), a
// missing side, and non-finite ones (the Fraction reader's error). One
// negative side makes the denominator negative, so the cosine's sign is the
// excess's reversed.
TEST(TriangleStretches, CheckAsTheCountedPath) {
  const std::uint64_t seed = 20261217;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const PyValue words = dict_of({{"by_sides", py_str_new("scalene")}, {"by_angles", py_str_new("acute")}});
  const std::vector<PyValue> other_outputs = {
      dict_of({{"by_sides", py_str_new("isosceles")}, {"by_angles", py_str_new("acute")}}),
      dict_of({{"by_sides", py_str_new("scalene")}, {"by_angles", py_str_new("obtuse")}}),
      dict_of({{"by_sides", py_str_new("equilateral")}, {"by_angles", py_str_new("right")}}),
      dict_of({{"by_sides", i(3)}, {"by_angles", py_str_new("right")}}),
      dict_of({{"by_angles", py_str_new("right")}}),
      dict_of({{"by_sides", py_str_new("scalene")}}),
      PyValue::none(),
  };
  std::vector<Sides> triples = side_triples(seed);
  triples.push_back({f(-3), f(4), f(5)});
  triples.push_back({f(-2), f(4), f(5)});
  triples.push_back({f(-3), f(-4), f(5)});
  triples.push_back({f(0), f(0), f(0)});
  triples.push_back({f(-5), f(-5), f(-8)});
  for (const Sides& triple : triples) {
    for (const Sides& s : orders_of(triple)) {
      const std::string label = label_of(s);
      const PyValue inputs = dict_of({{"a", s[0]}, {"b", s[1]}, {"c", s[2]}});
      const PyResult solved = triangle_classify(s[0], s[1], s[2]);
      const PyValue outputs = solved.is_error() ? words : solved.value();
      expect_same([&] { return check_triangle_classify(inputs, outputs); }, "check " + label);
      for (const PyValue& other : other_outputs) {
        expect_same([&] { return check_triangle_classify(inputs, other); }, "check " + label + " " + repr(other));
      }
    }
  }
  // The inputs in another order of keys, one missing, and not a dict.
  const std::vector<PyValue> odd_inputs = {
      dict_of({{"c", f(5)}, {"b", f(4)}, {"a", f(3)}}),
      dict_of({{"a", f(3)}, {"c", f(5)}}),
      dict_of({{"a", f(3)}, {"b", f(4)}, {"c", f(5)}, {"d", f(kNan)}}),
      PyValue::none(),
  };
  for (const PyValue& inputs : odd_inputs) {
    expect_same([&] { return check_triangle_classify(inputs, words); }, "check " + repr(inputs));
  }
}

// Through the dispatcher, solve and check together, as a request runs them.
TEST(TriangleStretches, DispatchAsTheCountedPath) {
  const std::vector<std::array<double, 3>> rows = {
      {3, 4, 5}, {0.3, 0.4, 0.5}, {0.5, 1.2, 1.3}, {5, 5, 8}, {2, 2, 2}, {0.1, 0.2, 0.3}, {1e300, 1e300, 1e300}};
  for (const auto& row : rows) {
    const ProcedureInputs inputs = capability_test::inputs_of({{"a", row[0]}, {"b", row[1]}, {"c", row[2]}});
    const std::string label = repr(f(row[0])) + ", " + repr(f(row[1])) + ", " + repr(f(row[2]));
    for (const char* key : {"triangle_classify", "triangle_cevians"}) {
      stretch_test::expect_same(key, inputs, label, {0.0, 0.3, 0.6, 0.9}, true);
    }
  }
}

}  // namespace
}  // namespace merido
