// The native stretches of the proximity and polygon procedures against the
// counted paths they stand for: the same outputs, residuals and work steps on
// random and degenerate inputs, and the same failing step when the work
// budget runs out part way through a stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
#include "geometry/model/dispatch.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/topics/proximity.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {


using Inputs = std::vector<std::pair<std::string, BoundValue>>;

ProcedureInputs inputs_of(const Inputs& given) {
  ProcedureInputs inputs;
  for (const auto& [name, value] : given) inputs.emplace(name, value);
  return inputs;
}

stretch_test::Outcome run(std::string_view key, const Inputs& given, bool native) {
  return stretch_test::run(key, inputs_of(given), native);
}

// The native and the counted run agree, without a budget and with budgets
// that end at the first step, inside the run and at its last step (only
// without a budget when `budgets` is false, for the largest inputs).
void expect_same(std::string_view key, const Inputs& given, const std::string& label, bool budgets = true) {
  const ProcedureInputs inputs = inputs_of(given);
  if (budgets)
    stretch_test::expect_same(key, inputs, label, {0.0, 0.001, 0.3, 0.77}, true);
  else
    stretch_test::expect_same(key, inputs, label, {}, false);
}

Inputs points_input(std::vector<double> coords) { return {{"points", BoundValue{std::move(coords)}}}; }

// A star-shaped polygon: n vertices counterclockwise around the origin at
// radii from `radius`, each scaled by `scale`.
std::vector<double> star(int n, double scale, const std::function<double(int)>& radius) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) {
    const double t = 2 * M_PI * k / n;
    v.push_back(scale * radius(k) * std::cos(t));
    v.push_back(scale * radius(k) * std::sin(t));
  }
  return v;
}

// Polygons whose meeting-edges test the native stretch decides, and ones where
// it must hand pairs over: simple stars (random, regular, at every magnitude
// the filter scales, and beside the subnormal range), polygons that cross
// early and late, a vertex touching another edge, collinear edges on a grid,
// ints beyond 2^53, and repeated vertices.
std::vector<std::pair<std::string, std::vector<double>>> polygons(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::pair<std::string, std::vector<double>>> sets;
  const auto alternating = [](int k) { return k % 2 == 0 ? 1.0 : 0.6; };
  for (const int n : {3, 4, 17, 90}) {
    std::vector<double> radii(static_cast<std::size_t>(n));
    for (double& r : radii) r = 0.3 + unit(rng);
    sets.emplace_back("random star " + std::to_string(n),
                      star(n, 10, [&](int k) { return radii[static_cast<std::size_t>(k)]; }));
  }
  for (const double scale : {1.0, 1e-300, 1e-150, 1e-100, 1e100, 1e150, 1e300, 1e-305}) {
    sets.emplace_back("star at " + std::to_string(std::log10(scale)), star(40, scale, alternating));
  }
  // Crossing: two vertices exchanged early, and late.
  std::vector<double> early = star(60, 1, alternating), late = early;
  std::swap(early[2], early[6]);
  std::swap(early[3], early[7]);
  std::swap(late[100], late[108]);
  std::swap(late[101], late[109]);
  sets.emplace_back("crossing early", early);
  sets.emplace_back("crossing late", late);
  // A vertex on an edge that is not its own: (2, 0) on the edge from (0, 0)
  // to (4, 0), reached at the end.
  sets.emplace_back("touching", std::vector<double>{0, 0, 4, 0, 4, 4, 3, 4, 3, 1, 2, 1, 2, 0.5, 1.5, 0.5, 2, 0});
  // A comb of axis-parallel edges: many zero orientations.
  std::vector<double> comb{0, 0};
  for (int k = 0; k < 12; ++k) {
    comb.insert(comb.end(), {2.0 * k + 1, 0, 2.0 * k + 1, 5, 2.0 * k + 2, 5, 2.0 * k + 2, 0});
  }
  comb.insert(comb.end(), {25, 0, 25, -1, 0, -1});
  sets.emplace_back("comb", comb);
  sets.emplace_back("beyond 2^53", star(30, 1e17, alternating));
  sets.emplace_back("decimals", std::vector<double>{0.1, 0.2, 0.3, 0.1, 0.7, 0.5, 0.3, 0.9, 0.2, 0.6});
  // (0.3, 0.8) lies on the edge from (0.1, 0.2) to (0.4, 1.1) as decimals,
  // though the float orientation leaves a residue of 2.8e-17.
  sets.emplace_back("touching as decimals", std::vector<double>{0.1, 0.2, 0.4, 1.1, 1, 1, 0.3, 0.8, 0, 1});
  std::vector<double> repeated = star(40, 1, alternating);
  repeated.insert(repeated.end(), {repeated[0], repeated[1]});
  sets.emplace_back("repeated", repeated);
  return sets;
}

TEST(ProximityStretches, PolygonCheckAsTheCountedPairTest) {
  const unsigned seed = 20261216;
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const auto& [label, coords] : polygons(seed)) {
    for (const char* key : {"polygon_area", "polygon_is_convex"}) expect_same(key, points_input(coords), label);
  }
  // Int vertices (floats from 2^53 up are whole, and Pick's theorem takes
  // them as ints of any size), which the filter reads as their nearest doubles.
  const auto alternating = [](int k) { return k % 2 == 0 ? 1.0 : 0.6; };
  for (const double scale : {1e17, 1e150, 1e300}) {
    expect_same("pick_lattice_points", points_input(star(60, scale, alternating)), "ints at " + std::to_string(scale));
  }
  // At the largest size, without budgets: the stretch's steps over 79,400
  // pairs of edges.
  std::vector<double> radii(400);
  std::mt19937_64 rng(seed);
  for (double& r : radii) r = 0.3 + std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  expect_same("polygon_area", points_input(star(400, 10, [&](int k) { return radii[static_cast<std::size_t>(k)]; })),
              "random star 400", false);
  // The answers the cases are there for.
  const auto polygon = [&](const std::string& label) {
    for (const auto& [l, coords] : polygons(seed)) {
      if (l == label) return run("polygon_area", points_input(coords), true).outputs;
    }
    return std::string("no such polygon");
  };
  EXPECT_EQ(polygon("random star 90").substr(0, 5), "area=");
  EXPECT_EQ(polygon("crossing early"), "Refused points: the polygon is not simple (edges 1 and 3 meet)");
  EXPECT_EQ(polygon("crossing late"), "Refused points: the polygon is not simple (edges 50 and 52 meet)");
  EXPECT_EQ(polygon("touching"), "Refused points: the polygon is not simple (edges 1 and 8 meet)");
  EXPECT_EQ(polygon("comb").substr(0, 5), "area=");
  EXPECT_EQ(polygon("touching as decimals"), "Refused points: the polygon is not simple (edges 1 and 3 meet)");
  EXPECT_EQ(polygon("star at -300.000000"), "Refused points: the polygon has zero area");
}

// Point sets at every magnitude the squares cannot hold, mixed magnitudes,
// clusters, repeats and equal sets, for the pair extremes and the directed
// distances.
std::vector<std::pair<std::string, std::vector<double>>> point_sets(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::pair<std::string, std::vector<double>>> sets;
  for (const double scale : {1.0, 1e-300, 1e-150, 1e-160, 1e152, 1e155, 1e300}) {
    std::vector<double> v;
    for (int k = 0; k < 40; ++k) v.insert(v.end(), {scale * unit(rng), scale * unit(rng)});
    sets.emplace_back("random at " + std::to_string(std::log10(scale)), v);
    sets.emplace_back("circle at " + std::to_string(std::log10(scale)),
                      star(40, scale, [](int) { return 1.0; }));
  }
  std::vector<double> mixed;
  for (int k = 0; k < 20; ++k) mixed.insert(mixed.end(), {1e300 * unit(rng), 1e-300 * unit(rng)});
  for (int k = 0; k < 20; ++k) mixed.insert(mixed.end(), {1e-300 * unit(rng), 1e-300 * unit(rng)});
  sets.emplace_back("mixed", mixed);
  // Points 1e-300 apart beside a point 1e300 away: scaling to the largest
  // magnitude would lose their distances.
  sets.emplace_back("tiny beside huge", std::vector<double>{1e300, 0, 1e-300, 0, 3e-300, 0, 0, 2e-300});
  std::vector<double> repeated;
  for (int k = 0; k < 30; ++k) repeated.insert(repeated.end(), {static_cast<double>(k % 4) * 1e-300, 0.5e-300});
  sets.emplace_back("repeated tiny", repeated);
  sets.emplace_back("one point", std::vector<double>(40, 1e-310));
  sets.emplace_back("subnormal", std::vector<double>{0, 0, 5e-320, 0, 1e-321, 3e-322, 0, 1e-323});
  return sets;
}

TEST(ProximityStretches, PairExtremesAsTheCountedPairs) {
  const unsigned seed = 20261217;
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const auto& [label, coords] : point_sets(seed)) {
    for (const char* key : {"farthest_pair", "closest_pair"}) expect_same(key, points_input(coords), label);
  }
}

TEST(ProximityStretches, DirectedDistancesAsTheCountedLists) {
  const unsigned seed = 20261218;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto sets = point_sets(seed);
  for (std::size_t k = 0; k + 1 < sets.size(); ++k) {
    const std::vector<double>& a = sets[k].second;
    const std::vector<double>& b = sets[k + 1].second;
    expect_same("hausdorff_distance", {{"a", BoundValue{a}}, {"b", BoundValue{b}}},
                sets[k].first + " / " + sets[k + 1].first);
    // A set against itself, and against a part of itself.
    const std::vector<double> half(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(a.size() / 2 / 2 * 2));
    expect_same("hausdorff_distance", {{"a", BoundValue{a}}, {"b", BoundValue{a}}}, sets[k].first + " itself");
    expect_same("hausdorff_distance", {{"a", BoundValue{half}}, {"b", BoundValue{a}}}, sets[k].first + " half");
  }
  // The largest sets, without budgets.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1000.0, 1000.0);
  std::vector<double> a, b;
  for (int k = 0; k < 1000; ++k) a.insert(a.end(), {unit(rng), unit(rng)});
  for (int k = 0; k < 700; ++k) b.insert(b.end(), {unit(rng), unit(rng)});
  expect_same("hausdorff_distance", {{"a", BoundValue{a}}, {"b", BoundValue{b}}}, "1000 x 700", false);
}

// The search's keys and min, and the check's list of measures with its two
// mins, natively: squares and scaled norms, ties, repeats and the query point
// among the candidates, answers the check accepts and answers it refuses.
TEST(ProximityStretches, NearestNeighbourAsTheCountedSearch) {
  const unsigned seed = 20261220;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto query = [](double px, double py, std::vector<double> coords) {
    return Inputs{{"px", BoundValue{px}}, {"py", BoundValue{py}}, {"points", BoundValue{std::move(coords)}}};
  };
  for (const auto& [label, coords] : point_sets(seed)) {
    expect_same("nearest_neighbor", query(coords[2] * 0.5, coords[3] * 0.25, coords), label);
    expect_same("nearest_neighbor", query(coords[0], coords[1], coords), label + " from a candidate");
  }
  expect_same("nearest_neighbor", query(0, 0, {1, 0, 0, 1, -1, 0, 0, -1}), "ties");
  expect_same("nearest_neighbor", query(1e300, 0, {0, 0, -1e300, 0}), "squares overflow");
  expect_same("nearest_neighbor", query(0, 0, {2e-170, 0, 1e-170, 0, 1, 1}), "squares underflow");
  std::mt19937_64 rng(seed);
  std::vector<double> many;
  for (int k = 0; k < 200000; ++k) many.push_back(std::uniform_real_distribution<double>(-100, 100)(rng));
  expect_same("nearest_neighbor", query(3.5, -7.25, many), "100,000 candidates", false);
  // The check on answers it refuses: a candidate that is not the nearest
  // (the minimality test), a later one of two equally near (the earliest
  // test), and the right one; with budgets that end inside its measures.
  const std::vector<double> pts{5, 5, 1, 0, 0, 1, 1, 0, 3, 3};
  const PyValue inputs = py_dict_new({{py_str_new("px"), PyValue::from_float(0)}, {py_str_new("py"), PyValue::from_float(0)},
                                      {py_str_new("points"), py_list_from_floats(pts)}});
  for (const auto& [index, x, y] : {std::tuple{1, 5.0, 5.0}, std::tuple{4, 1.0, 0.0}, std::tuple{2, 1.0, 0.0}}) {
    const PyValue outputs = py_dict_new({{py_str_new("index"), PyValue::from_int(index)},
                                         {py_str_new("distance"), PyValue::from_float(1.0)},
                                         {py_str_new("nx"), PyValue::from_float(x)},
                                         {py_str_new("ny"), PyValue::from_float(y)}});
    for (const std::uint64_t budget : {std::uint64_t{3}, std::uint64_t{12}, std::uint64_t{19}, kNoWorkBudget}) {
      std::string shown[2];
      std::uint64_t work[2];
      for (const bool native : {false, true}) {
        frame::native_stretches = native;
        const std::uint64_t before = work_count();
        if (budget != kNoWorkBudget) set_work_budget(before + budget);
        const PyResult r = check_nearest_neighbor(inputs, outputs);
        shown[native] = r.is_error() ? "error" : std::to_string(r.value().as_float());
        work[native] = work_count() - before;
        set_work_budget(kNoWorkBudget);
        clear_work_exceeded();
        frame::native_stretches = true;
      }
      EXPECT_EQ(shown[1], shown[0]) << "index " << index << " budget " << budget;
      EXPECT_EQ(work[1], work[0]) << "index " << index << " budget " << budget;
    }
  }
}

// The path's lengths and the check's segments natively on the flat list, with
// segments whose squares overflow and lengths beyond the largest float.
TEST(ProximityStretches, PolylineAsTheCountedReading) {
  const unsigned seed = 20261219;
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const auto& [label, coords] : point_sets(seed)) expect_same("polyline_length", points_input(coords), label);
  const std::vector<std::pair<std::string, std::vector<double>>> paths = {
      {"two points", {0, 0, 3, 4}},
      {"squares overflow", {1e200, 0, -1e200, 1, 0, 1e200, 5, 5}},
      {"a segment beyond the floats", {1.5e308, 0, -1.5e308, 0}},
      {"a sum beyond the floats", {1e308, 0, -1e308, 0, 1e308, 0}},
  };
  for (const auto& [label, coords] : paths) expect_same("polyline_length", points_input(coords), label);
  EXPECT_EQ(run("polyline_length", points_input(paths[1].second), true).outputs,
            "length=4.41421356237e+200 segments=3");
  EXPECT_EQ(run("polyline_length", points_input(paths[3].second), true).outputs,
            "Refused points: the length exceeds the largest float (about 1.8e308); give a shorter path");
  std::mt19937_64 rng(seed);
  std::vector<double> many;
  for (int k = 0; k < 20000; ++k) many.push_back(std::uniform_real_distribution<double>(-100, 100)(rng));
  expect_same("polyline_length", points_input(many), "10,000 points", false);
}

}  // namespace
}  // namespace merido
