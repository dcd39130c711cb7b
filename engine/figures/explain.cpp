#include "engine/figures/explain.hpp"

#include <cmath>

#include "engine/runtime/num.hpp"

namespace merido {

namespace {

constexpr unsigned kExplainDigits = 6;

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

bool is_name(std::string_view name) {
  if (name.empty() || !is_name_start(name.front())) return false;
  for (const char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

// An entry's unit text: a string as it is; missing or null gives ""; any other
// value its compact JSON text. "1" (a dimensionless unit) counts as none.
std::string unit_text(const JsonValue& entry) {
  const JsonValue* unit = entry.get("unit");
  std::string text;
  if (unit == nullptr || unit->is_null()) {
    text = "";
  } else if (unit->is_string()) {
    text = unit->as_string();
  } else {
    text = json_write(*unit);
  }
  return text == "1" ? std::string() : text;
}

const JsonValue* member_object(const JsonValue& values, std::string_view name) {
  const JsonValue* member = values.get(name);
  return member && member->is_object() ? member : nullptr;
}

const JsonValue* lookup(const JsonValue* group, std::string_view name) {
  return group ? group->get(name) : nullptr;
}

std::string format6(double x) { return format_significant(x, kExplainDigits); }

std::optional<std::string> number_text(const JsonValue& number) {
  const std::string& s = number.number_text();
  if (s.find_first_of(".eE") == std::string::npos) return s == "-0" ? std::string("0") : s;
  const std::optional<double> x = number.number_as_f64();
  if (!x) return std::nullopt;
  return format6(*x);
}

}  // namespace

std::optional<Placeholder> parse_placeholder(std::string_view text) {
  // 1. The prefix: everything before the first ":".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view prefix = text.substr(0, colon);
  if (prefix != "in" && prefix != "out" && prefix != "val" && prefix != "unit") return std::nullopt;
  // 2. The name: up to the first "}" after the ":".
  const std::size_t close = text.find('}', colon + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view name = text.substr(colon + 1, close - colon - 1);
  if (!is_name(name)) return std::nullopt;
  // 3. What was read.
  return Placeholder{prefix, name, close + 1};
}

std::optional<std::string> fill_explanation(std::string_view template_text, const JsonValue& values) {
  // 1. The two groups; a missing one, or one that is not an object, is empty.
  const JsonValue* inputs = member_object(values, "inputs");
  const JsonValue* outputs = member_object(values, "outputs");
  std::string out;
  out.reserve(template_text.size() + 32);
  std::size_t pos = 0;
  while (pos < template_text.size()) {
    // 2. Copy up to the next "{".
    const std::size_t open = template_text.find('{', pos);
    if (open == std::string_view::npos) {
      out.append(template_text.substr(pos));
      break;
    }
    out.append(template_text.substr(pos, open - pos));
    // 3. A "{" that opens no placeholder is copied; scanning goes on after it.
    const std::optional<Placeholder> placeholder = parse_placeholder(template_text.substr(open + 1));
    if (!placeholder) {
      out += '{';
      pos = open + 1;
      continue;
    }
    // The entry, in the group or groups that the prefix names.
    const JsonValue* entry = nullptr;
    if (placeholder->prefix == "in") {
      entry = lookup(inputs, placeholder->name);
    } else if (placeholder->prefix == "out") {
      entry = lookup(outputs, placeholder->name);
    } else {
      entry = lookup(outputs, placeholder->name);
      if (entry == nullptr) entry = lookup(inputs, placeholder->name);
    }
    if (entry == nullptr || !entry->is_object()) return std::nullopt;
    // The unit alone, or the value and its unit.
    const std::string unit = unit_text(*entry);
    if (placeholder->prefix == "unit") {
      if (unit.empty()) return std::nullopt;
      out += unit;
    } else {
      const JsonValue* value = entry->get("value");
      if (value == nullptr) return std::nullopt;
      const std::optional<std::string> text = explain_value_text(*value);
      if (!text) return std::nullopt;
      out += *text;
      if (!unit.empty()) {
        out += ' ';
        out += unit;
      }
    }
    // On after the "}".
    pos = open + 1 + placeholder->length;
  }
  return out;
}

std::optional<std::string> explain_value_text(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      return std::nullopt;
    case JsonKind::Bool:
      return std::string(value.as_bool() ? "yes" : "no");
    case JsonKind::Number:
      return number_text(value);
    case JsonKind::String:
      return value.as_string();
    case JsonKind::Array: {
      std::string out = "[";
      bool first = true;
      for (const JsonValue& item : value.as_array()) {
        const std::optional<std::string> text = explain_value_text(item);
        if (!text) return std::nullopt;
        if (!first) out += ", ";
        out += *text;
        first = false;
      }
      out += ']';
      return out;
    }
    case JsonKind::Object: {
      const JsonObject& object = value.as_object();
      if (object.size() == 2 && object.contains("re") && object.contains("im")) {
        // A complex number: "1 - 2i", the sign taken from the imaginary part
        // (a negative zero gives "-").
        const JsonValue* re = object.find("re");
        const JsonValue* im = object.find("im");
        if (!re->is_number() || !im->is_number()) return std::nullopt;
        const std::optional<double> r = re->number_as_f64();
        const std::optional<double> i = im->number_as_f64();
        if (!r || !i) return std::nullopt;
        return format6(*r) + " " + (std::signbit(*i) ? "-" : "+") + " " + format6(std::fabs(*i)) + "i";
      }
      std::string out = "{";
      bool first = true;
      for (const auto& [name, member] : object) {
        const std::optional<std::string> text = explain_value_text(member);
        if (!text) return std::nullopt;
        if (!first) out += ", ";
        out += name;
        out += ": ";
        out += *text;
        first = false;
      }
      out += '}';
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace merido
