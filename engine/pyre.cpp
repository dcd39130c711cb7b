/*
 * Wraps a compiled pattern and a match as pattern and match values, and looks up the text of one
 * match group by number or by group name.
 */
#include "engine/pyre.hpp"

#include <algorithm>
#include <cstdint>

namespace merido {

PyValue py_pattern_new(Ref<PyPattern> pattern) {
  return PyValue::adopt_object(PyKind::Pattern, new PatternObject(std::move(pattern)));
}

PyValue py_match_new(PyMatch match) {
  return PyValue::adopt_object(PyKind::Match, new MatchObject(std::move(match)));
}

PyResult re_group_value(const PyMatch& match, const PyValue& key) {
  std::size_t group;
  if (key.is_int()) {
    // A number key must lie from 0 up to spans.size() - 1; negative or larger numbers, unknown
    // names and keys of any other kind all give an index error.
    if (key.as_int() < 0 || static_cast<std::uint64_t>(key.as_int()) >= match.spans.size()) return PyError::index();
    group = static_cast<std::size_t>(key.as_int());
  } else if (key.is_str()) {
    auto it = std::find_if(match.group_names.begin(), match.group_names.end(),
                           [&](const GroupName& g) { return g.name == key.as_str(); });
    if (it == match.group_names.end() || it->index >= match.spans.size()) return PyError::index();
    group = it->index;
  } else {
    return PyError::index();
  }
  const GroupSpan& span = match.spans[group];
  // A group that took no part in the match gives a default-constructed PyValue rather than an
  // empty string.
  if (!span.matched) return PyValue();
  return py_str_new(std::string_view(match.text.as_str()).substr(span.start, span.end - span.start));
}

}  // namespace merido
