// The runtime's error value and the catalogue of its fixed message texts.
//
// A `PyError` is what TRY carries up through the runtime; it becomes an engine
// answer at exactly one place, the capability dispatcher.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/result.hpp"

namespace merido {

// The kinds in their declared order; the order is observable (it is the
// order of the debug texts and of the engine's mapping of errors).
enum class PyErrorKind : std::uint8_t {
  Value,
  ZeroDivision,
  Overflow,
  Type,
  Key,
  Index,
  Unsupported,
  Other,
};

// True for the kinds that carry a message text.
constexpr bool py_error_kind_has_message(PyErrorKind kind) {
  switch (kind) {
    case PyErrorKind::ZeroDivision:
    case PyErrorKind::Overflow:
    case PyErrorKind::Index:
      return false;
    default:
      return true;
  }
}

std::string_view py_error_kind_name(PyErrorKind kind);

// The message of an error, held out of line: one pointer, null for the
// empty text, so that an error moves as two words and the results that carry
// one stay small. It reads as the std::string it holds.
class PyErrorText {
 public:
  PyErrorText() = default;
  explicit PyErrorText(std::string text) : text_(text.empty() ? nullptr : new std::string(std::move(text))) {}
  PyErrorText(const PyErrorText& other) : text_(other.text_ ? new std::string(*other.text_) : nullptr) {}
  PyErrorText(PyErrorText&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  PyErrorText& operator=(PyErrorText other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  ~PyErrorText() { delete text_; }

  const std::string& str() const { return text_ ? *text_ : empty_text(); }
  operator const std::string&() const { return str(); }
  bool empty() const { return text_ == nullptr; }

  friend bool operator==(const PyErrorText& a, const PyErrorText& b) { return a.str() == b.str(); }
  friend bool operator==(const PyErrorText& a, std::string_view b) { return a.str() == b; }
  friend std::string operator+(std::string_view a, const PyErrorText& b) { return std::string(a) + b.str(); }
  friend std::ostream& operator<<(std::ostream& out, const PyErrorText& t) { return out << t.str(); }

 private:
  static const std::string& empty_text() {
    static const std::string empty;
    return empty;
  }
  std::string* text_ = nullptr;
};

struct PyError {
  PyErrorKind kind = PyErrorKind::Other;
  PyErrorText message;  // empty for the kinds without a message

  static PyError value(std::string message) { return {PyErrorKind::Value, PyErrorText(std::move(message))}; }
  static PyError zero_division() { return {PyErrorKind::ZeroDivision, {}}; }
  static PyError overflow() { return {PyErrorKind::Overflow, {}}; }
  static PyError type(std::string message) { return {PyErrorKind::Type, PyErrorText(std::move(message))}; }
  static PyError key(std::string message) { return {PyErrorKind::Key, PyErrorText(std::move(message))}; }
  static PyError index() { return {PyErrorKind::Index, {}}; }
  static PyError unsupported(std::string message) {
    return {PyErrorKind::Unsupported, PyErrorText(std::move(message))};
  }
  static PyError other(std::string message) { return {PyErrorKind::Other, PyErrorText(std::move(message))}; }

  bool operator==(const PyError&) const = default;
};

// The Type error of an operator or builtin that takes no operand of this
// kind: "unsupported operand for {}" with the operator or the builtin's name.
inline PyError unsupported_operand(std::string_view what) {
  return PyError::type("unsupported operand for " + std::string(what));
}

// The debug text used in fault reports and diagnostics: the kind name, then
// for the kinds with a message the message quoted in parentheses:
// Type("fn() missing argument points"), ZeroDivision. In the message " \ and
// the tab, CR, LF and NUL are escaped by a backslash, every other character
// that does not print (controls, format characters, separators other than the
// space, surrogates, private-use and unassigned code points) as \u{hex}; a
// malformed byte shows as U+FFFD. The alternate form puts the quoted message
// on a line of its own, indented by four spaces and followed by a comma.
std::string py_error_debug_text(const PyError& error, bool alternate = false);

template <class T>
using PyResultOf = Result<T, PyError>;
using PyStatus = Result<void, PyError>;

// Fixed message texts of the runtime, used by name so that a wording is one line
// and a test compares against the same entry.
namespace msg {
inline constexpr std::string_view not_iterable = "object is not iterable";
inline constexpr std::string_view not_callable = "object is not callable";
inline constexpr std::string_view kwargs_not_mapping = "argument after ** must be a mapping";
inline constexpr std::string_view cell_scope_ended =
    "a recursive inner function called after its scope ended";
inline constexpr std::string_view work_limit = "work limit";
inline constexpr std::string_view int_beyond_64_bits = "an integer beyond 64 bits";
inline constexpr std::string_view int_str_digits_limit =
    "Exceeds the limit (4300 digits) for integer string conversion; use "
    "sys.set_int_max_str_digits() to increase the limit";
inline constexpr std::string_view sym_not_handled = "symbolic algebra is not available";
inline constexpr std::string_view sym_not_an_expression = "cannot use {} as an expression";
inline constexpr std::string_view sym_work_limit = "symbolic work limit";
inline constexpr std::string_view sym_nested_too_deep = "an expression nested beyond 1000 levels";
// The symbolic module's refusals.
inline constexpr std::string_view sym_unknown_function = "sympy.{}";
inline constexpr std::string_view sym_missing_argument = "sympy.{}() missing an argument";
inline constexpr std::string_view sym_variable_expected = "a variable is expected";
inline constexpr std::string_view sym_diff_needs_variable = "diff() needs a variable";
inline constexpr std::string_view sym_poly_no_generator = "Poly without a generator";
inline constexpr std::string_view sym_polynomial_error = "PolynomialError";
inline constexpr std::string_view sym_sign_of_value = "sign() of this value";
inline constexpr std::string_view sym_sign_unsupported = "sign";
inline constexpr std::string_view sym_eval_needs_point = "eval() needs a point";
// The formula text reader's refusals.
inline constexpr std::string_view formula_missing = "the expression is missing or too long";
inline constexpr std::string_view formula_unreadable = "cannot read the expression {}";
inline constexpr std::string_view formula_too_complex = "the expression is too complex";
inline constexpr std::string_view formula_undefined = "the expression is undefined";
inline constexpr std::string_view formula_unsupported = "unsupported syntax in {}";
inline constexpr std::string_view formula_unknown_name = "unknown name {} (this capability uses {})";
inline constexpr std::string_view formula_division_by_zero = "division by zero in the expression";
inline constexpr std::string_view formula_exponent_limit = "exponents are limited to 64 in size";
}  // namespace msg

}  // namespace merido
