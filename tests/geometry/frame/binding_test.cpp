/*
 * Tests bind_call and bind_given, which match Python-style positional and keyword arguments
 * against a list of BinderParam entries, call a solve with the values in parameter order, and
 * round the top-level values of the dict it returns. The fake echo_solve hands its arguments back
 * under p0, p1, ... and appends each call to the shared solve_calls vector, so a test clears that
 * vector before a run and counts its entries afterwards. The show helper turns every result, value
 * or error, into one string, so each expectation is a single text comparison. Further tests cover
 * defaults, interned names, solve errors passed through, results that are no dict, and the
 * solve_with adapter.
 */
#include "geometry/frame/binding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

// Short builders keep the table rows on one line: i, f, s, tup and kw wrap the runtime's int,
// float, str, tuple and dict constructors.
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue kw(std::vector<PyPair> pairs) { return py_dict_new(std::move(pairs)); }

// An error becomes its debug text, such as Type("fn() missing argument inner"), and a value
// becomes its repr, so successes and failures sit in the same expected column.
std::string show(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return repr(r.value());
}

// What the fake solves saw, one repr per call.
std::vector<std::string> solve_calls;

// Gives back its arguments under the names p0, p1, ..., so that a test sees
// which value each parameter took, in parameter order.
PyResult echo_solve(std::vector<PyValue> args) {
  std::vector<PyPair> pairs;
  for (std::size_t k = 0; k < args.size(); ++k) pairs.emplace_back(s("p" + std::to_string(k)), args[k]);
  // The call is recorded only when the solve actually runs, which lets the table test prove that a
  // failed binding never reaches it.
  solve_calls.push_back(repr(py_tuple_new(args)));
  return py_dict_new(std::move(pairs));
}

// A bare name is a required parameter and a braced pair adds a default, so kDilate needs px, py
// and k while cx and cy fall back to 0.0.
constexpr BinderParam kAnnulus[] = {"outer", "inner"};
constexpr BinderParam kDilate[] = {"px", "py", "k", {"cx", 0.0}, {"cy", 0.0}};

TEST(BindCall, CallRulesAndTheirOrder) {
  struct Row {
    const char* what;
    PyValue args;
    PyValue kwargs;
    std::string expected;
  };
  // These two messages name no argument, and several rows share them.
  const std::string fewer = R"(Type("fn() takes fewer positional arguments"))";
  const std::string unexpected = R"(Type("fn() got an unexpected keyword argument"))";
  // The rows also fix which error wins when several apply: a missing parameter is reported before
  // an unknown keyword, and too many positionals before any keyword problem.
  const Row rows[] = {
      {"both by keyword, in the dict's order", tup({}), kw({{s("outer"), f(2)}, {s("inner"), f(1)}}),
       "{'p0': 2.0, 'p1': 1.0}"},
      {"keywords in the other order still bind by name", tup({}),
       kw({{s("inner"), f(1)}, {s("outer"), f(2)}}), "{'p0': 2.0, 'p1': 1.0}"},
      {"positional then keyword", tup({f(2)}), kw({{s("inner"), f(1)}}), "{'p0': 2.0, 'p1': 1.0}"},
      {"all positional", tup({f(2), f(1)}), kw({}), "{'p0': 2.0, 'p1': 1.0}"},
      {"the second parameter missing", tup({}), kw({{s("outer"), f(2)}}),
       R"(Type("fn() missing argument inner"))"},
      {"only the first missing parameter is named", tup({}), kw({}),
       R"(Type("fn() missing argument outer"))"},
      {"a missing parameter wins over an unknown keyword", tup({}),
       kw({{s("outer"), f(2)}, {s("radius"), f(1)}}), R"(Type("fn() missing argument inner"))"},
      {"too many positional wins over wrong keywords", tup({f(1), f(2), f(3)}), kw({{s("radius"), f(1)}}),
       fewer},
      {"an extra keyword is not named", tup({}),
       kw({{s("outer"), f(2)}, {s("inner"), f(1)}, {s("radius"), f(1)}}), unexpected},
      {"given by position and by keyword", tup({f(2)}), kw({{s("outer"), f(2)}, {s("inner"), f(1)}}),
       unexpected},
      {"a keyword whose key is not a str", tup({}),
       kw({{s("outer"), f(2)}, {s("inner"), f(1)}, {i(1), f(1)}}), unexpected},
      {"a list is as good as a tuple", py_list_new({f(2), f(1)}), kw({}), "{'p0': 2.0, 'p1': 1.0}"},
      {"keywords that are no mapping", tup({}), py_list_new({}),
       R"(Type("argument after ** must be a mapping"))"},
      {"positional arguments that are not iterable", i(3), kw({}), R"(Type("object is not iterable"))"},
  };
  for (const Row& row : rows) {
    // Cleared per row so that the count checked below belongs to this row alone.
    solve_calls.clear();
    const PyResult r = bind_call(kAnnulus, echo_solve, row.args, row.kwargs);
    EXPECT_EQ(show(r), row.expected) << row.what;
    // The solve runs exactly when binding succeeded.
    EXPECT_EQ(solve_calls.size(), r.is_error() ? 0u : 1u) << row.what;
  }
}

// Defaults reach the solve as floats, while values the caller gives pass through with their own
// kind.
TEST(BindCall, DefaultsAreFloatsAndGivenValuesPassUnchanged) {
  solve_calls.clear();
  const PyValue three = kw({{s("px"), f(1)}, {s("py"), f(2)}, {s("k"), f(3)}});
  EXPECT_EQ(show(bind_call(kDilate, echo_solve, tup({}), three)),
            "{'p0': 1.0, 'p1': 2.0, 'p2': 3.0, 'p3': 0.0, 'p4': 0.0}");

  // The binder checks no kinds: an int given for cx reaches the solve as an int.
  const PyValue with_cx = kw({{s("px"), f(1)}, {s("py"), f(2)}, {s("k"), f(3)}, {s("cx"), i(5)}});
  EXPECT_EQ(show(bind_call(kDilate, echo_solve, tup({}), with_cx)),
            "{'p0': 1.0, 'p1': 2.0, 'p2': 3.0, 'p3': 5, 'p4': 0.0}");

  // A default never hides a missing required parameter before it.
  const PyValue no_k = kw({{s("px"), f(1)}, {s("py"), f(2)}});
  EXPECT_EQ(show(bind_call(kDilate, echo_solve, tup({}), no_k)), R"(Type("fn() missing argument k"))");

  // The default fills the fifth slot when only four positionals are given, as the expected p4 of
  // 6371.0 shows.
  constexpr BinderParam kGreatCircle[] = {"lat1", "lon1", "lat2", "lon2", {"radius", 6371.0}};
  const PyResult r = bind_call(kGreatCircle, echo_solve, tup({f(0), f(0), f(0), f(90)}), kw({}));
  ASSERT_FALSE(r.is_error());
  EXPECT_EQ(show(r), "{'p0': 0.0, 'p1': 0.0, 'p2': 0.0, 'p3': 90.0, 'p4': 6371.0}");
}

// The values handed in place bind as the same keyword dict does: given
// values, defaults, the first missing argument and the rounding.
TEST(BindGiven, AsBindCallOfTheKeywordDict) {
  // One row per case, one slot per kDilate parameter in order; nullopt marks a parameter that is
  // not given.
  const std::vector<std::vector<std::optional<PyValue>>> rows = {
      {f(1), f(2), f(3), std::nullopt, std::nullopt},
      {f(1), f(2), f(3), i(5), f(0.1 + 0.2)},
      {f(1), f(2), std::nullopt, f(4), std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (std::vector<std::optional<PyValue>> given : rows) {
    std::vector<PyPair> pairs;
    for (std::size_t k = 0; k < given.size(); ++k) {
      // kDilate[k].name ties slot k to its parameter, so the keyword dict holds exactly the given
      // slots.
      if (given[k]) pairs.emplace_back(s(kDilate[k].name), *given[k]);
    }
    const std::string want = show(bind_call(kDilate, echo_solve, tup({}), kw(pairs)));
    EXPECT_EQ(show(bind_given(kDilate, echo_solve, given)), want);
  }
}

// interned_name gives back the same object for equal text, even text built at run time, and py_is
// compares identity rather than value.
TEST(BindGiven, InternedNamesAreOneStrPerName) {
  const PyValue& radius = interned_name("radius");
  EXPECT_EQ(repr(radius), "'radius'");
  EXPECT_TRUE(py_is(interned_name(std::string("radi") + "us"), radius));
  EXPECT_FALSE(py_is(interned_name("height"), radius));
}

// Whatever error the solve returns comes back with its kind and message untouched, and nothing
// rounds or replaces it.
TEST(BindCall, SolveErrorsComeBackUnchanged) {
  const auto refuse = [](std::vector<PyValue>) -> PyResult {
    return PyError::value("inner must be positive");
  };
  const auto divide = [](std::vector<PyValue>) -> PyResult { return PyError::zero_division(); };
  const PyValue both = kw({{s("outer"), f(2)}, {s("inner"), f(1)}});
  EXPECT_EQ(show(bind_call(kAnnulus, refuse, tup({}), both)), R"(Value("inner must be positive"))");
  EXPECT_EQ(show(bind_call(kAnnulus, divide, tup({}), both)), "ZeroDivision");
}

// The solve's last result, kept to show that rounding does not touch it.
PyValue last_result;

// The dict is stored in last_result before it is returned, so the test can look at the solve's own
// values after bind_call has rounded its copy.
PyResult hull_like_solve(std::vector<PyValue>) {
  last_result = py_dict_new({
      {s("hull"), py_list_new({f(0.1 + 0.2)})},
      {s("n_vertices"), i(4)},
      {s("area"), f(0.1 + 0.2)},
      {s("perimeter"), f(-0.0)},
      {s("orientation"), s("clockwise")},
      {s("flag"), PyValue::from_bool(true)},
      {s("missing"), PyValue::none()},
  });
  return last_result;
}

// Only top-level floats are rounded: area goes from 0.30000000000000004 to 0.3 and -0.0 becomes
// 0.0, while the same float inside the hull list keeps all its digits; keys keep the solve's
// order.
TEST(BindCall, RoundsTopLevelValuesIntoANewDictInTheSolvesOrder) {
  constexpr BinderParam kPoints[] = {"points"};
  const PyResult r = bind_call(kPoints, hull_like_solve, tup({}), kw({{s("points"), py_list_new({})}}));
  EXPECT_EQ(show(r),
            "{'hull': [0.30000000000000004], 'n_vertices': 4, 'area': 0.3, 'perimeter': 0.0, "
            "'orientation': 'clockwise', 'flag': True, 'missing': None}");
  // The solve's own dict keeps its unrounded values.
  EXPECT_EQ(repr(last_result.dict_pairs()[2].second), "0.30000000000000004");
  // Pairs 2 and 3 are area and perimeter, the two values that rounding would have changed.
  EXPECT_EQ(repr(last_result.dict_pairs()[3].second), "-0.0");
}

// A list result cannot give up dict items, and the failure surfaces with the Unsupported kind.
TEST(BindCall, AResultThatIsNoDictFailsAtItems) {
  const auto listing = [](std::vector<PyValue>) -> PyResult { return py_list_new({f(1.0)}); };
  const PyResult r = bind_call(kAnnulus, listing, tup({f(2), f(1)}), kw({}));
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().kind, PyErrorKind::Unsupported);
}

PyResult two_argument_procedure(PyValue outer, PyValue inner) {
  return py_dict_new({{s("outer"), std::move(outer)}, {s("inner"), std::move(inner)}});
}

// solve_with adapts a two-parameter function; the keywords arrive inner first but bind by name, so
// outer gets 2 and inner gets 1/3, which rounding shows as 0.333333333333.
TEST(BindCall, SolveWithUnpacksTheParametersInOrder) {
  const PyResult r = bind_call(kAnnulus, solve_with<two_argument_procedure>, tup({}),
                               kw({{s("inner"), f(1.0 / 3.0)}, {s("outer"), f(2)}}));
  EXPECT_EQ(show(r), "{'outer': 2.0, 'inner': 0.333333333333}");
}

}  // namespace
}  // namespace merido
