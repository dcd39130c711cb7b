/*
 * Checks one formula node: that it is a node, that its tag is known and its argument count lies
 * within that tag's bounds, and then hands the node and the count to the tag's own check.
 */
#include "desktop/math/formula_tree.hpp"

#include <string>

#include "desktop/math/formula_tags.hpp"
#include "engine/base/text.hpp"

namespace merido {

Result<void, ErrorText> check_formula(const JsonValue& node) {
  if (!is_formula_node(node)) return ErrorText{"not a node: " + json_write(node)};
  // The count leaves out the tag at index 0, so ["s", 1.0] has 1 argument.
  const std::size_t n = node.as_array().size() - 1;
  const std::optional<FormulaTag> tag = formula_tag(node);
  const FormulaTagEntry* entry = tag ? &formula_tag_entry(*tag) : nullptr;
  // An unknown tag and a count outside the bounds give the same message.
  if (entry == nullptr || n < entry->min_args || n > entry->max_args) {
    return ErrorText{fill_format("unknown node {} with {} arguments", {node.as_array()[0].as_string(), std::to_string(n)})};
  }
  return entry->check(node, n);
}

}  // namespace merido
