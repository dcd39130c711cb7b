/*
 * Tests how raw inputs (text, whole numbers, reals and parsed JSON) are coerced into bound values
 * of a declared input type, and also covers the helpers for single numbers, vector entry counts,
 * number-and-unit splitting and unit error messages. Most tests are tables. Each row builds an
 * InputSpec with spec_of and an InputValue with one of the small builders, passes them to
 * coerce_input or a helper, and compares the result in shown() form. When a row fails, run_rows
 * reports its type text and its value repr.
 */
#include "engine/core/coerce.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/core/pack.hpp"
#include "engine/runtime/num.hpp"

namespace merido {
namespace {

InputValue text(std::string t) { return InputValue{std::move(t)}; }
InputValue integer(std::int64_t n) { return InputValue{n}; }
InputValue real(double d) { return InputValue{d}; }
// Keeps the parsed JSON tree itself as the value, so a JSON string such as "\"1 2\"" stays
// distinct from text("1 2"); the vector rows show the first is refused and the second is read.
InputValue json(std::string_view t) { return InputValue{json_parse(t).release_value()}; }

InputSpec spec_of(std::string symbol, std::string_view type) {
  InputSpec spec;
  spec.symbol = std::move(symbol);
  // An unknown type name is still stored here; it is reported only when coerce_input runs, as the
  // rows for "number" and "Vector" show.
  set_input_type(spec, type);
  return spec;
}

// A bound value as a short text: "f:2.5", "i:3", "t:cube", "b:true",
// "v:[1,2]", "m:[[1,2],[3,4]]", "e:[A-B:4]"; a failure as "!message" or "!"
// when it has none.
std::string shown(const Result<BoundValue, CoerceFailure>& r) {
  // A failure without a message shows as a bare "!", which rows use for a value of the wrong
  // shape, such as an integer given for a vector.
  if (r.is_error()) return "!" + r.error().message.value_or("");
  const BoundValue& b = r.value();
  auto nums = [](const std::vector<double>& xs) {
    std::string out = "[";
    // Entries are joined with commas and no spaces, each in py_float_repr form, so 1 shows as
    // "1.0" and negative zero as "-0.0".
    for (std::size_t i = 0; i < xs.size(); ++i) out += (i ? "," : "") + py_float_repr(xs[i]);
    return out + "]";
  };
  // One case per BoundValue kind; the trailing "?" is reached only if kind() returns something
  // outside these cases.
  switch (b.kind()) {
    case BoundValue::Float: return "f:" + py_float_repr(std::get<double>(b.value));
    case BoundValue::Int: return "i:" + std::to_string(std::get<std::int64_t>(b.value));
    case BoundValue::Text: return "t:" + std::get<std::string>(b.value);
    case BoundValue::Bool: return std::get<bool>(b.value) ? "b:true" : "b:false";
    case BoundValue::Vector: return "v:" + nums(std::get<std::vector<double>>(b.value));
    case BoundValue::Matrix: {
      std::string out = "m:[";
      const auto& rows = std::get<std::vector<std::vector<double>>>(b.value);
      for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "," : "") + nums(rows[i]);
      return out + "]";
    }
    case BoundValue::Edges: {
      std::string out = "e:[";
      const auto& edges = std::get<std::vector<Edge>>(b.value);
      for (std::size_t i = 0; i < edges.size(); ++i) {
        out += (i ? "," : "") + edges[i].u + "-" + edges[i].v;
        // An unweighted edge shows only "u-v", so rows can tell "A B" from a weighted form such as
        // "A-B:4.0".
        if (edges[i].weight) out += ":" + py_float_repr(*edges[i].weight);
      }
      return out + "]";
    }
  }
  return "?";
}

// One coerce_input case: the spec, the raw value and the expected shown() text.
struct Row {
  InputSpec spec;
  InputValue value;
  std::string expected;
};

void run_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // The streamed type text and value repr identify which row failed, because the rows have no
    // names.
    EXPECT_EQ(shown(coerce_input(row.spec, row.value)), row.expected)
        << input_type_text(row.spec) << " " << input_value_repr(row.value);
  }
}

// 9223372036854775808 is one past the int64 maximum, so it becomes a double shown as
// 9.223372036854776e+18, while the minimum still fits as an integer; 1e400 shows as nan.
TEST(InputValues, FromJsonAndTheirTexts) {
  const struct {
    std::string_view json;
    std::string repr;
  } rows[] = {
      {"3", "3"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "9.223372036854776e+18"},
      {"2.50", "2.5"},
      {"1e400", "nan"},
      {"\"it's\"", "\"it's\""},
      {"null", "None"},
      {"true", "True"},
      {"[1, 2.5, \"a\", [null]]", "[1, 2.5, 'a', [None]]"},
      {"{\"a\": 1, \"b\": {}}", "{'a': 1, 'b': {}}"},
      {"[1e400]", "[nan]"},
  };
  for (const auto& row : rows) {
    // Goes through input_from_json, which converts JSON numbers and strings, unlike the json()
    // builder.
    const InputValue v = input_from_json(json_parse(row.json).release_value());
    EXPECT_EQ(input_value_repr(v), row.repr) << row.json;
  }
  EXPECT_EQ(input_value_repr(real(-INFINITY)), "-inf");
  // Plain text is returned as given, trailing space included.
  EXPECT_EQ(input_plain_text(text("Cube ")), "Cube ");
  EXPECT_EQ(input_plain_text(integer(1)), "1");
  // Numbers and strings never stay JSON; the rest does.
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(input_from_json(JsonValue::number_from_i64(4)).value));
  EXPECT_TRUE(std::holds_alternative<JsonValue>(input_from_json(JsonValue::boolean(true)).value));
}

// coerce_number prefixes each error with the symbol ("p"); text may use the Unicode minus and
// comma thousands groups, so "−1,000.5" gives -1000.5.
TEST(CoerceNumber, EntriesOfListsAndWeights) {
  const struct {
    InputValue value;
    std::string expected;
  } rows[] = {
      {integer(-4), "-4.0"},
      {real(2.5), "2.5"},
      {real(NAN), "!p: nan is not a finite number"},
      {text("\u22121,000.5"), "-1000.5"},
      {text("abc"), "!p: 'abc' is not a number"},
      {text("inf"), "!p: 'inf' is not a finite number"},
      {text("1e999"), "!p: '1e999' is not a finite number"},
      {json("\"2\""), "2.0"},
      {json("true"), "!p: expected a number, got True"},
      {json("null"), "!p: None is not a number"},
      {json("[1]"), "!p: [1] is not a number"},
  };
  for (const auto& row : rows) {
    const auto r = coerce_number("p", row.value);
    // A single comparable string: "!" plus the error text, or the number in py_float_repr form.
    EXPECT_EQ(r.is_error() ? "!" + r.error().text : py_float_repr(r.value()), row.expected)
        << input_value_repr(row.value);
  }
  // A JSON number that is not finite never stays one.
  const JsonValue big = JsonValue::number_from_text("1e400").value();
  EXPECT_EQ(coerce_number("p", InputValue{big}).error().text, "p: nan is not a number");
}

// Text length counts entries, not bytes: "éé" is four UTF-8 bytes but passes the minimum of 2.
// Choices match after trimming and ignoring case, and bind the spelling from the choices list.
TEST(CoerceInput, TextAndChoiceAndBoolean) {
  InputSpec t = spec_of("t", "text");
  t.min_length = 2;
  // Both limits are inclusive: 2 and 3 entries pass, 1 and 4 fail.
  t.max_length = 3;
  InputSpec c = spec_of("solid", "choice");
  // The error for an unmatched choice lists the choices in this order.
  c.choices = {"tetrahedron", "Cube", "octahedron"};
  const InputSpec b = spec_of("flag", "boolean");
  run_rows({
      {t, text("x"), "!t: needs at least 2 entries, got 1"},
      {t, text("\u00e9\u00e9"), "t:\u00e9\u00e9"},
      {t, text("abcd"), "!t: allows at most 3 entries, got 4"},
      {t, text(" ab"), "t: ab"},
      {t, json("\"a\""), "t:a"},
      {t, integer(5), "!t: expected text, got 5"},
      {c, text("  cube "), "t:Cube"},
      {c, text("OCTAHEDRON"), "t:octahedron"},
      {c, text("sphere"), "!solid: one of tetrahedron, Cube, octahedron; got 'sphere'"},
      {b, text(" YES "), "b:true"},
      {b, text("0"), "b:false"},
      {b, integer(1), "b:true"},
      {b, json("false"), "b:false"},
      {b, text("2"), "!flag: expected true or false, got '2'"},
      {b, real(1.0), "!flag: expected true or false, got 1.0"},
      {spec_of("e", "number"), text("1"), "!e: unknown input type 'number'"},
      {spec_of("e", "Vector"), text("1"), "!e: unknown input type 'Vector'"},
  });
}

// "1e3" reads as 1000, while "2.5" and 20-digit text are refused; the real 2^53
// (9007199254740992.0) is accepted, and the next double, 2^53 + 2, is refused.
TEST(CoerceInput, Integers) {
  InputSpec n = spec_of("n", "integer");
  InputSpec bounded = n;
  // Each bound holds a value and a text; both ends are inclusive, so 3 binds and 2 and 250 fail.
  bounded.min = InputBound{3, "3"};
  bounded.max = InputBound{200, "200"};
  run_rows({
      {n, text("1,000"), "i:1000"},
      {n, text(" \u22127_000 "), "i:-7000"},
      {n, text("+12"), "i:12"},
      {n, text("2.5"), "!n: expected a whole number written exactly, got '2.5'"},
      {n, real(2.5), "!n: expected a whole number written exactly, got 2.5"},
      {n, text("1e3"), "i:1000"},
      {n, text("99999999999999999999"), "!n: expected a whole number written exactly, got '99999999999999999999'"},
      {n, real(9007199254740992.0), "i:9007199254740992"},
      {n, real(9007199254740994.0), "!n: expected a whole number written exactly, got 9007199254740994.0"},
      {n, json("true"), "!n: expected a whole number, got True"},
      {n, json("7"), "i:7"},
      {n, json("null"), "!n: None is not a number"},
      {n, text("abc"), "!n: 'abc' is not a number"},
      {n, real(NAN), "!n: nan is not a finite number"},
      {bounded, integer(2), "!n: must be at least 3, got 2"},
      {bounded, text("250"), "!n: must be at most 200, got 250"},
      {bounded, integer(3), "i:3"},
  });
}

// In vectors a comma separates entries, so "1,234" gives two entries; for integers the same text
// is a thousands group. Matrix rows split on ";" or on bracketed groups; empty rows are skipped,
// and ragged or empty input is refused.
TEST(CoerceInput, VectorsAndMatrices) {
  InputSpec p = spec_of("p", "vector");
  InputSpec short_list = p;
  // Limits on a vector count entries after splitting, whether the value is text or a JSON array.
  short_list.min_length = 2;
  short_list.max_length = 3;
  const InputSpec m = spec_of("m", "matrix");
  run_rows({
      {p, text("[1, 2.5; 3]"), "v:[1.0,2.5,3.0]"},
      {p, text("\u22121 2"), "v:[-1.0,2.0]"},
      {p, text("1,234"), "v:[1.0,234.0]"},
      {p, text("1\u00a02\u20033"), "v:[1.0,2.0,3.0]"},
      // Plain numbers and the other forms side by side, and a space beyond
      // ASCII after a run of ASCII pieces.
      {p, text("0.1 +.5 5. -0 1_000 2e3"), "v:[0.1,0.5,5.0,-0.0,1000.0,2000.0]"},
      {p, text("9007199254740993 0.30000000000000004441"), "v:[9007199254740992.0,0.30000000000000004]"},
      {p, text("1 2 3 4 5 6 7 8 9\u30004;5"), "v:[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,4.0,5.0]"},
      {p, text("1 1.5.5"), "!p: '1.5.5' is not a number"},
      {p, text("12e5x 1"), "!p: '12e5x' is not a number"},
      {p, text("7 1\u22122"), "!p: '1\u22122' is not a number"},
      {p, text("[[1]]"), "!p: '[1]' is not a number"},
      {p, text("1 abc"), "!p: 'abc' is not a number"},
      {p, text("1 inf"), "!p: 'inf' is not a finite number"},
      {p, json("[1, \"2\", 3.5]"), "v:[1.0,2.0,3.5]"},
      {p, json("{\"4\": 0, \"5\": 0}"), "v:[4.0,5.0]"},
      {p, json("[true]"), "!p: expected a number, got True"},
      // A JSON array is read element by element; the first bad one decides.
      {p, json("[1, null, true]"), "!p: None is not a number"},
      {p, json("[1, 1e400, \"x\"]"), "!p: nan is not a finite number"},
      {p, json("[1, [2]]"), "!p: [2] is not a number"},
      {p, json("[]"), "v:[]"},
      {short_list, json("[1, 2, 3, 4]"), "!p: allows at most 3 entries, got 4"},
      {p, integer(5), "!"},
      {p, json("\"1 2\""), "!"},
      {short_list, text("1"), "!p: needs at least 2 entries, got 1"},
      {short_list, text("1 2 3 4"), "!p: allows at most 3 entries, got 4"},
      {m, text("1 2; 3 4"), "m:[[1.0,2.0],[3.0,4.0]]"},
      {m, text("[[1, 2], [3, 4]]"), "m:[[1.0,2.0],[3.0,4.0]]"},
      {m, text("[[1, 2] [3, 4]]"), "m:[[1.0,2.0],[3.0,4.0]]"},
      {m, text("1 2;; 3 4;"), "m:[[1.0,2.0],[3.0,4.0]]"},
      {m, text("1 2; 3"), "!m: expected a rectangular matrix (rows of equal length)"},
      {m, text(""), "!m: expected a rectangular matrix (rows of equal length)"},
      {m, json("[[1, 2], [3, 4]]"), "m:[[1.0,2.0],[3.0,4.0]]"},
      {m, json("[\"12\", \"34\"]"), "m:[[1.0,2.0],[3.0,4.0]]"},
      {m, json("[[1, \"x\"]]"), "!m: 'x' is not a number"},
      {m, json("[1]"), "!"},
      {m, integer(1), "!"},
  });
}

// The entry count told before reading is the length of the vector that the
// coercion binds, for every value a vector reads (spaces of every kind,
// brackets, separators in runs, JSON arrays and objects); values it does not
// read as a list have no count.
TEST(CoerceInput, VectorEntryCountIsTheBoundLength) {
  // Each listed value must both coerce and yield a count, and the two lengths must agree; for
  // example "1,,;;2" counts 2 because runs of separators make no empty entries.
  const InputSpec p = spec_of("p", "vector");
  const std::vector<InputValue> lists = {
      text("[1, 2.5; 3]"),       text(" 1 2 3 "),      text("1,,;;2"),         text("\u22121 2"),
      text("1\u00a02\u20033"),    text("1\u30002\u2028 3"), text("[]"),            text(""),
      text("  [ 4 ]  "),          text("1e3,+2,.5"),    json("[1, \"2\", 3.5]"), json("[]"),
      json("{\"4\": 0, \"5\": 0}"),
  };
  for (const InputValue& value : lists) {
    const auto bound = coerce_input(p, value);
    ASSERT_TRUE(bound.has_value()) << input_value_repr(value);
    ASSERT_TRUE(vector_entry_count(value).has_value()) << input_value_repr(value);
    // Compared with the size of the vector that coerce_input bound for the same value.
    EXPECT_EQ(*vector_entry_count(value), std::get<std::vector<double>>(bound.value().value).size())
        << input_value_repr(value);
  }
  // A count also for lists that do not read; none for what is no list.
  EXPECT_EQ(vector_entry_count(text("1 abc 2")), std::optional<std::size_t>(3));
  // A whole number, a JSON string or a JSON number is no list, so none of them has a count.
  EXPECT_EQ(vector_entry_count(integer(5)), std::nullopt);
  EXPECT_EQ(vector_entry_count(json("\"1 2\"")), std::nullopt);
  EXPECT_EQ(vector_entry_count(json("7")), std::nullopt);
}

// Edges take the dash form (an en dash is accepted) or the space form, split by "," or ";".
// Weights must be given on every edge or on none; JSON accepts two-character strings or [u, v] and
// [u, v, w] arrays.
TEST(CoerceInput, EdgeLists) {
  InputSpec e = spec_of("e", "edges");
  InputSpec few = e;
  // min_length counts edges, so a single edge fails.
  few.min_length = 2;
  run_rows({
      {e, text("A-B 4, B\u2013C 2.5"), "e:[A-B:4.0,B-C:2.5]"},
      {e, text("A B; B C; "), "e:[A-B,B-C]"},
      {e, text("A-B \u22124"), "e:[A-B:-4.0]"},
      {e, text("A-B 4; B C"), "!e: give a weight for every edge or for none"},
      {e, text("A"), "!e: cannot read the edge 'A'; write 'A-B 4' or 'A B 4'"},
      {e, text("A-B-C"), "!e: cannot read the edge 'A-B-C'; write 'A-B 4' or 'A B 4'"},
      // Not a dash form with a weight, but two names apart: the space form.
      {e, text("A-B x"), "e:[A-B-x]"},
      {e, text("A-B 1.2.3"), "!e: '1.2.3' is not a number"},
      {e, json("[\"AB\", \"BC\"]"), "e:[A-B,B-C]"},
      {e, json("[[\"A\", \"B\", 2], [\"B\", \"C\", \"3\"]]"), "e:[A-B:2.0,B-C:3.0]"},
      {e, json("[\"ABCD\"]"), "!e: each edge is (u, v) or (u, v, weight); got ['A', 'B', 'C', 'D']"},
      {e, json("[[\" \", \"B\"]]"), "!e: an edge needs two node names; got [' ', 'B']"},
      {e, json("[[1, 2]]"), "e:[1-2]"},
      {e, json("[5]"), "!"},
      {e, integer(5), "!"},
      {few, text("A-B"), "!e: needs at least 2 entries, got 1"},
  });
}

// A leading number with an optional unit; without a unit the default ("def") is used. "5e" reads
// as 5 with unit "e" because the exponent has no digits, and JSON strings are refused.
TEST(SplitNumberUnit, NumbersAndUnits) {
  const struct {
    InputValue value;
    std::string expected;  // "number|unit" or "!"
  } rows[] = {
      {text("3 m"), "3.0|m"},
      {text("-2.5e3km"), "-2500.0|km"},
      {text("5e"), "5.0|e"},
      {text("5."), "5.0|def"},
      {text(".5 s"), "0.5|s"},
      {text("7"), "7.0|def"},
      {text(" +7 "), "7.0|def"},
      {text("m 5"), "!"},
      {text("abc"), "!"},
      {text(""), "!"},
      {text("."), "!"},
      {integer(4), "4.0|def"},
      {real(NAN), "nan|def"},
      {json("[1]"), "!"},
      {json("\"3 m\""), "!"},
  };
  for (const auto& row : rows) {
    // The second argument is the unit returned when the value names none.
    const auto r = split_number_unit(row.value, "def");
    EXPECT_EQ(r ? py_float_repr(r->first) + "|" + r->second : "!", row.expected) << input_value_repr(row.value);
  }
}

TEST(UnitErrorMessage, NamesTheKindAndItsUnit) {
  QuantityKind kind;
  kind.name = "plane_angle";
  kind.unit = "rad";
  // The kind name's underscore becomes a space in the message, and the unit appears in the example
  // "3 rad".
  const Answer a = unit_error_message("a", text("3 furlongs"), kind);
  EXPECT_EQ(a.outcome, Outcome::InvalidInput);
  EXPECT_EQ(a.message, "cannot read a='3 furlongs': give a number and a unit of plane angle (e.g. '3 rad').");
  // A failed read carries no SI values and no solved-for symbol.
  EXPECT_TRUE(a.si.empty() && !a.solved_for);
}

}  // namespace
}  // namespace merido
