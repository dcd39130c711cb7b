#include "engine/pyre.hpp"

namespace merido {

PyValue py_pattern_new(Ref<PyPattern> pattern) {
  return PyValue::adopt_object(PyKind::Pattern, new PatternObject(std::move(pattern)));
}

PyValue py_match_new(PyMatch match) {
  return PyValue::adopt_object(PyKind::Match, new MatchObject(std::move(match)));
}

}  // namespace merido
