#include "engine/runtime/pyerror.hpp"

#include <cstdio>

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
  return "Other";
}

std::string py_error_debug_text(const PyError& error) {
  std::string out(py_error_kind_name(error.kind));
  if (!py_error_kind_has_message(error.kind)) return out;
  out += "(\"";
  for (unsigned char c : error.message) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace merido
