// The payloads of the runtime's re.Pattern and re.Match values.
//
// Pattern translation, compilation and matching are built on these records.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/py.hpp"

namespace merido {

struct GroupName {
  std::string name;
  std::size_t index;
};

// A compiled pattern; shared between the per-thread pattern cache and every
// re.Pattern value made from it.
struct PyPattern final : RefCounted {
  std::string text;  // the pattern text as given
  std::vector<GroupName> group_names;  // increasing group index
  std::size_t group_count = 0;  // capturing groups, the whole match not counted
};

struct GroupSpan {
  bool matched = false;
  std::size_t start = 0;  // byte offsets into the searched text
  std::size_t end = 0;
};

struct PyMatch {
  std::vector<GroupSpan> spans;  // groups 0 .. group_count
  std::vector<GroupName> group_names;
  PyValue text;  // the whole str that was searched
};

struct PatternObject final : PyObject {
  explicit PatternObject(Ref<PyPattern> p) : pattern(std::move(p)) {}
  const Ref<PyPattern> pattern;
};

struct MatchObject final : PyObject {
  explicit MatchObject(PyMatch m) : match(std::move(m)) {}
  const PyMatch match;
};

inline const PyPattern& py_pattern_of(const PyValue& v) {
  return *static_cast<const PatternObject*>(v.object())->pattern;
}
inline const PyMatch& py_match_of(const PyValue& v) { return static_cast<const MatchObject*>(v.object())->match; }

PyValue py_pattern_new(Ref<PyPattern> pattern);

// The text of one group of a match: the key is an int (0 .. group_count) or a
// group name; a group that did not take part gives None; any other key fails
// Index.
PyResult re_group_value(const PyMatch& match, const PyValue& key);
PyValue py_match_new(PyMatch match);

}  // namespace merido
