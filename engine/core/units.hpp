// Physical units and dimensions: the unit symbol table, exact dimension
// exponents, and the reader of unit texts such as "km/h", "kg·m/s²", "(m/s)^2",
// "m^(1/2)" or "°C".
//
// A value v written in a unit is v × scale + offset in SI units; the offset is
// non-zero only for a Celsius temperature written alone. Nothing here keeps
// state; every function may run on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"

namespace merido {

// An exact exponent: always in lowest terms with a positive denominator
// (zero is 0/1). Build one with make_rational, which keeps that form.
struct Rational {
  std::int64_t num = 0;
  std::int64_t den = 1;

  bool operator==(const Rational&) const = default;
};

// num/den reduced, with the sign on the numerator; nothing when den is 0 or the
// reduced numerator or denominator leaves the signed 64-bit range.
std::optional<Rational> make_rational(__int128 num, __int128 den);

// The base dimensions in their fixed order (the order of Dimension's exponents
// and of a quantity kind's eight dimension texts).
enum class BaseDimension : std::uint8_t {
  mass,                // kilogram
  length,              // metre
  time,                // second
  current,             // ampere
  temperature,         // kelvin
  amount,              // mole
  luminous_intensity,  // candela
  angle,               // radian
};

inline constexpr std::size_t kBaseDimensionCount = 8;

inline constexpr std::array<std::string_view, kBaseDimensionCount> kBaseDimensionNames = {
    "mass", "length", "time", "current", "temperature", "amount", "luminous_intensity", "angle"};

// Eight exact exponents, indexed in BaseDimension order.
struct Dimension {
  std::array<Rational, kBaseDimensionCount> exponents{};

  Rational& operator[](BaseDimension b) { return exponents[static_cast<std::size_t>(b)]; }
  const Rational& operator[](BaseDimension b) const { return exponents[static_cast<std::size_t>(b)]; }

  bool operator==(const Dimension&) const = default;
};

bool is_dimensionless(const Dimension& d);

// Exponents added (multiplying units), subtracted (dividing units), or each
// multiplied by `factor` (raising a unit to a power). Nothing when an exponent
// leaves the signed 64-bit range.
std::optional<Dimension> dimension_sum(const Dimension& a, const Dimension& b);
std::optional<Dimension> dimension_difference(const Dimension& a, const Dimension& b);
std::optional<Dimension> scale_dimension(const Dimension& d, Rational factor);

// An entry of the unit symbol table.
struct UnitDef {
  std::string_view symbol;
  std::array<int, kBaseDimensionCount> dimension{};  // BaseDimension order
  double scale = 1.0;       // how many SI units one of this unit is
  bool prefixable = false;  // whether an SI prefix may stand in front of it
};

Dimension dimension_of(const UnitDef& def);

// The entry whose symbol is exactly `symbol` (case-sensitive), or nothing.
// "kg" is an entry of its own; the gram "g" is the one that takes prefixes.
std::optional<UnitDef> unit_symbol(std::string_view symbol);

struct ParsedUnit {
  Dimension dimension;
  double scale = 1.0;
  double offset = 0.0;

  bool operator==(const ParsedUnit&) const = default;
};

// Reads a unit text. The error is one of the unit messages:
//   "empty or oversized unit", "not a unit: {}" (the text as passed in),
//   "unknown unit: {}" (the symbol), "unbalanced parenthesis",
//   "an offset unit cannot be combined with another unit",
//   "an offset unit cannot be raised to a power".
Result<ParsedUnit, ErrorText> parse_unit(std::string_view text);

// Reads an exponent: an integer ("2", "-3"), a quotient of integers ("-3/6",
// "4/-8") or a decimal ("0.5", "-1.25", ".5"), as an exact rational. Nothing
// when the text is none of these, divides by zero or overflows 64 bits.
std::optional<Rational> parse_exponent(std::string_view text);

// The tokens of a normalised unit text (views into `normalized`): words,
// "1", single characters "(", ")", "*", "/", "%", and exponent tokens that
// begin with '^'. Nothing when a character or an exponent shape is not allowed.
std::optional<std::vector<std::string_view>> tokenize_unit(std::string_view normalized);

// The two levels of the unit grammar over `tokens`, advancing `cursor`.
// `text` is the unit text as passed to parse_unit, for the messages.
Result<ParsedUnit, ErrorText> parse_unit_product(std::span<const std::string_view> tokens,
                                                 std::size_t& cursor, std::string_view text);
Result<ParsedUnit, ErrorText> parse_unit_factor(std::span<const std::string_view> tokens,
                                                std::size_t& cursor, std::string_view text);

}  // namespace merido
