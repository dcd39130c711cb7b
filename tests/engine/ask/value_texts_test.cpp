// Units written after numbers, lists written as groups, closeness of numbers
// and lists, and request inputs as JSON. Expected values follow the reading
// rules; each row says which one it shows.
#include "engine/ask/value_texts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/runtime/num.hpp"

namespace merido {
namespace {

// "text/tokens" of the unit after the first Number token of `question`, or "none".
std::string unit_after_number(const char* question) {
  const TokenList tokens = tokenize_question(question);
  std::size_t at = 0;
  while (at < tokens.size() && tokens[at].kind != TokenKind::Number) ++at;
  const std::optional<UnitReading> unit = read_unit_text(tokens, at);
  return unit ? unit->text + "/" + std::to_string(unit->tokens) : "none";
}

TEST(ReadUnitText, LongestUnitThatParses) {
  const std::pair<const char*, const char*> cases[] = {
      {"3 cm", "cm/1"},
      {"3cm", "cm/1"},                // glued to the number
      {"12 km/h", "km/h/3"},          // over three tokens
      {"3 km / h", "km/1"},           // the "/" stands apart
      {"3 m/s and more", "m/s/3"},    // "and" is apart and no unit
      {"3 m^2", "m^2/3"},             // a number inside a unit
      {"2 m^2 3", "m^2/3"},           // the 3 stands apart
      {"5 %", "%/1"},
      {"5%", "%/1"},
      {"90\u00b0", "\u00b0/1"},
      {"20 \u00b0C", "\u00b0C/2"},    // a degree sign and a glued C
      {"20\u00b0C", "\u00b0C/2"},
      {"3 -", "none"},                // "-" cannot begin a unit
      {"3 (m)", "none"},              // nor "("
      {"3 apples", "none"},           // no unit
      {"3 (1, 2)", "none"},           // a group never
      {"3", "none"},
  };
  for (const auto& [question, unit] : cases) EXPECT_EQ(unit_after_number(question), unit) << question;
  // The parsed unit comes with it.
  const TokenList tokens = tokenize_question("3 km/h");
  const std::optional<UnitReading> speed = read_unit_text(tokens, 0);
  ASSERT_TRUE(speed);
  EXPECT_DOUBLE_EQ(speed->unit.scale, 1000.0 / 3600.0);
}

// The power after the first Number token of `text`: its value (repr) or its
// fault, then "/" and the position after it; "none" when no power follows.
std::string power_after_number(std::string_view text) {
  const TokenList tokens = tokenize_question(text);
  std::size_t at = 0;
  while (at < tokens.size() && tokens[at].kind != TokenKind::Number) ++at;
  if (at == tokens.size()) return "no number";
  const std::optional<PowerReading> power = read_power(tokens, at);
  if (!power) return "none";
  std::string shown;
  switch (power->fault) {
    case PowerFault::None: shown = py_float_repr(*power->value); break;
    case PowerFault::TooLarge: shown = "too large"; break;
    case PowerFault::TooSmall: shown = "too small"; break;
    case PowerFault::Undefined: shown = "undefined"; break;
    case PowerFault::NotReal: shown = "not real"; break;
    case PowerFault::Unread: shown = "unread"; break;
    case PowerFault::NotWhole: shown = "not whole"; break;
  }
  return shown + "/" + std::to_string(power->end);
}

// Expected values: whole powers are the exact rational rounded once
// (Python's float(Fraction(b) ** n)), fractional ones the float power
// (Python's b ** e); the bounds are those of the doubles (2^1024 overflows,
// 2^-1074 is the smallest subnormal, 2^-1075 rounds to zero).
TEST(ReadPower, ValueOfTheNumberRaised) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"10^3", "1000.0/3"},
      {"10 ^ 3 m", "1000.0/3"},            // spaces; the unit follows the power
      {"10**3", "1000.0/4"},
      {"10 ** -3", "0.001/4"},             // a signed exponent token
      {"10^-3", "0.001/4"},                // "-" as its own symbol
      {"10^+3", "1000.0/4"},
      {"1e3^2", "1000000.0/3"},
      {"2^3^2", "512.0/5"},                // from the right: 2^9
      {"-2^2", "-4.0/3"},                  // the sign after the power
      {"0.1^2", "0.01/3"},                 // exact: 0.1 * 0.1 would be 0.010000000000000002
      {"1.1^100", "13780.61233982227/3"},  // exact: the float power gives ...238
      {"3^40", "1.2157665459056929e+19/3"},
      {"2^0.5", "1.4142135623730951/3"},
      {"10\u00b3", "1000.0/2"},              // superscripts
      {"10\u207b\u00b3", "0.001/3"},
      {"2\u00b9\u2070", "1024.0/3"},
      {"10 \u00b2", "100.0/2"},
      {"2^1023", "8.98846567431158e+307/3"},
      {"2^-1074", "5e-324/4"},
      {"0^0", "1.0/3"},
      {"0^3", "0.0/3"},
      {"1^10^10^10", "1.0/7"},             // 1 whatever the exponent
      {"2^1024", "too large/3"},
      {"10^400", "too large/3"},
      {"10^10^10^10", "too large/7"},
      {"0.5^10^10", "too small/5"},
      {"10^-10^10", "too small/6"},
      {"2^-1075", "too small/4"},          // half the smallest subnormal: ties to 0
      {"10^-400", "too small/4"},
      {"0^-1", "undefined/4"},
      {"(10)^3", "1000.0/5"},              // a number in parentheses, its sign with it
      {"(-2)^2", "4.0/5"},
      {"(-2)**3", "-8.0/6"},
      {"(-2)\u00b2", "4.0/4"},
      {"(-8)^0.5", "not real/5"},
      {"(-2)^2000", "too large/5"},
      {"(2) and 3", "none"},
      {"10^x", "unread/2"},
      {"10^", "unread/2"},
      {"10^ (3)", "unread/2"},
      {"10\u207b", "unread/2"},
      {"10", "none"},
      {"10 m^2", "none"},                  // the power of a unit
      {"10m\u00b2", "none"},
      {"10 * 3", "none"},
      // A mixed number as an exponent is read whole, as its decimal would
      // be (10^2.5); one that is not whole, or what is glued after an
      // exponent, leaves the power without a value.
      {"10^2.5", "316.22776601683796/3"},
      {"10^2\u00bd", "316.22776601683796/4"},
      {"10^2 \u00bd", "316.22776601683796/4"},
      {"10^-2\u00bd", "0.0031622776601683794/5"},
      {"10**2\u2153", "215.44346900318845/5"},  // 10 ** (7/3), the exponent rounded once
      {"2^2\u00bd^2", "76.10925536017415/6"},  // 2^(2.5^2)
      {"(-2)^2\u00bd", "not real/6"},
      {"10^2.5\u00bd", "not whole/4"},
      {"10^2\u00bd\u00bd", "not whole/5"},
      {"2\u00b2\u00bd", "not whole/3"},       // a fraction after a power: no whole number before it
      {"2\u00b2 \u00bd", "not whole/3"},
      {"10^2\u00bd\u00b2", "unread/5"},       // a superscript after an exponent
      {"10^2\u00b2", "unread/4"},
      {"10\u00b2e2", "unread/3"},              // an exponent letter
      {"10^\u00bd", "unread/2"},               // a fraction alone is no exponent
      {"2\u00bd^2", "none"},                  // a mixed number's (read_mixed_number)
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(power_after_number(text), expected) << text;
}

// Each power is read once, at its number; its operators and exponents are
// marked, and the exponent of a word's power is left alone.
TEST(ReadPower, PowersOfAQuestion) {
  const TokenList tokens = tokenize_question("x^2 + 10^-3, 4 and 2**5");
  // x ^ 2 + 10 ^ - 3 , 4 and 2 * * 5
  // 0 1 2 3 4  5 6 7 8 9 10  11 12 13 14
  const QuestionPowers powers = read_powers(tokens);
  ASSERT_EQ(powers.at.size(), tokens.size());
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    EXPECT_EQ(powers.at[k].has_value(), k == 4 || k == 11) << k;
    EXPECT_EQ(powers.inside[k], (k >= 5 && k <= 7) || k >= 12) << k;
  }
  EXPECT_EQ(powers.at[4]->text, "10^-3");
  EXPECT_EQ(powers.at[11]->text, "2**5");
  EXPECT_EQ(*powers.at[11]->value, 32.0);
}

// Expected values: Python's float(Fraction(whole) + Fraction(p, q)), with
// the number's sign; a power of it float(Fraction(...) ** n) for a whole n.
TEST(ReadMixedNumber, AWholeNumberAndItsVulgarFraction) {
  struct Row {
    std::string_view question;
    std::string_view value;  // the value or the fault, the text read, "/" and the position after it
  };
  const Row rows[] = {
      {"radius 2\u00bd", "2.5 2\u00bd/3"},
      {"radius 3\u00be", "3.75 3\u00be/3"},
      {"radius 1\u2153", "1.3333333333333333 1\u2153/3"},
      {"radius 2 \u00bd", "2.5 2 \u00bd/3"},  // spaced
      {"radius -2\u00bd", "-2.5 -2\u00bd/3"},  // the sign of the whole number takes the fraction with it
      {"radius 0\u215e", "0.875 0\u215e/3"},
      {"radius 10\u2152", "10.1 10\u2152/3"},
      {"radius 9007199254740993\u00bd", "9007199254740994.0 9007199254740993\u00bd/3"},  // rounded once
      {"radius 2\u00bdcm", "2.5 2\u00bd/3"},  // a unit glued after it is no part of it
      {"radius 1\u00bd e2", "1.5 1\u00bd/3"},  // nor a word apart
      {"radius 2.5\u00bd", "not whole 2.5\u00bd/3"},
      {"radius 1e3\u00bc", "not whole 1e3\u00bc/3"},
      {"radius 2", "none"},
      {"radius 2 and \u00bd", "none"},
      {"radius 2\u2044" "3", "none"},  // a fraction slash is no vulgar fraction
      // A power raises the whole mixed number, exactly for a whole exponent
      // (the double 1.3333333333333333 cubed is 2.37037037037037).
      {"radius 2\u00bd\u00b2", "6.25 2\u00bd\u00b2/4"},
      {"radius 2\u00bd^2", "6.25 2\u00bd^2/5"},
      {"radius 2 \u00bd ^ 2", "6.25 2 \u00bd ^ 2/5"},
      {"radius 2\u00bd**-1", "0.4 2\u00bd**-1/7"},
      {"radius 1\u2153\u00b3", "2.3703703703703702 1\u2153\u00b3/4"},
      {"radius 2\u00bd^0.5", "1.5811388300841898 2\u00bd^0.5/5"},
      {"radius -2\u00bd\u00b2", "-6.25 -2\u00bd\u00b2/4"},  // the sign after the power, as -2^2
      {"radius (-2\u00bd)\u00b2", "6.25 (-2\u00bd)\u00b2/6"},  // the sign inside parentheses
      {"radius (-2\u00bd)^3", "-15.625 (-2\u00bd)^3/7"},
      {"radius (-2\u00bd)^0.5", "not real (-2\u00bd)^0.5/7"},
      {"radius (2\u00bd)", "2.5 2\u00bd/4"},  // parentheses without a power are not its own
      {"radius 2\u00bd^2000", "too large 2\u00bd^2000/5"},
      {"radius 2\u00bd^x", "unread 2\u00bd^x/4"},
      {"radius 2.5\u00bd\u00b2", "not whole 2.5\u00bd\u00b2/4"},
      // Anything else glued after it leaves it without a value, naming the
      // text: another fraction, spaced or not, or an exponent letter.
      {"radius 2\u00bd\u00bd", "not whole 2\u00bd\u00bd/4"},
      {"radius 2 \u00bd \u00bd", "not whole 2 \u00bd \u00bd/4"},
      {"radius 2\u00bd\u00b2\u00bd", "not whole 2\u00bd\u00b2\u00bd/5"},
      {"radius 1\u00bde2", "unread 1\u00bde2/4"},
      {"radius 1\u00bdE2", "unread 1\u00bdE2/4"},
      {"radius 1\u00bde-2 m", "unread 1\u00bde-2/6"},
      {"radius 1\u00bde", "unread 1\u00bde/4"},
  };
  for (const Row& row : rows) {
    const TokenList tokens = tokenize_question(row.question);
    std::size_t at = 0;
    while (at < tokens.size() && tokens[at].kind != TokenKind::Number) ++at;
    ASSERT_LT(at, tokens.size()) << row.question;
    const std::optional<PowerReading> mixed = read_mixed_number(tokens, at);
    std::string shown = "none";
    if (mixed) {
      switch (mixed->fault) {
        case PowerFault::None: shown = py_float_repr(*mixed->value); break;
        case PowerFault::TooLarge: shown = "too large"; break;
        case PowerFault::NotReal: shown = "not real"; break;
        case PowerFault::Unread: shown = "unread"; break;
        case PowerFault::NotWhole: shown = "not whole"; break;
        default: shown = "?"; break;
      }
      shown += " " + mixed->text + "/" + std::to_string(mixed->end);
    }
    EXPECT_EQ(shown, row.value) << row.question;
  }
  // In a question the fraction and the power belong to their number, as a
  // power's exponent does, so no reader takes the whole part alone.
  const TokenList tokens = tokenize_question("sides 2\u00bd\u00b2, 10^2\u00bd and 3");
  // sides 2 ½ ² , 10 ^ 2 ½ and 3
  // 0     1 2 3 4 5  6 7 8 9   10
  const QuestionPowers powers = read_powers(tokens);
  ASSERT_EQ(tokens.size(), 11u);
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    EXPECT_EQ(powers.at[k].has_value(), k == 1 || k == 5) << k;
    EXPECT_EQ(powers.inside[k], k == 2 || k == 3 || (k >= 6 && k <= 8)) << k;
  }
  EXPECT_EQ(*powers.at[1]->value, 6.25);
  EXPECT_EQ(*powers.at[5]->value, 316.22776601683796);
  EXPECT_EQ(power_doubt(*read_mixed_number(tokenize_question("2.5\u00bd"), 0)),
            "2.5\u00bd is not read: a fraction character is read only after a whole number, as in 2\u00bd");
  EXPECT_EQ(power_doubt(*read_mixed_number(tokenize_question("2 \u00bd \u00bd"), 0)),
            "2 \u00bd \u00bd is not read: a fraction character is read only after a whole number, as in 2\u00bd");
  EXPECT_EQ(power_doubt(*read_mixed_number(tokenize_question("1\u00bde2"), 0)),
            "1\u00bde2 is a power whose exponent this reader does not read");
}

std::string list_text(std::string_view text) {
  const std::optional<JsonValue> list = read_number_text(text);
  return list ? json_write(*list) : "none";
}

TEST(ReadNumberText, JsonThenLenient) {
  const std::pair<std::string, std::string> cases[] = {
      {"(5)", "[5]"},                     // parentheses read as brackets
      {"5", "none"},                      // a single number is no list
      {"(1, 2)", "[1,2]"},
      {" [1,2] ", "[1,2]"},
      {"[]", "[]"},
      {"[1, [2, [3]]]", "[1,[2,[3]]]"},   // 3 levels
      {"[1, [2, [3, [4]]]]", "none"},     // 4 levels
      {"[1e3, -.5, +2]", "[1000.0,-0.5,2.0]"},  // the lenient reader
      {"[1, 2,]", "[1.0,2.0]"},           // a trailing comma
      {"[1, two]", "none"},
      {"[1, 2] x", "none"},               // the whole text must be read
      {"[1, 2", "none"},
      {"[\"a\"]", "none"},
      {"{\"a\": 1}", "none"},
      {"[1, (2)]", "none"},
  };
  for (const auto& [text, list] : cases) EXPECT_EQ(list_text(text), list) << text;
}

TEST(ReadNumberText, TwoThousandElements) {
  std::string json = "[1";
  std::string lenient = "[+1";
  for (int k = 1; k < 2000; ++k) {
    json += ",1";
    lenient += ",+1";
  }
  EXPECT_NE(list_text(json + "]"), "none");
  EXPECT_NE(list_text(lenient + "]"), "none");
  EXPECT_EQ(list_text(json + ",1]"), "none");
  EXPECT_EQ(list_text(lenient + ",+1]"), "none");
}

JsonValue json(const char* text) { return MUST(json_parse(text)); }

TEST(JsonNumbersEqual, RelativeClosenessWithAFloor) {
  EXPECT_TRUE(json_numbers_equal(json("[1, 2]"), json("[1.0000000001, 2]")));
  EXPECT_FALSE(json_numbers_equal(json("[1, 2]"), json("[1.00001, 2]")));
  EXPECT_FALSE(json_numbers_equal(json("[1, 2]"), json("[1, 2, 3]")));
  EXPECT_TRUE(json_numbers_equal(json("[[1], [2]]"), json("[[1.0], [2.0]]")));
  EXPECT_FALSE(json_numbers_equal(json("[[1], 2]"), json("[1, 2]")));
  // |0 - 1e-310| <= 1e-9 × 1e-300: the floor makes tiny numbers equal to 0.
  EXPECT_TRUE(json_numbers_equal(json("0"), json("1e-310")));
  EXPECT_FALSE(json_numbers_equal(json("1e400"), json("1e400")));  // not finite
  EXPECT_FALSE(json_numbers_equal(json("1"), json("\"1\"")));
}

TEST(InputValueJson, IntFloatTextAndJson) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(json_write(input_value_json(InputValue{std::int64_t{5}})), "5");
  EXPECT_EQ(json_write(input_value_json(InputValue{5.0})), "5.0");
  EXPECT_EQ(json_write(input_value_json(InputValue{0.1})), "0.1");
  EXPECT_EQ(json_write(input_value_json(InputValue{inf})), "null");
  EXPECT_EQ(json_write(input_value_json(InputValue{std::nan("")})), "null");
  EXPECT_EQ(json_write(input_value_json(InputValue{std::string("3 cm")})), "\"3 cm\"");
  EXPECT_EQ(json_write(input_value_json(InputValue{json("[1, 2.0]")})), "[1,2.0]");
}

TEST(Dimensions, SameAndDimensionless) {
  const ParsedUnit speed = MUST(parse_unit("m/s"));
  EXPECT_TRUE(same_dimension(speed.dimension, MUST(parse_unit("km/h")).dimension));
  EXPECT_FALSE(same_dimension(speed.dimension, MUST(parse_unit("m")).dimension));
  EXPECT_TRUE(is_dimensionless(MUST(parse_unit("%")).dimension));
}

}  // namespace
}  // namespace merido
