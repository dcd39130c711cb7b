/*
 * Tests round_outputs, which rounds a top-level finite float to twelve significant digits and
 * leaves other values alone, and run_check, which combines a procedure's outcome with a check's
 * answer into a ProcedureResult and a residual, writing diagnostic lines to stderr when MD_DEBUG
 * is set. The fake scripted_check returns the shared next_answer and appends an "inputs | outputs"
 * repr to check_calls, so a test sets next_answer before its runs and resets it to an empty
 * PyValue at the end. The run helper captures stderr around each call, and expect_rows plays one
 * outcome against a table of answers for a ResidualForm. MdDebug guards set or unset MD_DEBUG for
 * their lifetime. The final tests compare the fast rounding, bit for bit, against format(v,
 * ".12g") read back by float().
 */
#include "geometry/frame/check_runner.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "tests/support/capability_support.hpp"

namespace merido {
namespace {

using capability_test::MdDebug;

// Infinities and NaN appear both as outcomes and as answers in the edge-case rows.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Short builders for int, float, str and bool values keep each table row on one line.
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue b(bool v) { return PyValue::from_bool(v); }

// The kind name is prefixed so that rows tell a float from an int, as in "float 2.0" against "int
// 5".
std::string show(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return std::string(py_kind_name(r.value().kind())) + " " + repr(r.value());
}

// Procedure results are shown through the support helper, as "Refused message", "NotComputed" or
// "Computed key=value ...".
std::string show(const ProcedureResult& r) { return capability_test::result_text(r); }

// ---- round_outputs ----

TEST(RoundOutputs, TwelveSignificantDigitsOfTopLevelFloats) {
  struct Row {
    PyValue in;
    const char* out;  // kind and repr
  };
  // The expected text pairs a kind with a repr: 0.1 + 0.2 becomes 0.3 and -0.0 becomes 0.0, while
  // infinities, NaN, ints, strs, lists and fractions come back unchanged.
  const Row rows[] = {
      {f(0.1 + 0.2), "float 0.3"},
      {f(2.0000000000004), "float 2.0"},
      {f(1.0 / 3.0), "float 0.333333333333"},
      {f(2.0 / 3.0), "float 0.666666666667"},
      // A tie at the twelfth digit, decided on the exact binary value, rounds to even.
      {f(999999999999.5), "float 1000000000000.0"},
      {f(123456789012.5), "float 123456789012.0"},
      {f(12345678901.25), "float 12345678901.2"},
      // The decimal texts look like ties; the binary values lie above and below.
      {f(1.000000000005), "float 1.00000000001"},
      {f(0.1000000000005), "float 0.1"},
      {f(2.5e-05), "float 2.5e-05"},
      {f(123456789012345.0), "float 123456789012000.0"},
      {f(-0.0), "float 0.0"},
      {f(-1e-300), "float -1e-300"},
      {f(5e-324), "float 5e-324"},
      {f(1.7976931348623157e308), "float 1.79769313486e+308"},
      {f(kInf), "float inf"},
      {f(-kInf), "float -inf"},
      {f(kNan), "float nan"},
      {i(5), "int 5"},
      {py_int_from_big(mpz_class("123456789012345678901234567890")), "int 123456789012345678901234567890"},
      {b(true), "bool True"},
      {PyValue::none(), "NoneType None"},
      {s("clockwise"), "str 'clockwise'"},
      {py_list_new({f(0.1 + 0.2)}), "list [0.30000000000000004]"},
      {py_fraction_new(mpq_class(1, 3)), "Fraction Fraction(1, 3)"},
  };
  // The input repr is printed on failure so the offending value can be seen.
  for (const Row& row : rows) EXPECT_EQ(show(round_outputs(row.in)), row.out) << repr(row.in);
}

TEST(RoundOutputs, AFiniteFloatTakesOneWorkStepAndNothingElseDoes) {
  // Rounding a finite float costs exactly one work step; non-finite floats and non-floats cost
  // none, so the total stays at one after four calls.
  const std::uint64_t before = work_count();
  (void)round_outputs(f(1.0 / 3.0));
  EXPECT_EQ(work_count() - before, 1u);
  (void)round_outputs(i(3));
  (void)round_outputs(f(kInf));
  (void)round_outputs(py_list_new({f(0.5)}));
  EXPECT_EQ(work_count() - before, 1u);

  // Past the budget the addition fails, and so does the rounding.
  set_work_budget(work_count());
  const PyResult r = round_outputs(f(0.5));
  // The budget and the exceeded flag are both restored, or every later test would hit the limit.
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  EXPECT_EQ(show(r), R"(Unsupported("work limit"))");
}

// ---- the check runner ----

// What the fake check answers next, and what it saw.
PyResult next_answer = PyValue();
// Reprs of what the fake check received, one entry per call.
std::vector<std::string> check_calls;

PyResult scripted_check(PyValue ins, PyValue outs) {
  check_calls.push_back(repr(ins) + " | " + repr(outs));
  return next_answer;
}

// A one-output outcome whose area has already been rounded, so rounding leaves it as it is.
PyValue area_outcome() { return py_dict_new({{s("area"), f(9.42477796077)}}); }

// Pairs a run's result with whatever it wrote to stderr.
struct CheckRun {
  ProcedureResult result;
  std::string err;
};

// Stderr is captured around the single call, so err holds exactly the lines that run produced.
CheckRun run(ResidualForm form, PyResult outcome, const ProcedureInputs& inputs = {}) {
  testing::internal::CaptureStderr();
  ProcedureResult result = run_check(form, scripted_check, std::move(outcome), inputs);
  return {std::move(result), testing::internal::GetCapturedStderr()};
}

// std::get throws when the result is not Computed, which fails the test that expected a residual.
double residual_of(const CheckRun& r) { return std::get<ProcedureComputed>(r.result).residual; }

// Outcomes that are already errors never reach the check: a Value error becomes a Refused with its
// message, while any other error, or a non-dict outcome, becomes NotComputed.
TEST(RunCheck, ErrorsOfTheBinderAndOutcomesThatAreNoDict) {
  {
    MdDebug on("");
    check_calls.clear();
    CheckRun r =
        run(ResidualForm::Verdict, PyError::value("the inner radius must be smaller than the outer radius"));
    EXPECT_EQ(show(r.result), "Refused the inner radius must be smaller than the outer radius");
    EXPECT_EQ(r.err, "");

    r = run(ResidualForm::Verdict, PyError::type("fn() missing argument inner"));
    EXPECT_EQ(show(r.result), "NotComputed");
    // With MD_DEBUG set, errors other than Value errors are reported as internal errors; a
    // non-dict outcome prints nothing.
    EXPECT_EQ(r.err, "internal error: Type(\"fn() missing argument inner\")\n");

    r = run(ResidualForm::Verdict, PyError::zero_division());
    EXPECT_EQ(r.err, "internal error: ZeroDivision\n");

    r = run(ResidualForm::Verdict, PyError::unsupported("work limit"));
    EXPECT_EQ(show(r.result), "NotComputed");
    EXPECT_EQ(r.err, "internal error: Unsupported(\"work limit\")\n");

    r = run(ResidualForm::Verdict, py_list_new({f(1.0)}));
    EXPECT_EQ(show(r.result), "NotComputed");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(check_calls.empty());  // no check runs on any of these
  }
  // With MD_DEBUG unset, the same binder error still gives NotComputed but prints nothing.
  MdDebug off(nullptr);
  const CheckRun r = run(ResidualForm::Verdict, PyError::type("fn() missing argument inner"));
  EXPECT_EQ(show(r.result), "NotComputed");
  EXPECT_EQ(r.err, "");
}

// One answer from the check, the residual it should produce, and the stderr it should leave.
struct ResidualRow {
  const char* what;
  PyResult answer;
  double residual;
  const char* err;  // with MD_DEBUG set
};

// MD_DEBUG is set so the err column can be compared; NaN residuals are checked with isnan because
// NaN never equals itself.
void expect_rows(ResidualForm form, const std::vector<ResidualRow>& rows) {
  MdDebug on("1");
  for (const ResidualRow& row : rows) {
    next_answer = row.answer;
    const CheckRun r = run(form, area_outcome());
    const double got = residual_of(r);
    if (std::isnan(row.residual)) {
      EXPECT_TRUE(std::isnan(got)) << row.what << ": " << got;
    } else {
      EXPECT_EQ(got, row.residual) << row.what;
    }
    EXPECT_EQ(r.err, row.err) << row.what;
  }
  // Reset so a later test does not inherit this table's last answer.
  next_answer = PyValue();
}

// From the rows: True passes with 0, while False and None score 1. Numbers are taken as they are,
// with no absolute value, so -1.0 passes. Any residual up to 1e-9 prints nothing, and 2e-9 prints
// a failure line. A NaN answer scores 1, strings go through float(), and Key, Value and
// ZeroDivision errors score 1. The work limit instead gives NaN and a "check error" line.
TEST(RunCheck, VerdictResiduals) {
  // The same failure line is shared by every row that scores 1.
  const char* failed_1 = "check failed: residual 1\n";
  expect_rows(
      ResidualForm::Verdict,
      {
          {"True", b(true), 0.0, ""},
          {"False", b(false), 1.0, failed_1},
          {"None", PyValue::none(), 1.0, failed_1},
          {"the int 0", i(0), 0.0, ""},
          {"the int 1 is a number, not True", i(1), 1.0, failed_1},
          {"5e-10 is accepted", f(5e-10), 5e-10, ""},
          {"exactly the limit is accepted", f(1e-9), 1e-9, ""},
          {"2e-9 is not", f(2e-9), 2e-9, "check failed: residual 0.000000002\n"},
          {"no absolute value is taken", f(-1.0), -1.0, ""},
          {"-0.5", f(-0.5), -0.5, ""},
          {"a NaN counts as a failed check", f(kNan), 1.0, failed_1},
          {"infinity", f(kInf), kInf, "check failed: residual inf\n"},
          {"a numeric str is read with float()", s("0.25"), 0.25, "check failed: residual 0.25\n"},
          {"a numeric str of a tiny number", s("1e-12"), 1e-12, ""},
          {"\"0.5\"", s("0.5"), 0.5, "check failed: residual 0.5\n"},
          {"a str that is no number", s("abc"), kNan,
           "check error: Value(\"could not convert string to float: 'abc'\")\ncheck failed: residual NaN\n"},
          {"a list", py_list_new({f(0.0)}), kNan,
           "check error: Type(\"a number is required\")\ncheck failed: residual NaN\n"},
          {"a Fraction", py_fraction_new(mpq_class(1, 4)), 0.25, "check failed: residual 0.25\n"},
          {"a Key error (a missing output)", PyError::key("'area'"), 1.0, failed_1},
          {"a Value error scores, it does not refuse", PyError::value("radius must be positive"), 1.0,
           failed_1},
          {"ZeroDivision", PyError::zero_division(), 1.0, failed_1},
          {"the work limit", PyError::unsupported("work limit"), kNan,
           "check error: Unsupported(\"work limit\")\ncheck failed: residual NaN\n"},
      });
}

// Stricter than Verdict: True reads as 1, None and numeric strings are rejected with a Type error,
// and every check error, Value and Key included, gives NaN.
TEST(RunCheck, NumericReadingResiduals) {
  expect_rows(ResidualForm::NumericReading,
              {
                  {"a float", f(3e-10), 3e-10, ""},
                  {"True reads as 1", b(true), 1.0, "check failed: residual 1\n"},
                  {"a NaN stays NaN", f(kNan), kNan, "check failed: residual NaN\n"},
                  {"None", PyValue::none(), kNan,
                   "check error: Type(\"a number is required\")\ncheck failed: residual NaN\n"},
                  {"a numeric str is no number here", s("0.25"), kNan,
                   "check error: Type(\"a number is required\")\ncheck failed: residual NaN\n"},
                  {"a Value error", PyError::value("d1 must be positive"), kNan,
                   "check error: Value(\"d1 must be positive\")\ncheck failed: residual NaN\n"},
                  {"a Key error", PyError::key("'area'"), kNan,
                   "check error: Key(\"'area'\")\ncheck failed: residual NaN\n"},
              });
}

// Numbers pass as they are, but a bool answer is still scored as a verdict, True as 0 and False as
// 1.
TEST(RunCheck, PlainNumberResiduals) {
  expect_rows(ResidualForm::PlainNumber,
              {
                  {"a float", f(0.0), 0.0, ""},
                  {"a NaN stays NaN", f(kNan), kNan, "check failed: residual NaN\n"},
                  {"2e-9", f(2e-9), 2e-9, "check failed: residual 0.000000002\n"},
                  // A check that answers a verdict is scored as one.
                  {"True", b(true), 0.0, ""},
                  {"False", b(false), 1.0, "check failed: residual 1\n"},
              });
}

TEST(RunCheck, TheCheckSeesEveryInputAndTheRoundedOutputs) {
  MdDebug off(nullptr);
  check_calls.clear();
  next_answer = b(true);
  ProcedureInputs inputs;
  inputs["outer"] = BoundValue{2.0};
  // Each input kind is checked as it is converted: a double becomes a float, an int64 an int, and
  // a vector of doubles a list of floats.
  inputs["n"] = BoundValue{std::int64_t{6}};
  inputs["points"] = BoundValue{std::vector<double>{0, 0, 1, 0}};
  const PyValue outcome = py_dict_new({{s("area"), f(9.42477796077)}, {s("count"), i(2)}});
  const CheckRun r = run(ResidualForm::Verdict, outcome, inputs);
  ASSERT_EQ(check_calls.size(), 1u);
  // The inputs dict follows the map's order, which carries no meaning: look
  // each pair up.
  const std::string& seen = check_calls[0];
  EXPECT_NE(seen.find("'outer': 2.0"), std::string::npos) << seen;
  EXPECT_NE(seen.find("'n': 6"), std::string::npos) << seen;
  EXPECT_NE(seen.find("'points': [0.0, 0.0, 1.0, 0.0]"), std::string::npos) << seen;
  // Outputs follow the " | " separator in the dict's own order, already rounded.
  EXPECT_NE(seen.find("| {'area': 9.42477796077, 'count': 2}"), std::string::npos) << seen;
  EXPECT_EQ(residual_of(r), 0.0);
  next_answer = PyValue();
}

// The Computed text writes each output as JSON in dict order: nested lists stay lists, an infinity
// and None both become null, and a non-str key such as 7 is shown as 7.
TEST(RunCheck, OutputsFollowTheDictsOrderAsJson) {
  MdDebug off(nullptr);
  next_answer = b(true);
  const PyValue outcome = py_dict_new({
      {s("hull"), py_list_new({py_list_new({f(0), f(0)}), py_list_new({f(1), f(0.5)})})},
      {s("n_vertices"), i(4)},
      {s("area"), f(kInf)},
      {s("x1"), PyValue::none()},
      {i(7), s("seven")},
  });
  const CheckRun r = run(ResidualForm::Verdict, outcome);
  EXPECT_EQ(show(r.result),
            R"(Computed hull=[[0.0,0.0],[1.0,0.5]] n_vertices=4 area=null x1=null 7="seven")");
  next_answer = PyValue();
}

// A value that the reply could only write as null (an infinity or a NaN at
// any depth, a function value) is no answer: a passing residual becomes NaN
// (a failing one stands). None is a capability's "no such value" and stands.
TEST(RunCheck, OutputsThatCannotBeShownAreNoAnswer) {
  MdDebug on("");
  next_answer = b(true);
  struct Row {
    const char* what;
    PyValue outcome;
    bool shown;
  };
  // A function value has no JSON form, so it counts as unshowable like an infinity.
  const PyValue fn = py_function_new([](std::span<const PyValue>) -> PyResult { return PyValue(); });
  const Row rows[] = {
      {"infinite area", py_dict_new({{s("area"), f(kInf)}, {s("perimeter"), f(4.0)}}), false},
      {"NaN after a finite output", py_dict_new({{s("cx"), f(1.0)}, {s("radius"), f(kNan)}}), false},
      {"minus infinity", py_dict_new({{s("x"), f(-kInf)}}), false},
      {"NaN inside a list", py_dict_new({{s("hull"), py_list_new({py_list_new({f(0), f(0)}), py_tuple_new({f(kNan), f(1)})})}}), false},
      {"infinity inside a dict", py_dict_new({{s("m"), py_dict_new({{s("k"), f(kInf)}})}}), false},
      {"a function value", py_dict_new({{s("f"), fn}}), false},
      {"None for a point that does not exist", py_dict_new({{s("status"), s("none")}, {s("x"), PyValue::none()}, {s("y"), PyValue::none()}}), true},
      {"None inside a list", py_dict_new({{s("l"), py_list_new({f(1.0), PyValue::none()})}}), true},
      {"the largest float, a big int, text and a bool",
       py_dict_new({{s("a"), f(1.7976931348623157e308)}, {s("n"), py_int_from_big(mpz_class("123456789012345678901234567890"))},
                    {s("t"), s("yes")}, {s("b"), b(false)}}),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    check_calls.clear();
    const CheckRun r = run(ResidualForm::Verdict, row.outcome);
    // An unshowable output still gives Computed, and the check still runs once; only the residual
    // changes.
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r.result));
    EXPECT_EQ(check_calls.size(), 1u);
    if (row.shown) {
      EXPECT_EQ(residual_of(r), 0.0);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(std::isnan(residual_of(r)));
      // Only the tail of the diagnostic is matched, because the message names whichever output was
      // at fault.
      EXPECT_NE(r.err.find(" is not a finite number\")\ncheck failed: residual NaN\n"), std::string::npos) << r.err;
    }
  }
  // A check that fails keeps its residual.
  next_answer = b(false);
  // A failing answer keeps its residual of 1 even when an output is unshowable.
  EXPECT_EQ(residual_of(run(ResidualForm::Verdict, rows[0].outcome)), 1.0);
  next_answer = b(true);
  // The diagnostic names the output.
  next_answer = f(0.0);
  const CheckRun named = run(ResidualForm::NumericReading, rows[1].outcome);
  // The diagnostic names the first unshowable output: radius, since cx before it is finite.
  EXPECT_EQ(named.err, "check error: Value(\"the output radius is not a finite number\")\ncheck failed: residual NaN\n");
  // Every residual form alike: a check that would pass exactly does not help.
  for (const ResidualForm form : {ResidualForm::NumericReading, ResidualForm::PlainNumber}) {
    next_answer = f(0.0);
    EXPECT_TRUE(std::isnan(residual_of(run(form, rows[0].outcome))));
  }
  next_answer = PyValue();
}

// Here the check itself runs out of work: py_add fails inside it, and the failure is reported as a
// check error with a NaN residual, not as a score of 1.
TEST(RunCheck, ARealWorkLimitInTheCheckIsNaN) {
  MdDebug on("");
  const CheckFn adding = [](PyValue ins, PyValue outs) -> PyResult {
    (void)ins;
    return py_add(outs.dict_pairs()[0].second, f(1.0));
  };
  // A budget equal to the current count makes the first counted step inside the check fail.
  set_work_budget(work_count());
  testing::internal::CaptureStderr();
  const ProcedureResult result = run_check(ResidualForm::Verdict, adding, area_outcome(), {});
  const std::string err = testing::internal::GetCapturedStderr();
  // Restored only after stderr has been read, so the restore cannot disturb the captured text.
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  EXPECT_TRUE(std::isnan(std::get<ProcedureComputed>(result).residual));
  EXPECT_EQ(err, "check error: Unsupported(\"work limit\")\ncheck failed: residual NaN\n");
}

// Only the presence of MD_DEBUG matters: "0" turns output on, and once the guard ends the same
// failing run prints nothing.
TEST(RunCheck, MdDebugIsLookedUpAtEveryLine) {
  next_answer = b(false);
  {
    MdDebug off(nullptr);
    EXPECT_EQ(run(ResidualForm::Verdict, area_outcome()).err, "");
  }
  {
    MdDebug on("0");  // any value, even one that reads as false
    EXPECT_EQ(run(ResidualForm::Verdict, area_outcome()).err, "check failed: residual 1\n");
  }
  EXPECT_EQ(run(ResidualForm::Verdict, area_outcome()).err, "");
  next_answer = PyValue();
}

// Residuals print positionally in the shortest form: 1e-8 as 0.00000001 and 1e20 in full digits.
// -inf and 5e-324 lie at or below 1e-9, so they pass and print nothing.
TEST(RunCheck, ResidualTextIsShortestPositional) {
  MdDebug on("");
  const struct {
    double residual;
    const char* text;
  } rows[] = {
      {1e-8, "0.00000001"}, {1.5, "1.5"}, {1e20, "100000000000000000000"}, {0.1 + 0.2, "0.30000000000000004"},
      {-kInf, nullptr},  // accepted: no line
      {5e-324, nullptr},
  };
  for (const auto& row : rows) {
    next_answer = f(row.residual);
    const std::string expected = row.text ? std::string("check failed: residual ") + row.text + "\n" : "";
    EXPECT_EQ(run(ResidualForm::Verdict, area_outcome()).err, expected) << row.residual;
  }
  next_answer = PyValue();
}

}  // namespace
}  // namespace merido

namespace merido {
namespace {

TEST(RoundOutputs, AgreesWithFormatAndFloatOnRandomDoubles) {
  // The rounding is format(v, ".12g") read back by float(): compare with the
  // runtime's own two steps on doubles of every magnitude, ties included.
  std::mt19937_64 gen(20261215);
  // Ties at the twelfth digit, subnormals and the largest double are included by hand, since
  // random bit patterns rarely land on them.
  std::vector<double> xs = {0.5, 1.5, 2.5, 999999999999.5, 1e-310, 5e-324, 1.7976931348623157e308,
                            0.1 + 0.2, 123456789012.5, 1234567890125.0};
  for (int k = 0; k < 100000; ++k) {
    double x;
    const std::uint64_t bits = gen();
    // Random bit patterns cover every exponent; infinities and NaNs are skipped because
    // round_outputs leaves them unchanged and the comparison is for finite values.
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) xs.push_back(x);
  }
  for (double x : xs) {
    const PyValue v = PyValue::from_float(x);
    std::string text = py_format(v, ".12g").value();
    // Adding 0.0 turns a -0.0 from the text path into 0.0, matching round_outputs, which never
    // returns -0.0.
    const double slow = py_float(py_str_from_string(std::move(text))).value().as_float() + 0.0;
    const double fast = round_outputs(v).value().as_float();
    // memcmp compares the bits, so two results that are equal as values but differ in sign still
    // fail.
    ASSERT_EQ(std::memcmp(&slow, &fast, sizeof slow), 0) << py_float_repr(x);
  }
}

TEST(RoundOutputs, AgreesWithFormatAndFloatWhereOutputsLie) {
  // The same comparison on the doubles most outputs are: magnitudes from 1e-9
  // to 1e13, where the digits come from integer arithmetic, around its edges,
  // and decimals of few digits, whose twelfth digit is often a near tie.
  const unsigned seed = 20261216;
  std::mt19937_64 gen(seed);
  std::vector<double> xs;
  for (int k = 0; k < 50000; ++k) {
    // Biased exponents 993 to 1066 give magnitudes from 2^-30, about 9.3e-10, up to below 2^44,
    // about 1.76e13.
    const std::uint64_t exponent = 1023 - 30 + gen() % 74;
    // A random 52-bit mantissa under the chosen exponent, with the sign bit clear.
    xs.push_back(std::bit_cast<double>((exponent << 52) | (gen() & ((std::uint64_t{1} << 52) - 1))));
  }
  for (int k = 0; k < 50000; ++k) {
    // An integer below 1e14 times a power of ten down to 1e-19 gives decimals with few digits,
    // whose twelfth digit is often close to a tie.
    const double base = static_cast<double>(gen() % 100000000000000) * std::pow(10.0, -static_cast<int>(gen() % 20));
    xs.push_back(base);
  }
  // Each power of ten from 1e-9 to 1e13 is tested along with its neighbours on either side, where
  // the count of digits changes.
  for (int e = -9; e <= 13; ++e) {
    const double p = std::pow(10.0, e);
    xs.insert(xs.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, kInf)});
  }
  // Hand-picked cases: neighbours of 1e-8, near and exact ties around 1e11 and 1e12, and two
  // typical unrounded outputs.
  xs.insert(xs.end(), {1e-8, std::nextafter(1e-8, 0.0), 999999999999.5, 999999999999.4, 100000000000.5,
                       100000000001.5, 0.30000000000000004, 28.274333882308138});
  for (double x : xs) {
    // Both signs, since the rounding must treat negatives the same way.
    for (double y : {x, -x}) {
      const PyValue v = PyValue::from_float(y);
      std::string text = py_format(v, ".12g").value();
      // Adding 0.0 maps the text path's -0.0 to 0.0, as in the test above.
      const double slow = py_float(py_str_from_string(std::move(text))).value().as_float() + 0.0;
      const double fast = rounded_to_12_digits(y);
      // The seed and the value are printed so that a failure can be reproduced.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(slow), std::bit_cast<std::uint64_t>(fast))
          << "seed " << seed << " x " << py_float_repr(y);
    }
  }
}

}  // namespace
}  // namespace merido
