#include "geometry/frame/check_runner.hpp"

#include <unicode/uchar.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pyjson.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// The engine accepts a residual up to this; above it (or NaN) the runner says so.
constexpr double kAcceptedResidual = 1e-9;

// Present with any value, the empty one included. Read at every diagnostic
// point, never cached, so a test or a user may switch it between requests.
bool md_debug() { return std::getenv("MD_DEBUG") != nullptr; }

// One whole line in one write: concurrent requests may interleave lines but
// never split one.
void write_diagnostic(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string error_text(const PyError& error) {
  std::string text;
  debug_py_error(error, text, false);
  return text;
}

// The shortest decimal text that reads back to `x`, always in positional form:
// 1.0 is "1", 2e-9 is "0.000000002".
std::string residual_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[512];  // 5e-324 and 1.8e308 both fit in positional form
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  assert(r.ec == std::errc());
  return std::string(buf, r.ptr);
}

// A check that cannot be evaluated: its error is shown and the residual is NaN.
double check_error(const PyError& error) {
  if (md_debug()) write_diagnostic("check error: " + error_text(error) + "\n");
  return kNan;
}

double verdict_residual(PyResult r) {
  if (r.is_error()) {
    const PyError error = r.release_error();
    if (error.kind == PyErrorKind::Unsupported) return check_error(error);
    return 1.0;
  }
  const PyValue v = r.release_value();
  // Identity tests: the int 1 or the float 1.0 are numbers, not True.
  if (v.is_bool()) return v.as_bool() ? 0.0 : 1.0;
  if (v.is_none()) return 1.0;
  PyResult x = py_float(v);
  if (x.is_error()) return check_error(x.error());
  const double d = x.value().as_float();
  return d == d ? d : 1.0;
}

double numeric_residual(PyResult r) {
  if (r.is_error()) return check_error(r.error());
  PyResultOf<double> x = py_as_f64(r.value());
  if (x.is_error()) return check_error(x.error());
  return x.value();
}

double residual_of(ResidualForm form, PyResult r) {
  switch (form) {
    case ResidualForm::NumericReading: return numeric_residual(std::move(r));
    case ResidualForm::PlainNumber:
      if (r.has_value() && r.value().is_float()) return r.value().as_float();
      return verdict_residual(std::move(r));
    case ResidualForm::Verdict: break;
  }
  return verdict_residual(std::move(r));
}

// Printable: everything but the controls, format characters, surrogates,
// private-use and unassigned code points, and the separators other than the
// ASCII space.
bool printable(UChar32 c) {
  if (c == U' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return false;
    default: return true;
  }
}

// Decodes one UTF-8 character at `text[i]` and advances `i`; a malformed
// sequence gives U+FFFD for its first byte.
UChar32 next_char(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len = 0;
  UChar32 c = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr UChar32 kMinOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMinOfLength[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

void append_quoted(std::string_view text, std::string& sink) {
  sink += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const UChar32 c = next_char(text, i);
    switch (c) {
      case '"': sink += "\\\""; continue;
      case '\\': sink += "\\\\"; continue;
      case '\t': sink += "\\t"; continue;
      case '\r': sink += "\\r"; continue;
      case '\n': sink += "\\n"; continue;
      case '\0': sink += "\\0"; continue;
      default: break;
    }
    if (!printable(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      sink += buf;
    } else if (c == 0xFFFD && (i - start) == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      sink += "\xEF\xBF\xBD";  // a malformed byte, shown as the replacement character
    } else {
      sink.append(text.substr(start, i - start));
    }
  }
  sink += '"';
}

}  // namespace

PyResult round_outputs(PyValue v) {
  if (!v.is_float()) return v;
  const PyValue finite = TRY(py_math_call("isfinite", v));
  if (!py_truthy(finite)) return v;
  // format(v, ".12g") read back with float(): the 12 significant digits
  // correctly rounded from the exact binary value (ties to even), then the
  // nearest double to them. to_chars and from_chars give the same digits and
  // the same double without building the runtime's texts.
  char digits[40];
  const auto written = std::to_chars(digits, digits + sizeof digits, v.as_float(), std::chars_format::general, 12);
  double rounded = 0.0;
  std::from_chars(digits, written.ptr, rounded);
  // + 0.0 turns -0.0 into 0.0 and leaves every other float as it is.
  return py_add(PyValue::from_float(rounded), PyValue::from_float(0.0));
}

ProcedureResult run_check(ResidualForm form, CheckFn check, PyResult outcome, const ProcedureInputs& inputs) {
  assert(check != nullptr);
  if (outcome.is_error()) {
    PyError error = outcome.release_error();
    // A refusal is the procedure's answer to the user, not a fault.
    if (error.kind == PyErrorKind::Value) return ProcedureRefused{std::move(error.message)};
    if (md_debug()) write_diagnostic("internal error: " + error_text(error) + "\n");
    return ProcedureNotComputed{};
  }
  const PyValue outs = outcome.release_value();
  if (!outs.is_dict()) return ProcedureNotComputed{};

  ProcedureComputed computed;
  computed.outputs.reserve(outs.dict_pairs().size());
  for (const PyPair& pair : outs.dict_pairs())
    computed.outputs.push_back(ProcedureOutput{py_to_str(pair.first), py_to_json(pair.second)});

  // Every bound input, not only the capability's own symbols; the checks read
  // them by name, so the map's order does not matter.
  std::vector<PyPair> in_pairs;
  in_pairs.reserve(inputs.size());
  for (const auto& [symbol, bound] : inputs) in_pairs.emplace_back(py_str_new(symbol), py_from_bound(bound));
  PyValue ins = py_dict_new(std::move(in_pairs));

  // The check judges the very values the user is shown: the rounded outputs.
  computed.residual = residual_of(form, check(std::move(ins), outs));
  if (!(computed.residual <= kAcceptedResidual) && md_debug())
    write_diagnostic("check failed: residual " + residual_text(computed.residual) + "\n");
  return computed;
}

void debug_py_error(const PyError& error, std::string& sink, bool alternate) {
  sink += py_error_kind_name(error.kind);
  if (!py_error_kind_has_message(error.kind)) return;
  if (alternate) {
    sink += "(\n    ";
    append_quoted(error.message, sink);
    sink += ",\n)";
  } else {
    sink += '(';
    append_quoted(error.message, sink);
    sink += ')';
  }
}

}  // namespace merido
