// The native stretches against the counted paths they stand for: the same
// outputs, residuals and work steps on random and degenerate point lists, and
// the same failing step when the work budget runs out part way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/model/dispatch.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/hull.hpp"
#include "geometry/topics/enclosing.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

using stretch_test::Outcome;

ProcedureInputs points_of(const std::vector<double>& coords) {
  ProcedureInputs inputs;
  inputs.emplace("points", BoundValue{coords});
  return inputs;
}

Outcome run(std::string_view key, const std::vector<double>& coords, bool native,
            std::uint64_t budget = kNoWorkBudget) {
  return stretch_test::run(key, points_of(coords), native, budget);
}

// The native and the counted run agree without a budget, and with budgets that
// end inside the run: both fail, at the same step.
void expect_same(std::string_view key, const std::vector<double>& coords, const std::string& label) {
  stretch_test::expect_same(key, points_of(coords), label, {0.0, 0.001, 0.77, 0.999}, false);
}

// Point sets where the fast paths decide most and where they must hand over:
// random ones, points on a circle and a parabola (every point a hull vertex),
// near-collinear and repeated points, a lattice with many equal distances,
// coordinates tiny enough to underflow and large enough to leave the native
// range, and an order in which every new point of the smallest enclosing
// circle falls outside the circle so far.
std::vector<std::pair<std::string, std::vector<double>>> point_sets(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::pair<std::string, std::vector<double>>> sets;
  auto add = [&](std::string name, auto point, int n) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) {
      const auto [x, y] = point(k, n);
      v.push_back(x);
      v.push_back(y);
    }
    sets.emplace_back(std::move(name), std::move(v));
  };
  for (const int n : {3, 4, 9, 40, 300}) {
    add("random " + std::to_string(n), [&](int, int) { return std::pair{unit(rng) * 10, unit(rng) * 10}; }, n);
  }
  for (const int n : {5, 64, 401}) {
    add("circle " + std::to_string(n), [](int k, int m) {
      const double t = 2 * M_PI * k / m;
      return std::pair{std::cos(t), std::sin(t)};
    }, n);
    add("parabola " + std::to_string(n), [](int k, int m) {
      const double x = static_cast<double>(k) / m;
      return std::pair{x, x * x};
    }, n);
  }
  add("thin", [&](int k, int) { return std::pair{static_cast<double>(k), 1e-13 * unit(rng)}; }, 60);
  add("lattice", [](int k, int) { return std::pair{static_cast<double>(k % 7), static_cast<double>(k / 7)}; }, 49);
  add("repeated", [](int k, int) { return std::pair{static_cast<double>(k % 3), 0.5}; }, 30);
  // Signed zeros, equal as coordinates, among repeats with equal x: the first
  // of equal points is the one kept.
  add("signed zeros", [](int k, int) {
    const double zero = k % 2 == 0 ? 0.0 : -0.0;
    return std::pair{k % 3 == 0 ? zero : static_cast<double>(k % 4), k % 5 == 0 ? zero : 1.0 + k % 3};
  }, 40);
  add("tiny", [&](int, int) { return std::pair{1e-300 * unit(rng), 1e-300 * unit(rng)}; }, 30);
  // Every point a hull vertex, at both ends of the float range, where the
  // filter works under a scale and the extents and circles in another unit.
  for (const double radius : {1e-300, 1e-150, 1e150, 1e300}) {
    add("circle of radius " + std::to_string(std::ilogb(radius)), [radius](int k, int m) {
      const double t = 2 * M_PI * k / m;
      return std::pair{radius * std::cos(t), radius * std::sin(t)};
    }, 64);
  }
  // Far from the origin and nearly straight: the doubles leave the turns and
  // the containment open, the decimals' integers decide them.
  add("parabola at 1e15", [](int k, int) { return std::pair{1e15 + k, static_cast<double>(k) * k}; }, 60);
  add("subnormal and huge", [&](int k, int) {
    return k % 3 == 0 ? std::pair{5e-324 * (k + 1), 1e300 * unit(rng)} : std::pair{1e300 * unit(rng), 4e-323 * k};
  }, 30);
  add("huge", [&](int, int) { return std::pair{1e200 * unit(rng), 1e149 * unit(rng)}; }, 30);
  add("spiral", [](int k, int) {
    const double r = 1 + k * 1e-3, t = k * 2.399963229728653;
    return std::pair{r * std::cos(t), r * std::sin(t)};
  }, 150);
  return sets;
}

TEST(NativeStretches, SameResultsAndWorkAsTheCountedPaths) {
  const unsigned seed = 20261215;
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const auto& [label, coords] : point_sets(seed)) {
    for (const char* key : {"min_enclosing_circle", "min_area_rectangle", "farthest_pair", "closest_pair",
                            "convex_hull", "polyline_length"}) {
      expect_same(key, coords, label);
    }
  }
}

// The Delaunay steps' exact tests: general position, three on a line and
// four on a circle, exactly and within rounding of it (where the doubles
// cannot decide), at the first triple or quadruple and late.
TEST(NativeStretches, DelaunayPositionTestsAsTheCountedSteps) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::pair<std::string, std::vector<double>>> sets;
  std::vector<double> random_points, near_circle, on_circle, lattice;
  for (int k = 0; k < 25; ++k) {
    random_points.insert(random_points.end(), {unit(rng) * 50, unit(rng) * 50});
    const double t = 0.25 * k + 0.1;
    near_circle.insert(near_circle.end(), {std::cos(t) * (1 + 1e-15 * k), std::sin(t)});
  }
  for (const double t : {0.0, 0.5, 1.0, 2.0}) on_circle.insert(on_circle.end(), {3 * std::cos(t), 3 * std::sin(t)});
  // A circle of rational points, (3, 4) and its mirror images, after others.
  std::vector<double> late_circle = random_points;
  late_circle.resize(30);
  late_circle.insert(late_circle.end(), {3, 4, -3, 4, 4, -3, 0, 5, -5, 0});
  for (int k = 0; k < 12; ++k) lattice.insert(lattice.end(), {static_cast<double>(k % 4), static_cast<double>(k / 4)});
  std::vector<double> late_line = random_points;
  late_line.resize(40);
  late_line.insert(late_line.end(), {0.1, 0.2, 0.3, 0.6, 0.7, 1.4});
  sets = {{"random", random_points}, {"near circle", near_circle}, {"on circle", on_circle},
          {"late circle", late_circle}, {"lattice", lattice}, {"late line", late_line},
          {"tiny", {1e-300, 2e-300, 3e-300, -1e-300, 5e-301, 7e-300}}, {"huge", {1e70, 1, -3e69, 2e70, 5, 1e71}}};
  for (const auto& [label, coords] : sets) expect_same("delaunay_voronoi_counts", coords, label);
  // Each kind of answer is among them.
  EXPECT_EQ(run("delaunay_voronoi_counts", late_circle, true).outputs,
            "Refused four points are concyclic: the Delaunay triangulation is not unique");
  EXPECT_EQ(run("delaunay_voronoi_counts", late_line, true).outputs,
            "Refused three points are collinear: not in general position");
  EXPECT_EQ(run("delaunay_voronoi_counts", random_points, true).outputs.substr(0, 13), "triangles=39 ");
}

// The hull's two chains, native and counted, on the same point sets, with
// budgets that end inside the chains: the same vertices (the same blocks) and
// the same steps, or the same failing step.
TEST(NativeStretches, HullChainsAsTheCountedLoops) {
  auto hull = [](const std::vector<double>& coords, bool native, std::uint64_t budget) {
    frame::native_stretches = native;
    std::vector<PyValue> points;
    for (std::size_t k = 0; k + 1 < coords.size(); k += 2) {
      points.push_back(py_tuple_new({PyValue::from_float(coords[k]), PyValue::from_float(coords[k + 1])}));
    }
    const PyValue list = py_list_new(points);
    const std::uint64_t before = work_count();
    if (budget != kNoWorkBudget) set_work_budget(before + budget);
    const PyResult r = monotone_chain_hull(list);
    std::string text = r.is_error() ? py_error_debug_text(r.error()) : "";
    if (r.has_value()) {
      // Positions in the input, so that a copied point would show.
      for (const PyValue& v : r.value().list_items()) {
        for (std::size_t k = 0; k < points.size(); ++k) {
          if (points[k].object() == v.object()) text += std::to_string(k) + " ";
        }
      }
    }
    Outcome out{text, "", work_count() - before};
    set_work_budget(kNoWorkBudget);
    clear_work_exceeded();
    frame::native_stretches = true;
    return out;
  };
  for (const auto& [label, coords] : point_sets(20261218)) {
    const Outcome counted = hull(coords, false, kNoWorkBudget);
    const Outcome native = hull(coords, true, kNoWorkBudget);
    EXPECT_EQ(native.outputs, counted.outputs) << label;
    ASSERT_EQ(native.work, counted.work) << label;
    for (const double part : {0.0, 0.2, 0.5, 0.8, 0.999}) {
      const auto budget = static_cast<std::uint64_t>(part * static_cast<double>(counted.work));
      const Outcome c = hull(coords, false, budget);
      const Outcome n = hull(coords, true, budget);
      EXPECT_EQ(n.outputs, c.outputs) << label << " budget " << budget;
      EXPECT_EQ(n.work, c.work) << label << " budget " << budget;
    }
  }
}

// The hull check's containment loop, native and counted, on reported hulls
// that pass and that leave a point outside (early, late, barely), with input
// points on an edge's line (which the float filter leaves to the rationals)
// and coordinates outside the filter's range.
TEST(NativeStretches, HullCheckContainmentAsTheCountedLoop) {
  auto check = [](const std::vector<double>& points, const std::vector<std::pair<double, double>>& hull, bool native,
                  std::uint64_t budget) {
    frame::native_stretches = native;
    std::vector<PyValue> vertices;
    for (const auto& [x, y] : hull) vertices.push_back(py_list_from_floats(std::vector<double>{x, y}));
    const PyValue inputs = py_dict_new({{py_str_new("points"), py_list_from_floats(points)}});
    const PyValue outputs = py_dict_new({{py_str_new("hull"), py_list_new(std::move(vertices))},
                                         {py_str_new("n_vertices"), PyValue::from_int(std::ssize(hull))},
                                         {py_str_new("area"), PyValue::from_float(1.0)},
                                         {py_str_new("perimeter"), PyValue::from_float(1.0)}});
    const std::uint64_t before = work_count();
    if (budget != kNoWorkBudget) set_work_budget(before + budget);
    const PyResult r = check_convex_hull(inputs, outputs);
    Outcome out{r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()), "", work_count() - before};
    set_work_budget(kNoWorkBudget);
    clear_work_exceeded();
    frame::native_stretches = true;
    return out;
  };
  const std::vector<std::pair<double, double>> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  std::vector<double> inside;
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> unit(0.0, 4.0);
  for (int k = 0; k < 200; ++k) inside.insert(inside.end(), {unit(rng), unit(rng)});
  inside.insert(inside.end(), {0, 0, 4, 0, 4, 4, 0, 4});
  auto with = [&](std::vector<double> extra, bool first) {
    std::vector<double> v = first ? extra : inside;
    v.insert(v.end(), (first ? inside : extra).begin(), (first ? inside : extra).end());
    return v;
  };
  const auto times = [](auto v, double scale) {
    for (auto& c : v) {
      if constexpr (std::is_same_v<std::decay_t<decltype(c)>, double>) {
        c *= scale;
      } else {
        c = {c.first * scale, c.second * scale};
      }
    }
    return v;
  };
  // The inside points at a scale, and one more point as given.
  const auto with_scaled = [&](std::vector<double> extra, double scale) {
    std::vector<double> v = times(inside, scale);
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  const struct {
    const char* what;
    std::vector<double> points;
    std::vector<std::pair<double, double>> hull;
  } rows[] = {
      {"all inside", inside, square},
      {"points on the edges", with({2, 0, 4, 1.5, 0.1, 4, 0, 0.3}, false), square},
      {"outside first", with({5, 2}, true), square},
      {"outside last", with({2, -1}, false), square},
      {"outside by a hair", with({2, -1e-300}, false), square},
      {"beyond the filter's range", with({1e-310, 1e-310}, true), square},
      {"on the line of a triangle's edge", {0, 0, 0.3, 0.1, 0.6, 0.2, 0.9, 0.3, 0.1, 1}, {{0, 0}, {0.9, 0.3}, {0.1, 1}}},
      {"a hull too small", inside, {{0, 0}, {4, 0}, {4, 4}}},
      // Under the filter's scale for the ends of the range.
      {"all inside, at 1e300", times(inside, 1e300), times(square, 1e300)},
      {"points on the edges, at 1e-300", times(with({2, 0, 4, 1.5, 0.1, 4, 0, 0.3}, false), 1e-300),
       times(square, 1e-300)},
      {"outside by a subnormal, at 1e-300", with_scaled({2e-300, -5e-324}, 1e-300), times(square, 1e-300)},
      {"outside by a unit in the last place, at 1e300", with_scaled({2e300, std::nextafter(0.0, -1.0)}, 1e300),
       times(square, 1e300)},
  };
  for (const auto& row : rows) {
    const Outcome counted = check(row.points, row.hull, false, kNoWorkBudget);
    const Outcome native = check(row.points, row.hull, true, kNoWorkBudget);
    EXPECT_EQ(native.outputs, counted.outputs) << row.what;
    EXPECT_EQ(native.work, counted.work) << row.what;
    for (const double part : {0.0, 0.3, 0.5, 0.9, 0.999}) {
      const auto budget = static_cast<std::uint64_t>(part * static_cast<double>(counted.work));
      const Outcome c = check(row.points, row.hull, false, budget);
      const Outcome n = check(row.points, row.hull, true, budget);
      EXPECT_EQ(n.outputs, c.outputs) << row.what << " budget " << budget;
      EXPECT_EQ(n.work, c.work) << row.what << " budget " << budget;
    }
  }
  // Both answers are among them.
  EXPECT_EQ(check(inside, square, true, kNoWorkBudget).outputs, "0.9375");  // the area 1.0 against 16.0
  EXPECT_EQ(check(with({2, -1e-300}, false), square, true, kNoWorkBudget).outputs, "False");
}

// A list above the cap is refused from its length with the steps of the full
// reading; at the cap, or with an odd count, it is read as before.
TEST(NativeStretches, OversizedListsRefusedAsTheFullReadingRefusesThem) {
  const struct {
    const char* key;
    std::size_t numbers;
  } rows[] = {
      {"convex_hull", 10002}, {"convex_hull", 10001}, {"convex_hull", 10000},
      {"min_enclosing_circle", 4002}, {"delaunay_voronoi_counts", 52}, {"farthest_pair", 20000},
  };
  for (const auto& row : rows) {
    std::vector<double> coords(row.numbers);
    for (std::size_t k = 0; k < coords.size(); ++k) coords[k] = static_cast<double>((k * 7919) % 1000);
    const Outcome counted = run(row.key, coords, false);
    const Outcome native = run(row.key, coords, true);
    EXPECT_EQ(native.outputs, counted.outputs) << row.key << " " << row.numbers;
    EXPECT_EQ(native.work, counted.work) << row.key << " " << row.numbers;
    for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{100}, counted.work - 1}) {
      EXPECT_EQ(run(row.key, coords, true, budget).work, run(row.key, coords, false, budget).work)
          << row.key << " " << row.numbers << " budget " << budget;
    }
  }
  EXPECT_EQ(run("convex_hull", std::vector<double>(10002, 1.0), true).outputs,
            "Refused points: allows at most 5000 points");
}

}  // namespace
}  // namespace merido
