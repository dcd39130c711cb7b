#include "desktop/math/formula_tree.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/text.hpp"

namespace merido {
namespace {

using Status = Result<void, ErrorText>;
using Args = std::vector<JsonValue>;

Status fail(std::string text) { return ErrorText{std::move(text)}; }

Status unknown_node(const std::string& tag, std::size_t n) {
  return fail(fill_format("unknown node {} with {} arguments", {tag, std::to_string(n)}));
}

Status text_fault(const std::string& tag) { return fail(tag + ": text"); }

// Each text argument in [first, last] must be a string (the caller has checked
// that they exist).
bool are_strings(const Args& node, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last; ++i) {
    if (!node[i].is_string()) return false;
  }
  return true;
}

Status check_node(const JsonValue& value);

Status check_all(const Args& nodes) {
  for (const JsonValue& node : nodes) TRY(check_node(node));
  return {};
}

Status check_node(const JsonValue& value) {
  const std::string* tag_text = formula_tag(value);
  if (tag_text == nullptr) return fail("not a node: " + json_write(value));
  const std::string& tag = *tag_text;
  const Args& node = value.as_array();
  const std::size_t n = node.size() - 1;

  if (tag.size() == 2) {
    if (tag != "^_" || n != 3) return unknown_node(tag, n);
    for (std::size_t i = 1; i <= 3; ++i) TRY(check_node(node[i]));
    return {};
  }
  if (tag.size() != 1) return unknown_node(tag, n);

  switch (tag[0]) {
    case 'i': case 'k': case 'n': case 'o': case 'p': case 'r': case 't':
      if (n < 1 || !node[1].is_string()) return text_fault(tag);
      return {};
    case '^': case '_':
      if (n != 2) return unknown_node(tag, n);
      TRY(check_node(node[1]));
      return check_node(node[2]);
    case 'a':
      if (n != 2) return unknown_node(tag, n);
      if (!node[1].is_string()) return text_fault(tag);
      return check_node(node[2]);
    case 'd':
      // The delimiters are looked at before the body.
      if (n != 3) return unknown_node(tag, n);
      if (!are_strings(node, 1, 2)) return text_fault(tag);
      return check_node(node[3]);
    case 'f':
      if (n < 2) return unknown_node(tag, n);
      TRY(check_node(node[1]));
      return check_node(node[2]);
    case 'g':
      if (n < 1 || !node[1].is_array()) return fail("g: row");
      return check_all(node[1].as_array());
    case 'L':
      if (n != 3) return unknown_node(tag, n);
      if (!node[1].is_string()) return text_fault(tag);
      if (!node[2].is_null()) TRY(check_node(node[2]));
      if (!node[3].is_null()) TRY(check_node(node[3]));
      return {};
    case 'q':
      if (n < 1) return unknown_node(tag, n);
      TRY(check_node(node[1]));
      if (n >= 2) TRY(check_node(node[2]));
      return {};
    case 's': {
      if (n < 1 || !node[1].is_number()) return fail("s: em");
      if (!std::isfinite(*node[1].number_as_f64())) return fail("s: em");
      return {};
    }
    case 'm':
      // The cells are looked at before the delimiters, unlike "d".
      if (n < 3) return unknown_node(tag, n);
      if (!node[1].is_array()) return fail("m: rows");
      for (const JsonValue& row : node[1].as_array()) {
        if (!row.is_array()) return fail("m: row");
        TRY(check_all(row.as_array()));
      }
      if (!are_strings(node, 2, 3)) return text_fault(tag);
      return {};
    default:
      return unknown_node(tag, n);
  }
}

}  // namespace

const std::string* formula_tag(const JsonValue& value) {
  if (!value.is_array()) return nullptr;
  const Args& items = value.as_array();
  if (items.empty() || !items[0].is_string()) return nullptr;
  return &items[0].as_string();
}

Result<void, ErrorText> check_formula(const JsonValue& node) { return check_node(node); }

}  // namespace merido
