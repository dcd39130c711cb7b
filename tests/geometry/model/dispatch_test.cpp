#include "geometry/model/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/frame.hpp"
#include "tests/support/capability_support.hpp"

namespace merido {
namespace {

using capability_test::MdDebug;

PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }

std::string show(const ProcedureResult& r) { return capability_test::result_text(r, true); }

std::string symbols_of(const CapabilityEntry& e) {
  std::string text;
  for (const BinderParam& p : e.params()) text += (text.empty() ? "" : ", ") + std::string(p.name);
  return text;
}

// ---- the table ----

TEST(CapabilityTable, KeysAndCounts) {
  const std::span<const CapabilityEntry> entries = capability_entries();
  ASSERT_EQ(entries.size(), 76u);
  std::size_t inputs = 0;
  std::vector<std::string> optional;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const CapabilityEntry& e = entries[k];
    if (k > 0) {
      EXPECT_LT(entries[k - 1].key, e.key) << "sorted and unique at " << e.key;
    }
    EXPECT_GE(e.key.size(), 11u) << e.key;
    EXPECT_LE(e.key.size(), 27u) << e.key;
    EXPECT_TRUE(std::all_of(e.key.begin(), e.key.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    })) << e.key;
    std::set<std::string_view> names;
    for (const BinderParam& p : e.params()) {
      EXPECT_TRUE(names.insert(p.name).second) << e.key << " repeats " << p.name;
      ++inputs;
      if (p.optional())
        optional.push_back(std::string(e.key) + "." + std::string(p.name) + "=" + repr(f(*p.default_value)));
    }
    // Optional inputs come last: a required one after a default could never be
    // left out.
    const auto params = e.params();
    const auto first_optional =
        std::find_if(params.begin(), params.end(), [](const BinderParam& p) { return p.optional(); });
    EXPECT_TRUE(std::all_of(first_optional, params.end(), [](const BinderParam& p) { return p.optional(); }))
        << e.key;
  }
  EXPECT_EQ(inputs, 208u);
  const std::vector<std::string> expected_optional = {
      "dilate_point.cx=0.0",
      "dilate_point.cy=0.0",
      "great_circle_distance.radius=6371.0",
      "parabola_arc_length.c=0.0",
      "rotate_point.cx=0.0",
      "rotate_point.cy=0.0",
      "spherical_triangle_area.radius=1.0",
      "surface_curvature.F=0.0",
  };
  EXPECT_EQ(optional, expected_optional);
}

TEST(CapabilityTable, SymbolsAndResidualForms) {
  const struct {
    const char* key;
    const char* symbols;
  } rows[] = {
      {"convex_hull", "points"},
      {"annulus_area", "outer, inner"},
      {"dilate_point", "px, py, k, cx, cy"},
      {"conic_classify", "A, B, C, D, E, F"},
      {"line_plane_intersection", "x0, y0, z0, dx, dy, dz, a, b, c, d"},
      {"surface_curvature", "A, B, C, D, E, x0, y0, F"},
      {"platonic_solid", "solid, edge"},
      {"skew_lines_distance", "p1, d1, p2, d2"},
  };
  for (const auto& row : rows) {
    const CapabilityEntry* e = find_capability_entry(row.key);
    ASSERT_NE(e, nullptr) << row.key;
    EXPECT_EQ(symbols_of(*e), row.symbols) << row.key;
  }

  std::vector<std::string> numeric, plain;
  for (const CapabilityEntry& e : capability_entries()) {
    if (e.form == ResidualForm::NumericReading) numeric.emplace_back(e.key);
    if (e.form == ResidualForm::PlainNumber) plain.emplace_back(e.key);
  }
  EXPECT_EQ(numeric, (std::vector<std::string>{"nearest_neighbor", "rectangle_measures", "rhombus_measures",
                                               "spherical_triangle_area", "spheroid_measures"}));
  EXPECT_EQ(plain,
            (std::vector<std::string>{"ellipse_perimeter", "plane_through_points", "triangle_classify"}));
}

TEST(CapabilityTable, EveryKeyFindsItsOwnEntry) {
  for (const CapabilityEntry& e : capability_entries()) {
    // A copy of the key, so that the match is by content and not by address.
    const std::string key(e.key);
    EXPECT_EQ(find_capability_entry(key), &e) << key;
  }
}

// ---- dispatch ----

TEST(DispatchCapability, UnknownKeysComputeNothingSilently) {
  MdDebug on("");
  ProcedureInputs inputs;
  inputs["points"] = BoundValue{std::vector<double>{0, 0, 1, 0, 1, 1}};
  const std::string keys[] = {
      "convex_hul",
      "",
      std::string(28, 'a'),
      "Convex_hull",
      "convex_hull ",
      " convex_hull",
      std::string("convex_hull\0", 12),
      "convex_hulls",
      "triangle_area_base_heights",
  };
  for (const std::string& key : keys) {
    EXPECT_EQ(find_capability_entry(key), nullptr) << key;
    testing::internal::CaptureStderr();
    const ProcedureResult r = dispatch_capability(key, inputs);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << key;
    EXPECT_EQ(show(r), "NotComputed") << key;
  }
}

TEST(DispatchCapability, AnEntryNotYetBuiltComputesNothing) {
  MdDebug on("");
  ProcedureInputs inputs;
  inputs["outer"] = BoundValue{2.0};
  inputs["inner"] = BoundValue{1.0};
  for (const CapabilityEntry& e : capability_entries()) {
    if (e.built()) continue;
    testing::internal::CaptureStderr();
    EXPECT_EQ(show(dispatch_capability(e.key, inputs)), "NotComputed") << e.key;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << e.key;
  }
}

TEST(CapabilityKwargs, TheEntrysSymbolsThatArePresentInItsOrder) {
  const CapabilityEntry& dilate = *find_capability_entry("dilate_point");
  ProcedureInputs inputs;
  inputs["k"] = BoundValue{3.0};
  inputs["zz"] = BoundValue{9.0};  // not a symbol of the capability
  inputs["py"] = BoundValue{std::int64_t{2}};
  inputs["px"] = BoundValue{1.0};
  EXPECT_EQ(repr(capability_kwargs(dilate, inputs)), "{'px': 1.0, 'py': 2, 'k': 3.0}");

  ProcedureInputs vector_input;
  vector_input["points"] = BoundValue{std::vector<double>{0, 0, 1, 0.5}};
  EXPECT_EQ(repr(capability_kwargs(*find_capability_entry("convex_hull"), vector_input)),
            "{'points': [0.0, 0.0, 1.0, 0.5]}");
  EXPECT_EQ(repr(capability_kwargs(*find_capability_entry("convex_hull"), {})), "{}");
}

// Fakes that stand in for a topic's procedures: the solve echoes the values
// its parameters took, the check records the names of the inputs it saw.
std::vector<std::string> solve_seen;
std::vector<std::string> check_seen;

PyResult echo_solve(std::vector<PyValue> args) {
  solve_seen.push_back(repr(py_tuple_new(args)));
  std::vector<PyPair> pairs;
  for (std::size_t k = 0; k < args.size(); ++k) pairs.emplace_back(s("p" + std::to_string(k)), args[k]);
  return py_dict_new(std::move(pairs));
}

PyResult names_check(PyValue ins, PyValue outs) {
  std::vector<std::string> names;
  for (const PyPair& pair : ins.dict_pairs()) names.push_back(pair.first.as_str());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& n : names) text += n + " ";
  check_seen.push_back(text + "| " + repr(outs));
  return PyValue::from_bool(true);
}

CapabilityEntry with_fakes(std::string_view key, SolveFn solve = echo_solve, CheckFn check = names_check) {
  CapabilityEntry e = *find_capability_entry(key);
  e.solve = solve;
  e.check = check;
  // The counts the real solve reads its points in are not the fake's, nor
  // are the real formulas of the shown values.
  e.points_first.reset();
  e.shown = nullptr;
  return e;
}

TEST(DispatchEntry, DefaultsFillTheOptionalInputsAndTheCheckSeesEveryInput) {
  MdDebug off(nullptr);
  solve_seen.clear();
  check_seen.clear();
  ProcedureInputs inputs;
  inputs["px"] = BoundValue{1.0};
  inputs["py"] = BoundValue{2.0};
  inputs["k"] = BoundValue{3.0};
  inputs["zz"] = BoundValue{9.0};
  const ProcedureResult r = dispatch_entry(with_fakes("dilate_point"), inputs);
  EXPECT_EQ(solve_seen, std::vector<std::string>{"(1.0, 2.0, 3.0, 0.0, 0.0)"});
  // The extra input reaches the check but not the solve; the defaults are the
  // binder's, not inputs.
  EXPECT_EQ(check_seen,
            std::vector<std::string>{"k px py zz | {'p0': 1.0, 'p1': 2.0, 'p2': 3.0, 'p3': 0.0, 'p4': 0.0}"});
  EXPECT_EQ(show(r), "Computed p0=1.0 p1=2.0 p2=3.0 p3=0.0 p4=0.0 residual=0.000000");

  solve_seen.clear();
  inputs["radius"] = BoundValue{2.0};
  inputs["lat1"] = BoundValue{0.0};
  inputs["lon1"] = BoundValue{0.0};
  inputs["lat2"] = BoundValue{0.0};
  inputs["lon2"] = BoundValue{90.0};
  (void)dispatch_entry(with_fakes("great_circle_distance"), inputs);
  inputs.erase("radius");
  (void)dispatch_entry(with_fakes("great_circle_distance"), inputs);
  EXPECT_EQ(solve_seen,
            (std::vector<std::string>{"(0.0, 0.0, 0.0, 90.0, 2.0)", "(0.0, 0.0, 0.0, 90.0, 6371.0)"}));
}

TEST(DispatchEntry, AMissingRequiredInputIsAnInternalError) {
  MdDebug on("");
  solve_seen.clear();
  check_seen.clear();
  ProcedureInputs inputs;
  inputs["outer"] = BoundValue{2.0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(show(dispatch_entry(with_fakes("annulus_area"), inputs)), "NotComputed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "internal error: Type(\"fn() missing argument inner\")\n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(show(dispatch_entry(with_fakes("annulus_area"), {})), "NotComputed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "internal error: Type(\"fn() missing argument outer\")\n");
  EXPECT_TRUE(solve_seen.empty());
  EXPECT_TRUE(check_seen.empty());
}

PyResult hull_solve(std::vector<PyValue>) {
  return py_dict_new({
      {s("hull"), py_list_new({py_list_new({f(0.1 + 0.2), f(0)})})},
      {s("n_vertices"), PyValue::from_int(4)},
      {s("area"), f(1.0 / 3.0)},
      {s("perimeter"), f(-0.0)},
  });
}

PyResult collinear_solve(std::vector<PyValue>) {
  return PyError::value("all points are collinear (or fewer than 3 distinct): the hull has no area");
}

TEST(DispatchEntry, RoundedOutputsInTheSolvesOrderAndRefusals) {
  MdDebug on("");
  check_seen.clear();
  ProcedureInputs inputs;
  inputs["points"] = BoundValue{std::vector<double>{0, 0, 1, 0, 1, 1}};
  testing::internal::CaptureStderr();
  const ProcedureResult r = dispatch_entry(with_fakes("convex_hull", hull_solve), inputs);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Only top-level values are rounded: the hull's coordinates stay as they are.
  EXPECT_EQ(show(r),
            "Computed hull=[[0.30000000000000004,0.0]] n_vertices=4 area=0.333333333333 perimeter=0.0 "
            "residual=0.000000");
  ASSERT_EQ(check_seen.size(), 1u);
  EXPECT_EQ(check_seen[0],
            "points | {'hull': [[0.30000000000000004, 0.0]], 'n_vertices': 4, 'area': 0.333333333333, "
            "'perimeter': 0.0}");

  check_seen.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(show(dispatch_entry(with_fakes("convex_hull", collinear_solve), inputs)),
            "Refused all points are collinear (or fewer than 3 distinct): the hull has no area");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(check_seen.empty());
}

TEST(DispatchEntry, TheEntrysResidualFormApplies) {
  MdDebug off(nullptr);
  const CheckFn answers_none = [](PyValue, PyValue) -> PyResult { return PyValue::none(); };
  ProcedureInputs inputs;
  inputs["length"] = BoundValue{2.0};
  inputs["width"] = BoundValue{3.0};
  // rectangle_measures reads its check numerically: None has no number, NaN.
  const ProcedureResult numeric =
      dispatch_entry(with_fakes("rectangle_measures", echo_solve, answers_none), inputs);
  EXPECT_TRUE(std::isnan(std::get<ProcedureComputed>(numeric).residual));
  // A verdict entry scores None as a failed check.
  inputs.clear();
  inputs["outer"] = BoundValue{2.0};
  inputs["inner"] = BoundValue{1.0};
  const ProcedureResult verdict =
      dispatch_entry(with_fakes("annulus_area", echo_solve, answers_none), inputs);
  EXPECT_EQ(std::get<ProcedureComputed>(verdict).residual, 1.0);
}

// A point list over the counts its solve reads it in is refused before the
// runtime list is made, with the reply and the work of the reading's own
// refusal: the same as the call without that early look, for every entry that
// has one, just over its bound and far over it, with room for the reading's
// work and without (the reading then fails at its own step); a list that the
// reading refuses for another reason first, or that its parity or a value
// decides, takes the call as before.
TEST(DispatchEntry, APointListOverItsBoundIsRefusedAsItsReadingRefusesIt) {
  MdDebug off(nullptr);
  struct Variant {
    std::string name;
    std::uint64_t budget;
    bool odd;
    bool infinite;
  };
  const std::vector<Variant> variants = {
      {"plain", kNoWorkBudget, false, false},
      {"short budget", 5, false, false},
      {"odd count", kNoWorkBudget, true, false},
      {"an infinity", kNoWorkBudget, false, true},
  };
  std::vector<std::string> keys;
  for (const CapabilityEntry& e : capability_entries()) {
    if (!e.points_first) continue;
    keys.emplace_back(e.key);
    ASSERT_EQ(e.count, 1u) << e.key;
    CapabilityEntry without = e;
    without.points_first.reset();
    const auto most = static_cast<std::size_t>(e.points_first->most);
    for (const std::size_t points : {most + 1, 3 * most + 7}) {
      for (const Variant& v : variants) {
        std::vector<double> numbers;
        for (std::size_t i = 0; i < points; ++i) {
          numbers.push_back(static_cast<double>(i));
          numbers.push_back(static_cast<double>(i * i % 1009));
        }
        if (v.odd) numbers.push_back(1.0);
        if (v.infinite) numbers[3] = INFINITY;
        ProcedureInputs inputs;
        inputs[std::string(e.slots[0].name)] = BoundValue{numbers};
        auto run = [&](const CapabilityEntry& entry) {
          const std::uint64_t before = work_count();
          if (v.budget != kNoWorkBudget) set_work_budget(before + v.budget);
          const std::string reply = show(dispatch_entry(entry, inputs));
          const std::uint64_t work = work_count() - before;
          set_work_budget(kNoWorkBudget);
          clear_work_exceeded();
          return reply + " | work " + std::to_string(work);
        };
        const std::string early = run(e);
        EXPECT_EQ(early, run(without)) << e.key << ", " << points << " points, " << v.name;
        if (v.name == "plain") {
          EXPECT_EQ(early, "Refused " + std::string(e.slots[0].name) + ": allows at most " + std::to_string(most) +
                               " points | work " + std::to_string(points + 2))
              << e.key;
        }
      }
    }
  }
  // The capabilities of one point list with an upper bound, read first.
  EXPECT_EQ(keys, (std::vector<std::string>{"closest_pair", "convex_hull", "delaunay_voronoi_counts", "farthest_pair",
                                            "min_area_rectangle", "min_enclosing_circle", "segment_intersection",
                                            "triangle_circumcircle", "triangle_coordinates", "triangle_incircle",
                                            "triangle_orthocenter"}));
}

// Without the native stretches every step runs counted: the early look stands
// aside and the reading refuses the list itself, with the same reply.
TEST(DispatchEntry, TheCountedPathReadsTheOversizedListItself) {
  MdDebug off(nullptr);
  const CapabilityEntry& hull = *find_capability_entry("convex_hull");
  ProcedureInputs inputs;
  inputs["points"] = BoundValue{std::vector<double>(2 * 5001, 0.0)};
  frame::native_stretches = false;
  EXPECT_FALSE(refused_before_reading(hull, inputs).has_value());
  EXPECT_EQ(show(dispatch_entry(hull, inputs)), "Refused points: allows at most 5000 points");
  frame::native_stretches = true;
  EXPECT_TRUE(refused_before_reading(hull, inputs).has_value());
  // A name that is not the entry's input, or a value that is no list, is left
  // to the call.
  ProcedureInputs other;
  other["pts"] = inputs["points"];
  EXPECT_FALSE(refused_before_reading(hull, other).has_value());
  other["points"] = BoundValue{2.0};
  EXPECT_FALSE(refused_before_reading(hull, other).has_value());
}

}  // namespace
}  // namespace merido
