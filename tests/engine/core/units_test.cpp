/*
 * Tests the units module: exact rational exponents, dimension arithmetic with overflow checks, the
 * unit symbol table, SI prefixes, the compound-unit grammar, offset units, every error message,
 * the length limit, exponent texts, the tokenizer and the product-level parser. Helpers build
 * dimensions from base-exponent pairs, and they print inputs with non-ASCII bytes escaped, so that
 * failures are readable. must_parse and error_of wrap parse_unit: one fails the test on an error,
 * the other returns the error text. A value in a unit becomes SI as value × scale + offset, which
 * the offset-unit test checks directly.
 */
#include "engine/core/units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merido {

// These PrintTo overloads sit in namespace merido, so gtest finds them by argument-dependent
// lookup and prints Rational and Dimension values in failure messages.
void PrintTo(const Rational& r, std::ostream* out) { *out << r.num << "/" << r.den; }

// Prints only the non-zero exponents, by base name, so a speed prints as "{ length=1/1 time=-1/1
// }".
void PrintTo(const Dimension& d, std::ostream* out) {
  *out << "{";
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) {
    // Exponents equal to a default-constructed Rational are skipped; the zero exponents of kNone
    // match it.
    if (d.exponents[i] == Rational{}) continue;
    *out << " " << kBaseDimensionNames[i] << "=";
    PrintTo(d.exponents[i], out);
  }
  *out << " }";
}

namespace {

using B = BaseDimension;
using namespace std::string_literals;

// Used only in EXPECT_DOUBLE_EQ cross-checks of the angle-based scales.
constexpr double kPi = 3.141592653589793;

// Starts from an all-zero Dimension and sets each listed base; if a base is listed twice, the
// later exponent wins.
Dimension dim(std::initializer_list<std::pair<B, Rational>> parts) {
  Dimension d;
  for (const auto& [base, e] : parts) d[base] = e;
  return d;
}

// Reference dimensions written as base exponents; for example, energy is mass¹·length²·time⁻².
const Dimension kNone{};
const Dimension kLength = dim({{B::length, {1, 1}}});
const Dimension kTime = dim({{B::time, {1, 1}}});
const Dimension kMass = dim({{B::mass, {1, 1}}});
const Dimension kAngle = dim({{B::angle, {1, 1}}});
const Dimension kTemperature = dim({{B::temperature, {1, 1}}});
const Dimension kEnergy = dim({{B::mass, {1, 1}}, {B::length, {2, 1}}, {B::time, {-2, 1}}});
const Dimension kForce = dim({{B::mass, {1, 1}}, {B::length, {1, 1}}, {B::time, {-2, 1}}});
const Dimension kPower = dim({{B::mass, {1, 1}}, {B::length, {2, 1}}, {B::time, {-3, 1}}});
const Dimension kSpeed = dim({{B::length, {1, 1}}, {B::time, {-1, 1}}});

// The input of a table row, with bytes outside printable ASCII shown as \xNN.
std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (unsigned char c : text) {
    // The backslash is escaped too, so an escaped byte cannot be mistaken for literal text: "µm"
    // prints as '\xC2\xB5m'.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      // High nibble first, then low, giving two hex digits per byte.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out + "'";
}

// On an error it adds a non-fatal failure and returns a default ParsedUnit, so the test goes on
// and the later comparisons fail against that default.
ParsedUnit must_parse(std::string_view text) {
  Result<ParsedUnit, ErrorText> r = parse_unit(text);
  if (r.is_error()) {
    ADD_FAILURE() << printable(text) << " failed: " << r.error().text;
    return {};
  }
  return r.release_value();
}

// Returns "(parsed)" on success, so comparing the result with an expected error message fails and
// shows that the text was accepted.
std::string error_of(std::string_view text) {
  const Result<ParsedUnit, ErrorText> r = parse_unit(text);
  return r.is_error() ? r.error().text : "(parsed)";
}

// ---------------------------------------------------------------------------
// Exact exponents and dimension arithmetic.

TEST(RationalTest, MakeRationalReducesAndMovesTheSign) {
  // __int128 fields allow inputs outside the int64 range, such as INT64_MAX × 3 or INT64_MAX + 1.
  struct Case {
    __int128 num, den;
    std::optional<Rational> want;
  };
  const __int128 max = INT64_MAX, min = INT64_MIN;
  // make_rational reduces by the gcd and puts the sign on the numerator; it gives nothing for a
  // zero denominator or when the reduced parts do not fit int64. For example, 2/INT64_MIN reduces
  // to -1/2^62.
  const std::vector<Case> cases = {
      {6, 4, Rational{3, 2}},
      {-6, 4, Rational{-3, 2}},
      {6, -4, Rational{-3, 2}},
      {-6, -4, Rational{3, 2}},
      {0, -7, Rational{0, 1}},
      {0, 1, Rational{0, 1}},
      {5, 0, std::nullopt},
      {min, 1, Rational{INT64_MIN, 1}},
      {min, -1, std::nullopt},  // 2^63 is one past the range
      {1, min, std::nullopt},   // the denominator would be 2^63
      {2, min, Rational{-1, INT64_C(4611686018427387904)}},
      {max * 3, 3, Rational{INT64_MAX, 1}},  // reduced back into range
      {max + 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<long double>(c.num) / static_cast<long double>(c.den));
    EXPECT_EQ(make_rational(c.num, c.den), c.want);
  }
}

TEST(DimensionTest, SumDifferenceScaleAndDimensionless) {
  // The difference subtracts exponents, so length − time gives length¹·time⁻¹, a speed; adding
  // time back restores length.
  const Dimension speed = *dimension_difference(kLength, kTime);
  EXPECT_EQ(speed, kSpeed);
  EXPECT_EQ(*dimension_sum(speed, kTime), kLength);
  // Scaling multiplies every exponent: force^(−1/2) gives mass^(−1/2)·length^(−1/2)·time¹.
  EXPECT_EQ(*scale_dimension(kForce, Rational{-1, 2}),
            dim({{B::mass, {-1, 2}}, {B::length, {-1, 2}}, {B::time, {1, 1}}}));
  // Thirds add up to a whole exponent, kept as 1/1.
  const Dimension third = *scale_dimension(kLength, Rational{1, 3});
  // Three exponents of 1/3 add up to 3/3, which is stored reduced as 1/1 and so compares equal to
  // kLength.
  EXPECT_EQ(*dimension_sum(*dimension_sum(third, third), third), kLength);
  EXPECT_EQ(*dimension_difference(third, third), kNone);
  EXPECT_EQ(*scale_dimension(kEnergy, Rational{0, 1}), kNone);

  EXPECT_TRUE(is_dimensionless(kNone));
  EXPECT_TRUE(is_dimensionless(*dimension_difference(kEnergy, kEnergy)));
  // Any non-zero exponent, however small or fractional, makes a dimension non-dimensionless.
  EXPECT_FALSE(is_dimensionless(dim({{B::angle, {1, 7}}})));
  EXPECT_NE(kLength, third);
}

TEST(DimensionTest, OverflowGivesNothing) {
  // An exponent at INT64_MAX overflows when 1 is added or when it is doubled, so the operations
  // give nothing instead of wrapping.
  const Dimension big = dim({{B::length, {INT64_MAX, 1}}});
  EXPECT_EQ(dimension_sum(big, kLength), std::nullopt);
  EXPECT_EQ(dimension_difference(dim({{B::time, {INT64_MIN, 1}}}), kTime), std::nullopt);
  EXPECT_EQ(scale_dimension(big, Rational{2, 1}), std::nullopt);
  // Denominators whose product leaves the range.
  const Dimension a = dim({{B::mass, {1, INT64_C(999999999999999999)}}});
  const Dimension b = dim({{B::mass, {1, INT64_C(999999999999999998)}}});
  EXPECT_EQ(dimension_sum(a, b), std::nullopt);
  // A large value whose reduction brings it back is fine.
  EXPECT_EQ(*scale_dimension(big, Rational{1, INT64_MAX}), kLength);
}

// ---------------------------------------------------------------------------
// The symbol table.

TEST(UnitSymbolTest, EntriesAndCase) {
  // g is stored as 0.001 of the SI base kilogram and accepts prefixes.
  const std::optional<UnitDef> g = unit_symbol("g");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->symbol, "g");
  EXPECT_EQ(g->scale, 0.001);
  EXPECT_TRUE(g->prefixable);
  EXPECT_EQ(dimension_of(*g), kMass);

  // kg is the SI base for mass, so its scale is exactly 1; it takes no further prefix.
  const std::optional<UnitDef> kg = unit_symbol("kg");
  ASSERT_TRUE(kg);
  EXPECT_EQ(kg->scale, 1);
  EXPECT_FALSE(kg->prefixable);

  // rpm is angle per time, one turn of 2π radians per 60 seconds.
  const std::optional<UnitDef> rpm = unit_symbol("rpm");
  ASSERT_TRUE(rpm);
  EXPECT_EQ(dimension_of(*rpm), dim({{B::angle, {1, 1}}, {B::time, {-1, 1}}}));
  EXPECT_DOUBLE_EQ(rpm->scale, 2 * kPi / 60);

  // Exact, case-sensitive texts; prefixed forms and the extra spellings are
  // not entries of the table.
  for (std::string_view s : {"M", "KG", "Kg", "km", "mg", "deg", "°", "°C", "degC", "rev", "", " m", "m ",
                             "Ohm", "OHM", "l", "Hr", "ω"}) {
    // unit_symbol matches only exact, case-sensitive entries; prefixed forms, surrounding spaces
    // and spellings such as "deg" or "°C" are handled by parse_unit, not by the table.
    SCOPED_TRACE(printable(s));
    EXPECT_FALSE(unit_symbol(s));
  }
}

TEST(UnitSymbolTest, PrefixableColumn) {
  // Symbols that must accept an SI prefix; fixed lists those that must not.
  const std::vector<std::string_view> prefixable = {"m",  "g",  "s",  "A",  "K",  "mol", "rad", "N",
                                                    "J",  "W",  "Pa", "Hz", "C",  "V",   "Ω",   "ohm",
                                                    "S",  "F",  "H",  "T",  "Wb", "L",   "Wh",  "eV",
                                                    "cal", "bar", "VA", "var", "VAr"};
  const std::vector<std::string_view> fixed = {"kg", "t",   "cd", "%",  "h",   "hr",  "min",
                                               "day", "yr", "ft", "yd", "mi",  "mph", "Nm",
                                               "Cal", "hp", "atm", "mmHg", "mho", "rpm"};
  // Together the two lists name 49 symbols.
  EXPECT_EQ(prefixable.size() + fixed.size(), 49u);
  for (std::string_view s : prefixable) {
    SCOPED_TRACE(printable(s));
    const std::optional<UnitDef> def = unit_symbol(s);
    ASSERT_TRUE(def);
    EXPECT_TRUE(def->prefixable);
    // Each takes a prefix through the reader as well.
    const ParsedUnit u = must_parse("k"s + std::string(s));
    EXPECT_EQ(u.scale, 1e3 * def->scale);
    EXPECT_EQ(u.dimension, dimension_of(*def));
  }
  for (std::string_view s : fixed) {
    SCOPED_TRACE(printable(s));
    const std::optional<UnitDef> def = unit_symbol(s);
    ASSERT_TRUE(def);
    EXPECT_FALSE(def->prefixable);
    // parse_unit reads "k%" as two tokens, "k" and "%", so it is not a prefix test.
    if (s == "%") continue;  // '%' is a token of its own; "k%" is two tokens
    // A prefix on a fixed symbol is reported as an unknown unit, naming the whole text.
    EXPECT_EQ(error_of("M"s + std::string(s)), "unknown unit: M" + std::string(s));
  }
}

// Derived units checked against their definitions, so that a mistyped
// exponent in the table shows up as a mismatch.
TEST(UnitSymbolTest, DerivedUnitsAgreeWithTheirDefinitions) {
  // Only dimensions are compared here, not scales, so pairs such as yr against day, or ft against
  // yd, are valid.
  const std::vector<std::pair<std::string_view, std::string_view>> same = {
      {"N", "kg*m/s^2"},  {"J", "N*m"},        {"Nm", "N*m"},      {"W", "J/s"},       {"Pa", "N/m^2"},
      {"Hz", "1/s"},      {"C", "A*s"},        {"V", "W/A"},       {"Ω", "V/A"},       {"ohm", "V/A"},
      {"S", "1/Ω"},       {"mho", "A/V"},      {"F", "C/V"},       {"H", "Wb/A"},      {"T", "Wb/m^2"},
      {"Wb", "V*s"},      {"L", "m^3"},       {"Wh", "W*h"},      {"eV", "C*V"},      {"cal", "J"},
      {"Cal", "kcal"},    {"bar", "Pa"},       {"atm", "Pa"},      {"mmHg", "Pa"},     {"VA", "V*A"},
      {"var", "W"},       {"VAr", "W"},        {"hp", "W"},        {"mph", "mi/h"},    {"rpm", "rev/min"},
      {"t", "Mg"},        {"kg", "kg"},        {"yr", "day"},      {"hr", "h"},        {"ft", "yd"},
  };
  for (const auto& [unit, definition] : same) {
    SCOPED_TRACE(std::string(unit) + " vs " + std::string(definition));
    EXPECT_EQ(must_parse(unit).dimension, must_parse(definition).dimension);
  }
}

TEST(UnitSymbolTest, ScalesToSi) {
  struct Case {
    std::string_view text;
    double scale;
  };
  // Scales to SI, including spellings that are not table entries: "°" and "deg" are π/180 and
  // "rev" is 2π.
  const std::vector<Case> cases = {
      {"g", 0.001},         {"t", 1000},         {"L", 0.001},       {"%", 0.01},
      {"h", 3600},          {"hr", 3600},        {"min", 60},        {"day", 86400},
      {"yr", 31557600},     {"ft", 0.3048},      {"yd", 0.9144},     {"mi", 1609.344},
      {"mph", 0.44704},     {"Cal", 4184},       {"cal", 4.184},     {"eV", 1.602176634e-19},
      {"Wh", 3600},         {"bar", 100000},     {"atm", 101325},    {"mmHg", 133.322387415},
      {"hp", 745.6998715822702},                 {"rpm", 0.10471975511965977},
      {"°", 0.017453292519943295},               {"deg", 0.017453292519943295},
      {"rev", 6.283185307179586},                {"cd", 1},          {"mol", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.text));
    const ParsedUnit u = must_parse(c.text);
    EXPECT_EQ(u.scale, c.scale);
    // None of these units carries an offset; only the Celsius spellings do.
    EXPECT_EQ(u.offset, 0);
  }
  // The exact constants are cross-checked against π with a tolerance.
  EXPECT_DOUBLE_EQ(must_parse("°").scale, kPi / 180);
  EXPECT_DOUBLE_EQ(must_parse("rev").scale, 2 * kPi);
}

TEST(UnitSymbolTest, DimensionsInBaseOrder) {
  // Base index 0 is mass and index 7 is angle; the loop below checks the order in between, one
  // base unit per index.
  EXPECT_EQ(kBaseDimensionNames[0], "mass");
  EXPECT_EQ(kBaseDimensionNames[7], "angle");
  const std::vector<std::string_view> base_units = {"kg", "m", "s", "A", "K", "mol", "cd", "rad"};
  for (std::size_t i = 0; i < base_units.size(); ++i) {
    SCOPED_TRACE(printable(base_units[i]));
    const ParsedUnit u = must_parse(base_units[i]);
    for (std::size_t j = 0; j < kBaseDimensionCount; ++j) {
      // Each base unit has exponent 1 at its own index and 0 everywhere else.
      EXPECT_EQ(u.dimension.exponents[j], (Rational{i == j ? 1 : 0, 1})) << kBaseDimensionNames[j];
    }
    EXPECT_EQ(u.scale, 1);
  }
  // In base order, a volt is kg¹·m²·s⁻³·A⁻¹.
  EXPECT_EQ(must_parse("V").dimension.exponents,
            (std::array<Rational, 8>{{{1, 1}, {2, 1}, {-3, 1}, {-1, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}}));
}

// ---------------------------------------------------------------------------
// Prefixes.

TEST(UnitPrefixTest, PrefixedSymbols) {
  struct Case {
    std::string_view text;
    Dimension dimension;
    double scale;
  };
  // Accepted prefixes are G, M, k, c, m, u, the two micro signs µ and μ, n, p and f. Each prefixed
  // scale is the prefix times the entry's scale, which EXPECT_EQ compares exactly.
  const std::vector<Case> cases = {
      {"Gm", kLength, 1e9},
      {"Mm", kLength, 1e6},
      {"km", kLength, 1e3},
      {"cm", kLength, 1e-2},
      {"mm", kLength, 1e-3},
      {"um", kLength, 1e-6},
      {"µm", kLength, 1e-6},  // U+00B5
      {"μm", kLength, 1e-6},  // U+03BC
      {"nm", kLength, 1e-9},
      {"pm", kLength, 1e-12},
      {"fm", kLength, 1e-15},
      {"mg", kMass, 1e-3 * 0.001},
      {"kcal", kEnergy, 1e3 * 4.184},
      {"kWh", kEnergy, 1e3 * 3600},
      {"MeV", kEnergy, 1e6 * 1.602176634e-19},
      {"mL", dim({{B::length, {3, 1}}}), 1e-3 * 0.001},
      {"mbar", dim({{B::mass, {1, 1}}, {B::length, {-1, 1}}, {B::time, {-2, 1}}}), 1e-3 * 100000},
      {"kΩ", dim({{B::mass, {1, 1}}, {B::length, {2, 1}}, {B::time, {-3, 1}}, {B::current, {-2, 1}}}), 1e3},
      {"µΩ", dim({{B::mass, {1, 1}}, {B::length, {2, 1}}, {B::time, {-3, 1}}, {B::current, {-2, 1}}}),
       1e-6},
      {"MVAr", kPower, 1e6},
      {"mmol", dim({{B::amount, {1, 1}}}), 1e-3},
      {"ms", kTime, 1e-3},
      {"mrad", kAngle, 1e-3},
      {"mK", kTemperature, 1e-3},
      // Whole symbols win over a prefix reading.
      {"mi", kLength, 1609.344},
      {"min", kTime, 60},
      {"mmHg", dim({{B::mass, {1, 1}}, {B::length, {-1, 1}}, {B::time, {-2, 1}}}), 133.322387415},
      {"cd", dim({{B::luminous_intensity, {1, 1}}}), 1},
      {"Nm", kEnergy, 1},
      {"mph", kSpeed, 0.44704},
      {"kg", kMass, 1},
      {"Pa", dim({{B::mass, {1, 1}}, {B::length, {-1, 1}}, {B::time, {-2, 1}}}), 1},
  };
  // Whole table symbols such as "mi", "min" and "mmHg" are read before any prefix split, so they
  // never become milli-inch or milli-in.
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.text));
    const ParsedUnit u = must_parse(c.text);
    EXPECT_EQ(u.dimension, c.dimension);
    EXPECT_EQ(u.scale, c.scale);
    EXPECT_EQ(u.offset, 0);
  }
  // The exact-product expectations above are cross-checked against their decimal values.
  EXPECT_DOUBLE_EQ(must_parse("kcal").scale, 4184);
  EXPECT_DOUBLE_EQ(must_parse("kWh").scale, 3.6e6);
  EXPECT_DOUBLE_EQ(must_parse("mg").scale, 1e-6);
}

TEST(UnitPrefixTest, NotPrefixes) {
  // No tera, hecto, deca, deci or atto; unprefixable entries and the extra
  // spellings take no prefix; a prefix alone is no unit.
  for (std::string_view s : {"Tm", "hm", "dam", "dm3", "am", "hPa", "dL", "khr", "kh", "mhr", "kmin", "kkg",
                             "kt", "kcd", "krpm", "kCal", "ml", "kdeg", "k°", "k°C", "mrev", "Km", "M", "k",
                             "µ", "°F", "Mg2", "xyz"}) {
    SCOPED_TRACE(printable(s));
    const std::string err = error_of(s);
    // A digit inside a word breaks tokenizing and gives "not a unit"; every other text here
    // tokenizes but names no symbol, which gives "unknown unit".
    if (s == "dm3" || s == "Mg2") {
      EXPECT_EQ(err, "not a unit: " + std::string(s));  // a digit in a word
    } else {
      EXPECT_EQ(err, "unknown unit: " + std::string(s));
    }
  }
  // "dm" is unknown too (no deci), but "dm^3" then fails on the symbol.
  EXPECT_EQ(error_of("dm^3"), "unknown unit: dm");
}

// ---------------------------------------------------------------------------
// Compound units.

TEST(ParseUnitTest, CompoundUnits) {
  struct Case {
    std::string_view text;
    Dimension dimension;
    double scale;
  };
  const Dimension accel = dim({{B::length, {1, 1}}, {B::time, {-2, 1}}});
  const Dimension area = dim({{B::length, {2, 1}}});
  const Dimension per_metre = dim({{B::length, {-1, 1}}});
  const Dimension root_metre = dim({{B::length, {1, 2}}});
  // The scale of a powered prefix is the prefix scale raised to the exponent, e.g. km² gives
  // (1e3)² = 1e6; division and powers otherwise combine exponents exactly as rationals.
  const std::vector<Case> cases = {
      {"km/h", kSpeed, 1e3 / 3600},
      {"m/s²", accel, 1},
      {"m/s**2", accel, 1},
      {"m/s^2", accel, 1},
      {"m/s/s", accel, 1},  // left-associative
      {"m/(s*s)", accel, 1},
      {"kg·m/s²", kForce, 1},
      {"kg⋅m/s^2", kForce, 1},
      {"kg*m*s^-2", kForce, 1},
      {"N*m", kEnergy, 1},
      {"N·m", kEnergy, 1},
      {"  N * m  ", kEnergy, 1},
      {"N\t*\u3000m", kEnergy, 1},  // any Unicode white space between tokens
      {"(m/s)^2", dim({{B::length, {2, 1}}, {B::time, {-2, 1}}}), 1},
      {"((m))", kLength, 1},
      {"m²", area, 1},
      {"m³", dim({{B::length, {3, 1}}}), 1},
      {"km²", area, std::pow(1e3, 2.0)},
      {"cm^3", dim({{B::length, {3, 1}}}), std::pow(1e-2, 3.0)},
      {"m^(1/2)", root_metre, 1},
      {"m^( 1 / 2 )", root_metre, 1},
      {"m^(2/4)", root_metre, 1},
      {"m^0.5", root_metre, 1},
      {"m^-0.5", dim({{B::length, {-1, 2}}}), 1},
      {"m^(-1)", per_metre, 1},
      {"m^-1", per_metre, 1},
      {"m^−1", per_metre, 1},  // U+2212 minus sign
      {"m^0", kNone, 1},
      {"m^(1/999999999999999999)", dim({{B::length, {1, INT64_C(999999999999999999)}}}), 1},
      {"km^(9223372036854775807/9223372036854775807)", kLength, 1e3},
      {"km^(1/3)", dim({{B::length, {1, 3}}}), std::pow(1e3, 1.0 / 3.0)},
      {"km^-2", dim({{B::length, {-2, 1}}}), std::pow(1e3, -2.0)},
      {"J/(kg*K)", dim({{B::length, {2, 1}}, {B::time, {-2, 1}}, {B::temperature, {-1, 1}}}), 1},
      {"1", kNone, 1},
      {"1/s", dim({{B::time, {-1, 1}}}), 1},
      {"1/(m*s)", dim({{B::length, {-1, 1}}, {B::time, {-1, 1}}}), 1},
      {"1^2", kNone, 1},
      {"(1)", kNone, 1},
      {"%", kNone, 0.01},
      {"%/s", dim({{B::time, {-1, 1}}}), 0.01},
      {"rad/s", dim({{B::angle, {1, 1}}, {B::time, {-1, 1}}}), 1},
      {"°/s", dim({{B::angle, {1, 1}}, {B::time, {-1, 1}}}), 0.017453292519943295},
      {"rpm", dim({{B::angle, {1, 1}}, {B::time, {-1, 1}}}), 0.10471975511965977},
      {"mi/h", kSpeed, 1609.344 / 3600},
      {"ft^2", area, std::pow(0.3048, 2.0)},
      {"kg/m³", dim({{B::mass, {1, 1}}, {B::length, {-3, 1}}}), 1},
      {"mol/L", dim({{B::amount, {1, 1}}, {B::length, {-3, 1}}}), 1 / 0.001},
      {"K", kTemperature, 1},
      {"K/s", dim({{B::temperature, {1, 1}}, {B::time, {-1, 1}}}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.text));
    const ParsedUnit u = must_parse(c.text);
    EXPECT_EQ(u.dimension, c.dimension);
    EXPECT_EQ(u.scale, c.scale);
    EXPECT_EQ(u.offset, 0);
  }
  EXPECT_DOUBLE_EQ(must_parse("km/h").scale, 1.0 / 3.6);
  EXPECT_DOUBLE_EQ(must_parse("rpm").scale, 2 * kPi / 60);
  EXPECT_DOUBLE_EQ(must_parse("cm^3").scale, 1e-6);
}

TEST(ParseUnitTest, OffsetUnitsAndConversionToSi) {
  // Parentheses and surrounding white space do not change an offset unit: the scale stays 1 and
  // the offset is 273.15.
  for (std::string_view s : {"°C", "degC", "(°C)", " °C ", "((degC))"}) {
    SCOPED_TRACE(printable(s));
    const ParsedUnit u = must_parse(s);
    EXPECT_EQ(u.dimension, kTemperature);
    EXPECT_EQ(u.scale, 1);
    EXPECT_EQ(u.offset, 273.15);
  }
  // A value v is v × scale + offset in SI units.
  const auto to_si = [](double v, std::string_view unit) {
    const ParsedUnit u = must_parse(unit);
    return v * u.scale + u.offset;
  };
  EXPECT_DOUBLE_EQ(to_si(25, "°C"), 298.15);
  EXPECT_DOUBLE_EQ(to_si(-273.15, "degC"), 0);
  // K has scale 1 and no offset, so the value converts exactly.
  EXPECT_EQ(to_si(25, "K"), 25);
  EXPECT_DOUBLE_EQ(to_si(100, "km/h"), 27.777777777777779);
  EXPECT_DOUBLE_EQ(to_si(180, "°"), kPi);
  EXPECT_DOUBLE_EQ(to_si(60, "rpm"), 2 * kPi);
  EXPECT_DOUBLE_EQ(to_si(1, "atm"), 101325);
  EXPECT_DOUBLE_EQ(to_si(50, "%"), 0.5);
  EXPECT_DOUBLE_EQ(to_si(2, "kWh"), 7.2e6);
  EXPECT_DOUBLE_EQ(to_si(1, "mi"), 1609.344);
}

// ---------------------------------------------------------------------------
// Failures: every message, each row showing its input.

TEST(ParseUnitTest, ErrorMessages) {
  // Fixed messages; the other two kinds of message repeat the text, either whole or just the
  // unknown symbol.
  const std::string oversized = "empty or oversized unit";
  const std::string unbalanced = "unbalanced parenthesis";
  const std::string combined = "an offset unit cannot be combined with another unit";
  const std::string powered = "an offset unit cannot be raised to a power";
  const auto not_a_unit = [](std::string_view t) { return "not a unit: " + std::string(t); };
  const auto unknown = [](std::string_view t) { return "unknown unit: " + std::string(t); };

  struct Case {
    std::string text;
    std::string message;
  };
  // Oversized cases exceed 60 characters once normalised; "not a unit" names the whole text as it
  // was passed in, while "unknown unit" names only the failing symbol.
  const std::vector<Case> cases = {
      // Empty or oversized.
      {"", oversized},
      {"   ", oversized},
      {"\t\n\u00A0\u3000", oversized},
      {std::string(61, 'm'), oversized},
      {"m" + std::string(61, ' ') + "*", oversized},
      {"m" + [] { std::string s; for (int i = 0; i < 30; ++i) s += "²"; return s; }(), oversized},
      {std::string(70, '(') , oversized},
      // Characters, shapes, missing factors, leftovers, rejected exponents.
      {"kg m/s^2", not_a_unit("kg m/s^2")},
      {" kg m/s² ", not_a_unit(" kg m/s² ")},  // the text as passed in
      {"N m", not_a_unit("N m")},
      {"m.s", not_a_unit("m.s")},
      {"m_s", not_a_unit("m_s")},
      {"m2", not_a_unit("m2")},
      {"m/", not_a_unit("m/")},
      {"m*", not_a_unit("m*")},
      {"*m", not_a_unit("*m")},
      {"/s", not_a_unit("/s")},
      {")", not_a_unit(")")},
      {"m)", not_a_unit("m)")},
      {"()", not_a_unit("()")},
      {"^2", not_a_unit("^2")},
      {"m^2^3", not_a_unit("m^2^3")},
      {"m^ 2", not_a_unit("m^ 2")},
      {"m^+2", not_a_unit("m^+2")},
      {"m^(2.5)", not_a_unit("m^(2.5)")},
      {"m^(+2)", not_a_unit("m^(+2)")},
      {"m^", not_a_unit("m^")},
      {"m^-", not_a_unit("m^-")},
      {"m^(", not_a_unit("m^(")},
      {"m^(1", not_a_unit("m^(1")},
      {"m^(1/)", not_a_unit("m^(1/)")},
      {"m^(/2)", not_a_unit("m^(/2)")},
      {"m^(1/-2)", not_a_unit("m^(1/-2)")},
      {"m^2.", not_a_unit("m^2.")},
      {"m^.5", not_a_unit("m^.5")},
      {"m^(1/0)", not_a_unit("m^(1/0)")},
      {"m^99999999999999999999", not_a_unit("m^99999999999999999999")},
      {"m**", not_a_unit("m**")},
      {"m***2", not_a_unit("m***2")},
      {"s⁻¹", not_a_unit("s⁻¹")},
      {"2/s", not_a_unit("2/s")},
      {"10", not_a_unit("10")},
      {"1.5", not_a_unit("1.5")},
      {"1m", not_a_unit("1m")},
      {"1µm", not_a_unit("1µm")},
      {"(1m)", not_a_unit("(1m)")},
      {"(1µ)", not_a_unit("(1µ)")},  // 'µ' is a letter, so the '1' is no token
      {"1 m", not_a_unit("1 m")},
      {"m+s", not_a_unit("m+s")},
      {"m-s", not_a_unit("m-s")},
      {"€", not_a_unit("€")},
      {"m\xff", not_a_unit("m\xff")},
      {"\xc2", not_a_unit("\xc2")},
      {"°C^(1/0)", not_a_unit("°C^(1/0)")},  // the exponent is read before the offset is refused
      // Exponent arithmetic beyond 64 bits, and a scale beyond the double range.
      {"m^(1/999999999999999999)*m^(1/999999999999999998)",
       not_a_unit("m^(1/999999999999999999)*m^(1/999999999999999998)")},
      {"(m^4611686018427387904)^2", not_a_unit("(m^4611686018427387904)^2")},
      {"(m^-9223372036854775808)^-1", not_a_unit("(m^-9223372036854775808)^-1")},
      {"Gm^999", not_a_unit("Gm^999")},
      {"(Gm^30)^20", not_a_unit("(Gm^30)^20")},
      {"(fm^30)/(fm^30)", not_a_unit("(fm^30)/(fm^30)")},
      // Unknown symbols.
      {"xyz", unknown("xyz")},
      {"m/xyz", unknown("xyz")},
      {"Tm", unknown("Tm")},
      {"khr", unknown("khr")},
      {"ml", unknown("ml")},
      {"°F", unknown("°F")},
      {"µ", unknown("µ")},
      {"°C/xyz", unknown("xyz")},  // the factor is read before the offset is refused
      // Parentheses.
      {"(m/s", unbalanced},
      {"(m m)", unbalanced},
      {"((m)", unbalanced},
      {"(1 m)", unbalanced},
      {"(1°)", unbalanced},  // '°' is no letter, so the '1' stands alone
      {"(", not_a_unit("(")},  // no factor inside
      // Offset units.
      {"°C/s", combined},
      {"K*°C", combined},
      {"(°C)*m", combined},
      {"°C*°C", combined},
      {"1/degC", combined},
      {"°C^2", powered},
      {"(°C)^2", powered},
      {"degC^-1", powered},
      {"°C^(1/2)", powered},
  };
  // Each row's input is traced in printable form, because many rows contain non-ASCII bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.text));
    EXPECT_EQ(error_of(c.text), c.message);
  }
}

TEST(ParseUnitTest, LengthLimitCountsCharactersAfterNormalising) {
  // 60 characters is allowed, 61 is not.
  std::string sixty = "m";
  while (sixty.size() < 59) sixty += "*m";
  // "m" followed by 29 "*m" is 59 characters with 30 m's; the extra "m" turns the last factor into
  // "mm", so the result is 29 metres and 1 millimetre, length^30.
  sixty += "m";  // "m*m*...*mm": 60 characters
  ASSERT_EQ(sixty.size(), 60u);
  // At 61 characters the text is rejected before any token is read.
  EXPECT_EQ(error_of(sixty + "m"), "empty or oversized unit");
  EXPECT_EQ(must_parse(sixty).dimension, dim({{B::length, {30, 1}}}));  // the last factor is "mm"
  // Characters, not bytes: 20 × "µm*" minus the last '*' is 59 characters
  // but 79 bytes.
  std::string micro;
  // 20 "µm" factors and 19 stars make 59 characters but 79 bytes, because each µ takes two bytes
  // in UTF-8.
  for (int i = 0; i < 20; ++i) micro += i == 0 ? "µm" : "*µm";
  ASSERT_EQ(micro.size(), 79u);
  const ParsedUnit u = must_parse(micro);
  EXPECT_EQ(u.dimension, dim({{B::length, {20, 1}}}));
  // Trimming comes before the count.
  EXPECT_TRUE(parse_unit(std::string(100, ' ') + "m" + std::string(100, ' ')).has_value());
  // '²' becomes two characters: "m" and 29 of them is 59, 30 is 61.
  std::string squares = "m";
  // Each '²' counts as two characters after normalising: 1 + 29 × 2 = 59 fits the limit, and a
  // 30th gives 61.
  for (int i = 0; i < 29; ++i) squares += "²";
  // Within the limit, but the normalised text chains powers, which the grammar refuses.
  EXPECT_EQ(error_of(squares), "not a unit: " + squares);  // in range, but powers do not chain
  EXPECT_EQ(error_of(squares + "²"), "empty or oversized unit");
  // '**' becomes one character before the count.
  std::string stars = "m";
  while (stars.size() < 60) stars += "**";
  // The loop stops at 61 bytes, 30 "**" pairs, which makes 62 with the final "m"; each pair counts
  // as one character, so the text is 32 characters long and fails on grammar, not on length.
  EXPECT_EQ(error_of(stars + "m"), "not a unit: " + stars + "m");
}

// ---------------------------------------------------------------------------
// Exponent texts.

TEST(ParseExponentTest, Cases) {
  struct Case {
    std::string_view text;
    std::optional<Rational> want;
  };
  // Exponents accept fractions with a sign on either part, and decimals with at most 18 digits
  // after the point. Leading signs collapse, and the result is negative only when the text starts
  // with '-'. Results must fit int64 after reduction, so -2^63/2 is kept but -2^63/-1 is not.
  const std::vector<Case> cases = {
      {"2", Rational{2, 1}},
      {"-3/6", Rational{-1, 2}},
      {"4/-8", Rational{-1, 2}},
      {"-6/-4", Rational{3, 2}},
      {"0/7", Rational{0, 1}},
      {"-0", Rational{0, 1}},
      {"+5", Rational{5, 1}},
      {" 3 ", Rational{3, 1}},
      {" 1 / 2 ", Rational{1, 2}},
      {"0.5", Rational{1, 2}},
      {"-1.25", Rational{-5, 4}},
      {".5", Rational{1, 2}},
      {"5.", Rational{5, 1}},
      {"-.5", Rational{-1, 2}},
      {"--1.5", Rational{-3, 2}},  // every leading sign goes; negative when it starts with '-'
      {"+-1.5", Rational{3, 2}},
      {"007.50", Rational{15, 2}},
      {"0.000000000000000001", Rational{1, INT64_C(1000000000000000000)}},  // 18 digits after '.'
      {"9223372036854775807", Rational{INT64_MAX, 1}},
      {"-9223372036854775808", Rational{INT64_MIN, 1}},
      {"-9223372036854775808/2", Rational{INT64_C(-4611686018427387904), 1}},
      // Nothing.
      {"1/0", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"++5", std::nullopt},
      {"+-5", std::nullopt},
      {"2 3", std::nullopt},
      {"1/2/3", std::nullopt},
      {"1.5/2", std::nullopt},
      {"1/", std::nullopt},
      {"/2", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"- 1.5", std::nullopt},
      {"\uFF11", std::nullopt},  // a full-width digit
      {"0.5000000000000000000", std::nullopt},  // 19 digits after '.'
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"-9223372036854775808/-1", std::nullopt},
      {"922337203685477580.8", std::nullopt},  // digits beyond the signed 64-bit range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.text));
    EXPECT_EQ(parse_exponent(c.text), c.want);
  }
}

// ---------------------------------------------------------------------------
// Tokens and the grammar's levels.

TEST(TokenizeUnitTest, Tokens) {
  struct Case {
    std::string_view text;
    std::optional<std::vector<std::string_view>> want;
  };
  using V = std::vector<std::string_view>;
  // Each '^' token carries its whole exponent, including any parentheses and spaces. A digit forms
  // a token only as a lone "1", so "11" and "1_" fail, while "m1" splits and is refused later by
  // the reader.
  const std::vector<Case> cases = {
      {"kg*m/s^2", V{"kg", "*", "m", "/", "s", "^2"}},
      {"(m/s)^( -1 / 2 )", V{"(", "m", "/", "s", ")", "^( -1 / 2 )"}},
      {"°C µΩ", V{"°C", "µΩ"}},
      {"1/s", V{"1", "/", "s"}},
      {"1", V{"1"}},
      {"1 1", V{"1", "1"}},
      {"m^-2.25%", V{"m", "^-2.25", "%"}},
      {"m^2.x", std::nullopt},
      {"11", std::nullopt},
      {"1_", std::nullopt},
      {"m1", V{"m", "1"}},  // digits are no part of a word; the reader refuses the leftover
      {"a\xff", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.text));
    EXPECT_EQ(tokenize_unit(c.text), c.want);
  }
}

TEST(ParseUnitProductTest, StopsAtTheFirstTokenItCannotUse) {
  const std::vector<std::string_view> tokens = {"N", "*", "m", "m", ")"};
  std::size_t cursor = 0;
  // The product parser takes "N*m" and stops before the second "m", which is not joined by an
  // operator, leaving cursor at index 3 for its caller.
  const Result<ParsedUnit, ErrorText> r = parse_unit_product(tokens, cursor, "N*m m)");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r.value().dimension, kEnergy);
  EXPECT_EQ(cursor, 3u);

  // With the cursor already past the last token there is no factor to read, and the error repeats
  // the caller's text, not the tokens.
  std::size_t at_end = 5;
  const Result<ParsedUnit, ErrorText> none = parse_unit_factor(tokens, at_end, "the text");
  ASSERT_TRUE(none.is_error());
  EXPECT_EQ(none.error().text, "not a unit: the text");
}

}  // namespace
}  // namespace merido
