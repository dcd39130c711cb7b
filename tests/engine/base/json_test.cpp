/*
 * Exercises the engine's JSON reader, writer and value types through table-driven cases. The
 * helpers at the top wrap `json_parse` so that a row either yields its value or its error text,
 * and `printable` turns raw input bytes into a readable trace label. Numbers keep their source
 * text, and `number_as_i64` and `number_as_f64` are checked against it. Objects keep each key at
 * its first position with its last value, whether built by hand or parsed. Parse errors are
 * compared as exact messages with line and column, and the tests also cover UTF-8 checks, escape
 * decoding, writer quoting, the nesting limit, key-comparison counts on a large object, and the
 * span list that the reader can fill.
 */
#include "engine/base/json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace merido {

// Failures show values as their JSON text.
void PrintTo(const JsonValue& value, std::ostream* out) { *out << json_write(value); }

namespace {

using namespace std::string_literals;

// The input of a table row, with bytes outside printable ASCII shown as \xNN.
std::string printable(std::string_view text) {
  // Indexed by one nibble, 0 to 15: a byte of 0xC3 gives kHex[12] = 'C' and then kHex[3] = '3'.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reading each byte as unsigned char keeps `c >> 4` within 0..15 for bytes of 0x80 and above; a
  // signed char would go negative and index outside kHex.
  for (unsigned char c : text) {
    // A backslash is shown in hex as well, so every backslash in the label starts an `\xNN` marker
    // and never stands for itself.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// `prefix` followed by `n` in decimal.
std::string numbered(std::string_view prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

// `head`, then `count` zeros, then `tail`.
std::string with_zeros(std::string_view head, std::size_t count, std::string_view tail) {
  std::string text(head);
  // For example, with_zeros("1", 3, "e-3") gives "1000e-3"; the float tests use counts of 400 and
  // 700.
  text.append(count, '0');
  text += tail;
  return text;
}

// The parsed value; a parse error fails the current test.
JsonValue parse_ok(std::string_view text) {
  // ADD_FAILURE does not stop the test, so a failed parse returns a null value and the caller's
  // later checks fail against it instead of aborting the whole table.
  auto result = json_parse(text);
  if (result.is_error()) {
    ADD_FAILURE() << "parse of `" << printable(text) << "` failed: " << result.error().text;
    return JsonValue();
  }
  return result.release_value();
}

// The error text of a parse that must fail, or a marker when it succeeded.
std::string parse_error(std::string_view text) {
  auto result = json_parse(text);
  // A parse that succeeds becomes a marker holding its written text, so an EXPECT_EQ against an
  // expected error message shows what was actually read.
  if (!result.is_error()) return "<parsed as " + json_write(result.value()) + ">";
  return result.error().text;
}

// The JSON text of the member `key`, or "<absent>".
std::string member_text(const JsonObject& object, std::string_view key) {
  // find gives a pointer into the object, or null when the key is absent, which maps to the
  // "<absent>" marker.
  const JsonValue* value = object.find(key);
  return value ? json_write(*value) : "<absent>";
}

std::vector<std::string> keys_of(const JsonObject& object) {
  // Collects keys in the object's iteration order, which is what the order checks compare against.
  std::vector<std::string> keys;
  for (const auto& [key, value] : object) keys.push_back(key);
  return keys;
}

// ---------------------------------------------------------------------------
// Numbers

TEST(JsonNumber, TextIsKeptAsWritten) {
  // Each text would change if turned into a machine number and back: trailing zeros, exponent case
  // and sign, negative zero, and values out of any float or integer range.
  const char* const texts[] = {
      "2.0", "1e2", "1E2", "-0", "-0.0", "1E400", "-1e-400", "0.50", "1e+05",
      "1234567890123456789012",  // 22 digits: beyond any machine integer
      "1e99999999999999999999",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const JsonValue alone = parse_ok(text);
    ASSERT_TRUE(alone.is_number());
    EXPECT_EQ(alone.number_text(), text);
    EXPECT_EQ(json_write(alone), text);
    // The writer drops the spaces inside the brackets but keeps the number's own text byte for
    // byte.
    EXPECT_EQ(json_write(parse_ok("[ "s + text + " ]")), "["s + text + "]");
  }
}

TEST(JsonNumber, EqualityComparesTheText) {
  // Equality compares the stored text, so numerically equal forms such as 1.0 and 1, or 1e2 and
  // 100, count as different values.
  EXPECT_EQ(parse_ok("1.0"), parse_ok("1.0"));
  EXPECT_FALSE(parse_ok("1.0") == parse_ok("1"));
  EXPECT_FALSE(parse_ok("1e2") == parse_ok("100"));
  EXPECT_FALSE(parse_ok("-0") == parse_ok("0"));
}

TEST(JsonNumber, AsI64OnlyForIntegerLiteralsInRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"42", 42},
      {"-42", -42},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},   // 2^63
      {"-9223372036854775809", std::nullopt},  // -2^63 - 1
      {"18446744073709551616", std::nullopt},  // 2^64: must not wrap to 0
      {"99999999999999999999", std::nullopt},
      {"1234567890123456789012", std::nullopt},
      {"1.0", std::nullopt},
      {"1e2", std::nullopt},
      {"1E2", std::nullopt},
      {"-0.0", std::nullopt},
  };
  // Every text here is valid grammar, so the optional from number_from_text is dereferenced
  // directly. Only plain integer literals convert: "1e2" and "1.0" give nullopt even though their
  // values are whole, while "-0" gives 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonValue::number_from_text(c.text)->number_as_i64(), c.expected);
  }
}

TEST(JsonNumber, FromI64WritesTheDecimalText) {
  // The extremes check that the minimum's sign and all nineteen digits appear in the text, and
  // that the text converts back to the same integer.
  for (std::int64_t value : {std::int64_t{0}, std::int64_t{-7}, std::numeric_limits<std::int64_t>::max(),
                             std::numeric_limits<std::int64_t>::min()}) {
    SCOPED_TRACE(value);
    const JsonValue number = JsonValue::number_from_i64(value);
    EXPECT_EQ(number.number_text(), std::to_string(value));
    EXPECT_EQ(number.number_as_i64(), value);
  }
}

TEST(JsonNumber, AsF64IsCorrectlyRoundedAndSaturates) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string text;
    double expected;  // compared bit for bit, so the sign of zero counts
  };
  const Case cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"0.1", 0.1},
      {"2.0", 2.0},
      {"1e2", 100.0},
      {"-1.5E-3", -0.0015},
      // 2^53 + 1 and 2^53 + 3 are halfway cases: ties go to the even neighbour.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      // A digit far beyond the seventeenth still decides a near-halfway case.
      {"9007199254740993.00000000000000000000000001", 9007199254740994.0},
      {"1.7976931348623157e308", kMax},
      {"1.7976931348623159e308", kInf},
      {"1E400", kInf},
      {"-1E400", -kInf},
      {"1e99999999999999999999", kInf},
      {"5e-324", kTiny},
      {"2.4703282292062328e-324", kTiny},  // just above half the smallest subnormal
      {"2.4703282292062327e-324", 0.0},    // just below it
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"-1e-99999999999999999999", -0.0},
      {"0e99999999999999999999", 0.0},
      // The exponent alone does not decide the range: the digits shift it.
      {"0.00000000001e310", 1e299},
      {"100000000000e-330", 1e-319},
      {with_zeros("1", 400, "e-400"), 1.0},
      {with_zeros("0.", 400, "1e401"), 1.0},
      {with_zeros("0.", 700, "1e300"), 0.0},    // underflows despite e+300
      {with_zeros("1", 700, "e-300"), kInf},   // overflows despite e-300
      {with_zeros("-0.", 700, "1e300"), -0.0},
  };
  // Out-of-range texts saturate to infinity or to a signed zero rather than failing, so every row
  // must produce a value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> value = JsonValue::number_from_text(c.text)->number_as_f64();
    ASSERT_TRUE(value.has_value());
    // Comparing the bit patterns tells -0.0 from 0.0 and demands the exactly rounded double, not
    // one that is merely close.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(c.expected))
        << *value << " != " << c.expected;
  }
}

TEST(JsonNumber, ReadersRefuseOtherKinds) {
  // The string "1" holds digits but is still not a number, so both readers refuse it just as they
  // refuse null and a boolean.
  for (const JsonValue& value : {JsonValue(), JsonValue::boolean(true), JsonValue::string("1")}) {
    EXPECT_EQ(value.number_as_i64(), std::nullopt);
    EXPECT_EQ(value.number_as_f64(), std::nullopt);
  }
}

TEST(JsonNumber, FromTextFollowsTheGrammarExactly) {
  // Accepted texts must be stored unchanged, including the odd but legal "-0.25E-0".
  const char* const accepted[] = {"0", "-0", "7", "-12", "1.5", "0.0", "1e5", "1E+5", "1e-05", "-0.25E-0"};
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    const auto number = JsonValue::number_from_text(text);
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->number_text(), text);
  }
  // number_from_text takes the whole text as one number, so surrounding white space or a trailing
  // comma is refused. The `s` literals keep an embedded NUL and multi-byte input in the string's
  // length.
  const std::string refused[] = {
      "", "-", "+1", ".5", "1.", "01", "-01", "00", "1e", "1e+", "1.e5", "1.5.2", "--1", "0x1F",
      "1_000", "NaN", "Infinity", "-Infinity", " 1", "1 ", "1\n", "1,", "\xD9\xA1"s, "1\0"s,
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(printable(text));
    EXPECT_FALSE(JsonValue::number_from_text(text).has_value());
  }
}

// ---------------------------------------------------------------------------
// Objects

TEST(JsonObject, ReinsertedKeyKeepsFirstPositionAndTakesNewValue) {
  // Re-inserting "a" replaces its value in place, so the key order stays a, b rather than becoming
  // b, a.
  JsonObject object;
  object.insert("a", JsonValue::number_from_i64(1));
  object.insert("b", JsonValue::number_from_i64(2));
  object.insert("a", JsonValue::string("new"));
  EXPECT_EQ(keys_of(object), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*object.find("a"), JsonValue::string("new"));

  // The parser follows the same rule: "a" stays first with its last value 3, "b" stays second with
  // 5, and "c" comes third with 4.
  const JsonValue parsed = parse_ok(R"({"a":1,"b":2,"a":3,"c":4,"b":5})");
  ASSERT_TRUE(parsed.is_object());
  EXPECT_EQ(keys_of(parsed.as_object()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(json_write(parsed), R"({"a":3,"b":5,"c":4})");
}

// Small objects scan their members and large ones use an index; both paths and
// the switch between them must agree.
TEST(JsonObject, DuplicatesAndLookupsAtEverySize) {
  // The counts run from one member to a hundred, including the consecutive sizes 15 to 18, so that
  // lookups and duplicates are checked on both sides of the switch between scanning and indexing.
  for (int count : {1, 2, 15, 16, 17, 18, 100}) {
    SCOPED_TRACE(count);
    std::string text = "{";
    // For a count of 2 the text becomes {"k0":0,"k1":1,"k0":"first","k1":"last"}: the keys are
    // given twice, but size must stay at the count.
    for (int i = 0; i < count; ++i) text += numbered("\"k", i) + "\":" + std::to_string(i) + ",";
    // Then the first and the last key again, with new values.
    text += "\"k0\":\"first\",";
    text += numbered("\"k", count - 1) + "\":\"last\"}";
    const JsonValue value = parse_ok(text);
    ASSERT_TRUE(value.is_object());
    const JsonObject& object = value.as_object();
    ASSERT_EQ(object.size(), static_cast<std::size_t>(count));
    const std::vector<std::string> keys = keys_of(object);
    for (int i = 0; i < count; ++i) EXPECT_EQ(keys[i], numbered("k", i));
    // The last key is checked without a guard. With a count of 1, k0 is both first and last, and
    // its final value "last" wins over "first"; that is why the k0 check needs count > 1.
    EXPECT_EQ(member_text(object, numbered("k", count - 1)), R"("last")");
    if (count > 1) {
      EXPECT_EQ(member_text(object, "k0"), R"("first")");
    }
    // k1 keeps its first value only when it is neither the first nor the last key, which needs at
    // least three members.
    if (count > 2) {
      EXPECT_EQ(member_text(object, "k1"), "1");
    }
    // "k" + count is one past the last key, and "k" is a prefix of every key without being a key
    // itself.
    EXPECT_EQ(object.find(numbered("k", count)), nullptr);
    EXPECT_FALSE(object.contains("k"));
    EXPECT_TRUE(object.contains("k0"));
  }
}

TEST(JsonObject, LookupHelpers) {
  // The empty key is legal. A member holding null comes back as a non-null pointer to a null
  // value, while a missing key comes back as nullptr.
  JsonValue value = parse_ok(R"({"name":"x","size":{"w":1},"":null})");
  ASSERT_TRUE(value.is_object());
  ASSERT_NE(value.get("name"), nullptr);
  EXPECT_EQ(*value.get("name"), JsonValue::string("x"));
  ASSERT_NE(value.get(""), nullptr);
  EXPECT_TRUE(value.get("")->is_null());
  EXPECT_EQ(value.get("missing"), nullptr);
  ASSERT_NE(value.get("size"), nullptr);
  ASSERT_NE(value.get("size")->get("w"), nullptr);
  EXPECT_EQ(value.get("size")->get("w")->number_as_i64(), 1);
  // get on anything other than an object returns nullptr instead of failing, including an array
  // asked for "0".
  EXPECT_EQ(value.get("name")->get("name"), nullptr);  // not an object
  EXPECT_EQ(parse_ok("[1]").get("0"), nullptr);

  *value.as_object().find("name") = JsonValue::boolean(false);
  EXPECT_EQ(json_write(value), R"({"name":false,"size":{"w":1},"":null})");
}

TEST(JsonObject, CopiesAreIndependent) {
  JsonObject original;
  for (int i = 0; i < 40; ++i) original.insert(numbered("k", i), JsonValue::number_from_i64(i));
  // Both inserting a new key and overwriting an existing one in the copy must leave the original's
  // 40 members untouched.
  JsonObject copy = original;
  copy.insert("extra", JsonValue::null());
  copy.insert("k3", JsonValue::string("changed"));
  EXPECT_EQ(original.size(), 40u);
  EXPECT_FALSE(original.contains("extra"));
  EXPECT_EQ(member_text(original, "k3"), "3");
  EXPECT_EQ(member_text(copy, "k3"), R"("changed")");
  EXPECT_TRUE(copy.contains("extra"));

  JsonObject assigned;
  assigned.insert("gone", JsonValue::null());
  // Assignment replaces the target's members entirely, so "gone" must not survive alongside the
  // copied keys.
  assigned = copy;
  EXPECT_FALSE(assigned.contains("gone"));
  EXPECT_EQ(member_text(assigned, "k39"), "39");
  EXPECT_EQ(assigned, copy);
}

TEST(JsonValue, EqualityIsStructural) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[2]})", R"({"b":[2],"a":1})", true},  // member order is not compared
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1})", false},
      {R"({"a":1})", R"({"b":1})", false},
      {R"({"a":1})", R"({"a":"1"})", false},
      {"[1,2]", "[2,1]", false},
      {"[1,2]", "[1,2,3]", false},
      {"[[]]", "[[]]", true},
      {"[]", "{}", false},
      {"null", "false", false},
      {"false", "false", true},
      {"\"\"", "null", false},
      {R"("a\u0000")", R"("a")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(parse_ok(c.a) == parse_ok(c.b), c.equal);
  }
}

TEST(JsonValue, IsAValueType) {
  JsonValue original = parse_ok(R"({"list":[1,{"x":"y"}]})");
  ASSERT_TRUE(original.is_object());
  JsonValue copy = original;
  // Appending to an array nested two levels inside the copy must not show up in the original's
  // text, so copying is deep all the way down.
  copy.as_object().find("list")->as_array().push_back(JsonValue::null());
  EXPECT_EQ(json_write(original), R"({"list":[1,{"x":"y"}]})");
  EXPECT_EQ(json_write(copy), R"({"list":[1,{"x":"y"},null]})");

  JsonValue moved = std::move(copy);
  EXPECT_EQ(json_write(moved), R"({"list":[1,{"x":"y"},null]})");
  // A default-constructed value is null and equals the explicit null.
  EXPECT_TRUE(JsonValue().is_null());
  EXPECT_EQ(JsonValue(), JsonValue::null());
}

// ---------------------------------------------------------------------------
// Parse errors

TEST(JsonParse, ErrorTextsAndPositions) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      // End of input: the position of the last character.
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\)", "EOF while parsing a string at line 1 column 2"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {R"("\uD83D)", "EOF while parsing a string at line 1 column 7"},
      {R"("\uD83D\)", "EOF while parsing a string at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"\"\xC3\xA9", "EOF while parsing a string at line 1 column 2"},  // counted in characters
      {"[1,\n", "EOF while parsing a value at line 2 column 0"},       // a line break opens its line
      // Structure.
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {"]", "expected value at line 1 column 1"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":})", "expected value at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\":1}\n x", "trailing characters at line 2 column 2"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"truex", "trailing characters at line 1 column 5"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tRue", "expected ident at line 1 column 2"},
      // Numbers.
      {"-x", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"[-01]", "invalid number at line 1 column 4"},
      {"1.x", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1e]", "invalid number at line 1 column 4"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      // Strings.
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\u12")", "invalid escape at line 1 column 6"},
      {R"("\uDC00")", "invalid unicode code point at line 1 column 7"},
      {R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\uD800\uD800")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\0\""s, "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\xFF\"", "invalid UTF-8 at line 1 column 2"},
      // Columns count characters, not bytes; lines split at LF only.
      {"[\"h\xC3\xA9llo\" 1]", "expected `,` or `]` at line 1 column 10"},
      {"\"\xF0\x9F\x98\x80\" x", "trailing characters at line 1 column 5"},
      {"[\n  1,\n  2\n  3]", "expected `,` or `]` at line 4 column 3"},
      {"[1,\r\n]", "trailing comma at line 2 column 1"},
      {"[1,\r]", "trailing comma at line 1 column 5"},
  };
  // Several inputs hold control or non-ASCII bytes, so the trace label goes through printable.
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.input));
    EXPECT_EQ(parse_error(c.input), c.error);
  }
}

TEST(JsonParse, RefusesWhatTheGrammarDoesNotAllow) {
  // Only refusal is checked here, not the message. The list covers common extensions such as
  // comments, number words, single quotes, a byte order mark and non-JSON white space, none of
  // which the grammar allows.
  const std::string refused[] = {
      "//c\n1", "/*c*/1", "1 // c", "# c\n1",                       // comments
      "[1,]", "{\"a\":1,}", "[,]",                                 // trailing commas
      "01", "-01", "00", "+1", ".5", "1.", "-", "1e", "1.e3", "0x10", "1_000",
      "NaN", "Infinity", "-Infinity", "nan", "inf",               // number words
      "'a'", "{'a':1}", "{a:1}",                                   // quotes and bare keys
      "True", "NULL", "nil",
      "\xEF\xBB\xBF" "1",                                          // byte order mark
      "\f1", "\v1", "1\f", "\xC2\xA0" "1", "\xE3\x80\x80" "1",     // non-JSON white space
      "\"\\a\"", "\"\\U0041\"", "\"\\x41\"", "\"\\'\"", "\"\\u{41}\"", "\"\\u 041\"",
      "[1;2]", "{\"a\"=1}", "{\"a\"}", "{}}", "[]]", "[", "]", "\"a\" \"b\"", "1 2",
      "\"\x7F\x1F\"", "\x1F",
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(printable(text));
    EXPECT_TRUE(json_parse(text).is_error());
  }
}

TEST(JsonParse, AcceptsEveryValueForm) {
  // All four JSON white-space characters are skipped around every token, and the writer emits the
  // value compactly while keeping "-0.0e-0" as written.
  const JsonValue value = parse_ok(
      " \t\r\n[ 1 , -0.0e-0 , \"\" , { } , [ ] , true , false , null ,"
      " {\"\" : 0 , \"k\" :[ [ ] ]} ] \r\n ");
  EXPECT_EQ(json_write(value), R"([1,-0.0e-0,"",{},[],true,false,null,{"":0,"k":[[]]}])");
  // Texts that are already compact come back from a round trip unchanged.
  for (const char* text : {"0", "-0", "1E+2", "\"x\"", "true", "false", "null", "{}", "[]"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(json_write(parse_ok(text)), text);
  }
}

// ---------------------------------------------------------------------------
// Strings and UTF-8

TEST(JsonParse, RefusesIllFormedUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"stray continuation byte", "\x80"},
      {"stray last continuation byte", "\xBF"},
      {"overlong NUL", "\xC0\x80"},
      {"overlong two-byte", "\xC1\xBF"},
      {"overlong three-byte", "\xE0\x80\x80"},
      {"overlong U+07FF", "\xE0\x9F\xBF"},
      {"overlong four-byte", "\xF0\x80\x80\x80"},
      {"overlong U+FFFF", "\xF0\x8F\xBF\xBF"},
      {"surrogate U+D800", "\xED\xA0\x80"},
      {"surrogate U+DFFF", "\xED\xBF\xBF"},
      {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"lead FE", "\xFE"},
      {"lead FF", "\xFF"},
      {"two-byte truncated", "\xC3"},
      {"three-byte truncated", "\xE2\x82"},
      {"four-byte truncated", "\xF0\x9F\x98"},
      {"bad second byte", "\xC3\x28"},
      {"bad third byte", "\xE2\x82\x28"},
      {"bad fourth byte", "\xF0\x9F\x98\x28"},
      {"lead then lead", "\xC3\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same ill-formed bytes are placed four ways. Right after the opening quote the error is
    // at column 2. After one valid multi-byte character, which counts as a single column, it is at
    // column 3. With no closing quote it is still a UTF-8 error rather than an EOF error, and
    // outside any string it is reported before trailing characters.
    EXPECT_EQ(parse_error("\"" + c.bytes + "\""), "invalid UTF-8 at line 1 column 2");
    EXPECT_EQ(parse_error("\"\xC3\xA9" + c.bytes + "\""), "invalid UTF-8 at line 1 column 3");
    EXPECT_EQ(parse_error("\"" + c.bytes), "invalid UTF-8 at line 1 column 2");  // at the very end
    EXPECT_EQ(parse_error("[1]\n " + c.bytes), "invalid UTF-8 at line 2 column 2");  // outside strings
  }
}

TEST(JsonParse, AcceptsUtf8AtTheRangeBoundaries) {
  const std::string cases[] = {
      "\x7F",              // U+007F
      "\xC2\x80",          // U+0080
      "\xDF\xBF",          // U+07FF
      "\xE0\xA0\x80",      // U+0800
      "\xED\x9F\xBF",      // U+D7FF
      "\xEE\x80\x80",      // U+E000
      "\xEF\xBF\xBF",      // U+FFFF
      "\xF0\x90\x80\x80",  // U+10000
      "\xF4\x8F\xBF\xBF",  // U+10FFFF
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(printable(bytes));
    // Each boundary must be accepted both as a string value and as an object key, and be written
    // back byte for byte.
    EXPECT_EQ(parse_ok("\"" + bytes + "\""), JsonValue::string(bytes));
    const std::string object = "{\"" + bytes + "\":1}";
    EXPECT_EQ(json_write(parse_ok(object)), object);
  }
}

TEST(JsonParse, DecodesEscapes) {
  struct Case {
    std::string input;
    std::string decoded;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9")", "A\xC3\xA9\xC3\xA9"},
      {R"("\u0000")", "\0"s},
      {R"("\u001f")", "\x1F"},
      {R"("\u07FF\u0800")", "\xDF\xBF\xE0\xA0\x80"},
      {R"("\uFFFF")", "\xEF\xBF\xBF"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // U+1F600
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\uD800\uDC00")", "\xF0\x90\x80\x80"},  // U+10000
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {R"("a\ud83d\ude00b\u0041")", "a\xF0\x9F\x98\x80" "bA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_ok(c.input), JsonValue::string(c.decoded));
  }
}

// ---------------------------------------------------------------------------
// Writer

TEST(JsonWrite, QuoteEscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\0"s, R"("\u0000")"},
      {"\x01", R"("\u0001")"},
      {"\x1B[0m", R"("\u001b[0m")"},
      {"\x1F", R"("\u001f")"},
      {"/", R"("/")"},
      {"\x7F", "\"\x7F\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},  // U+2028 is fine in JSON
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.text));
    // json_quote and writing a string value must agree, escaping only the quote, the backslash and
    // control characters, and leaving DEL and non-ASCII text as they are.
    EXPECT_EQ(json_quote(c.text), c.quoted);
    EXPECT_EQ(json_write(JsonValue::string(c.text)), c.quoted);
  }
}

TEST(JsonWrite, CompactInStoredOrder) {
  // Keys are written in insertion order rather than sorted ("z" before "a", "b" before "a"),
  // number text such as "-0.0" is kept, and an empty object stays as {}.
  JsonObject inner;
  inner.insert("z", JsonValue::number_from_text("-0.0").value());
  inner.insert("a", JsonValue::array({}));
  JsonObject outer;
  outer.insert("b", JsonValue::array({JsonValue::number_from_i64(1), JsonValue::boolean(true),
                                      JsonValue::null(), JsonValue::string("x\n")}));
  outer.insert("a", JsonValue::object(std::move(inner)));
  outer.insert("", JsonValue::object({}));
  EXPECT_EQ(json_write(JsonValue::object(std::move(outer))),
            R"({"b":[1,true,null,"x\n"],"a":{"z":-0.0,"a":[]},"":{}})");
}

TEST(JsonWrite, RoundTripsThroughTheReader) {
  const std::string cases[] = {
      R"( { "z" : [ 1 , 2.50 , -0 , 1E400 , 1e-400 ] , "a" : { } , "m" : [ [ ] , { "" : "" } ] } )",
      R"(["\"\\\/\b\f\n\r\t\u0000\u001f\u007f", "\u00e9\ud83d\ude00", "\u2028"])",
      "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
      R"({"k":1,"k":{"k":[true,false,null]},"j":"k"})",
      "1234567890123456789012",
      "[[[[[[[[[[]]]]]]]]]]",
  };
  // Parse, write, parse again: the two trees must be equal and the second write identical to the
  // first. Duplicate keys collapse on the first parse, so after one pass the written text no
  // longer changes.
  for (const std::string& text : cases) {
    SCOPED_TRACE(printable(text));
    const JsonValue first = parse_ok(text);
    const std::string written = json_write(first);
    const JsonValue second = parse_ok(written);
    EXPECT_EQ(second, first);
    EXPECT_EQ(json_write(second), written);
  }
}

// ---------------------------------------------------------------------------
// Limits

std::string nested(int depth, std::string_view open, std::string_view close) {
  std::string text;
  // For example, nested(2, "[", "]") gives "[[0]]".
  for (int i = 0; i < depth; ++i) text += open;
  text += "0";
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonParse, NestingIsLimitedTo512Levels) {
  // The limit is 512 levels inclusive, and a mixed level pair `[{"k":` adds two levels, so 256
  // pairs reach exactly 512.
  EXPECT_TRUE(json_parse(nested(512, "[", "]")).has_value());
  EXPECT_TRUE(json_parse(nested(512, "{\"k\":", "}")).has_value());
  EXPECT_TRUE(json_parse(nested(256, "[{\"k\":", "}]")).has_value());
  // The error points at the opening bracket that goes too deep. For arrays that is column 513.
  // Each object level is the five characters {"k":, so the 513th brace sits at column 5 × 512 + 1
  // = 2561.
  EXPECT_EQ(parse_error(nested(513, "[", "]")), "recursion limit exceeded at line 1 column 513");
  EXPECT_EQ(parse_error(nested(513, "{\"k\":", "}")), "recursion limit exceeded at line 1 column 2561");
  // The depth is the nesting, not the number of brackets seen so far.
  std::string siblings = "[";
  // There are 200000 brackets in all, but no sibling goes deeper than 101 levels, so the parse
  // must succeed.
  for (int i = 0; i < 2000; ++i) siblings += nested(100, "[", "]") + ",";
  siblings += "0]";
  EXPECT_TRUE(json_parse(siblings).has_value());
}

TEST(JsonParse, HugeNestingFailsWithoutCrashing) {
  // A million unclosed brackets fail at the same column 513 as a depth of 513, so the reader stops
  // at the limit instead of descending further.
  const std::string brackets(1'000'000, '[');
  EXPECT_EQ(parse_error(brackets), "recursion limit exceeded at line 1 column 513");
  std::string objects;
  // Unterminated object openings fail at the same column 2561 as the short case.
  for (int i = 0; i < 200'000; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 2561");
}

TEST(JsonParse, LargeObjectTakesLinearWorkAndFindsKeys) {
  constexpr int kMembers = 100'000;
  std::string text = "{";
  for (int i = 0; i < kMembers; ++i) {
    text += numbered("\"member", i) + "\":[" + std::to_string(i) + ",\"v\"],";
  }
  text += "\"member0\":\"again\"}";

  // Each member is looked up once as it is inserted: a few comparisons each
  // (a scan of the earlier members would make five billion).
  const std::size_t before = json_key_comparisons();
  const JsonValue value = parse_ok(text);
  EXPECT_LT(json_key_comparisons() - before, std::size_t{4} * kMembers);

  ASSERT_TRUE(value.is_object());
  const JsonObject& object = value.as_object();
  EXPECT_EQ(object.size(), static_cast<std::size_t>(kMembers));
  // The repeated "member0" keeps its first position but takes the later value "again".
  EXPECT_EQ(object.begin()->first, "member0");
  EXPECT_EQ(member_text(object, "member0"), R"("again")");
  // The probes cover small indexes, the middle and the last member of the index built during the
  // parse, with each value checked as its written array.
  for (int i : {1, 16, 17, kMembers / 2, kMembers - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(member_text(object, numbered("member", i)), numbered("[", i) + ",\"v\"]");
  }
  EXPECT_EQ(object.find(numbered("member", kMembers)), nullptr);
  // "member" is a prefix of every key but is not a key itself.
  EXPECT_EQ(object.find("member"), nullptr);
}

// The spans list every value in text order with where it stood; a key given
// twice is listed twice though the tree keeps its last value only.
TEST(JsonSpans, ListValuesKeysAndBracketsInTextOrder) {
  const std::string text = R"({"a": [1, "x"], "b": {}, "a": null})";
  std::vector<JsonSpan> spans;
  // This overload also fills spans: one entry per value in text order, including the first "a"
  // whose value the tree later replaces.
  const Result<JsonValue, ErrorText> parsed = json_parse(text, spans);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(spans.size(), 6u);
  struct Expected {
    std::string_view value;  // the text the span starts with
    std::string key;
    std::uint32_t size;
  };
  // size counts a span and all the spans nested inside it. The outer object holds itself, the
  // array, 1, "x", {} and null, which makes 6; the array holds itself, 1 and "x", which makes 3.
  const Expected expected[] = {
      {"{", "", 6}, {"[1", "a", 3}, {"1,", "", 1}, {"\"x\"", "", 1}, {"{}", "b", 1}, {"null", "a", 1},
  };
  for (std::size_t i = 0; i < spans.size(); ++i) {
    SCOPED_TRACE(i);
    // start is checked by matching a prefix of the text at that offset. "1," pins the number to
    // just before its comma.
    EXPECT_EQ(text.substr(spans[i].start, expected[i].value.size()), expected[i].value);
    EXPECT_EQ(spans[i].key, expected[i].key);
    EXPECT_EQ(spans[i].size, expected[i].size);
    if (!expected[i].key.empty()) {
      // key_start points at the key's opening quote; with one-letter keys the quoted key is 3
      // characters long.
      EXPECT_EQ(text.substr(spans[i].key_start, 3), "\"" + expected[i].key + "\"");
    }
  }
  // close is the offset of a container's closing bracket; for the outer object it is the last
  // character of the text.
  EXPECT_EQ(spans[0].close, text.size() - 1);
  EXPECT_EQ(text[spans[1].close], ']');
  EXPECT_EQ(text[spans[4].close], '}');
  // The tree keeps one member "a", with the later value.
  EXPECT_EQ(parsed.value().as_object().size(), 2u);
  EXPECT_TRUE(parsed.value().get("a")->is_null());
  // A text that does not read leaves no spans.
  EXPECT_TRUE(json_parse("[1, ", spans).is_error());
  EXPECT_TRUE(spans.empty());
}

}  // namespace
}  // namespace merido
