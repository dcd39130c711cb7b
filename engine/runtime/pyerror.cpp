#include "engine/runtime/pyerror.hpp"

#include <unicode/uchar.h>

#include <cstdio>

#include "engine/base/utf8.hpp"

namespace merido {

std::string_view py_error_kind_name(PyErrorKind kind) {
  switch (kind) {
    case PyErrorKind::Value: return "Value";
    case PyErrorKind::ZeroDivision: return "ZeroDivision";
    case PyErrorKind::Overflow: return "Overflow";
    case PyErrorKind::Type: return "Type";
    case PyErrorKind::Key: return "Key";
    case PyErrorKind::Index: return "Index";
    case PyErrorKind::Unsupported: return "Unsupported";
    case PyErrorKind::Other: return "Other";
  }
  // Reached only for a value outside the declared enumerators.
  return "Other";
}

namespace {

// Everything but the controls, format characters, surrogates, private-use and
// unassigned code points, and the separators other than the ASCII space.
bool printable(char32_t c) {
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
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

void append_quoted(std::string_view text, std::string& sink) {
  sink += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = utf8_next(text, i);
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
    } else if (c == 0xFFFD && i - start == 1) {
      sink += "\xEF\xBF\xBD";  // a malformed byte, shown as the replacement character
    } else {
      sink.append(text.substr(start, i - start));
    }
  }
  sink += '"';
}

}  // namespace

std::string py_error_debug_text(const PyError& error, bool alternate) {
  std::string out(py_error_kind_name(error.kind));
  // ZeroDivision, Overflow and Index print bare, as in "Overflow".
  if (!py_error_kind_has_message(error.kind)) return out;
  if (alternate) {
    out += "(\n    ";
    append_quoted(error.message.str(), out);
    out += ",\n)";
  } else {
    out += '(';
    append_quoted(error.message.str(), out);
    out += ')';
  }
  return out;
}

}  // namespace merido
