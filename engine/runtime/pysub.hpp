// Subscripts, slices and item assignment: x[i], x[a:b:c] and x[i] = v.
//
// A str is indexed by character, not by byte. A dict is found by a linear
// search with py_eq, so d[1], d[1.0] and d[True] reach the same entry.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/runtime/py.hpp"

namespace merido {

using SliceBound = std::optional<std::int64_t>;

// A tuple or list indexed by an int within its range is answered in line.
inline PyResult py_getitem(const PyValue& container, const PyValue& index);
PyResult py_getslice(const PyValue& seq, SliceBound start, SliceBound stop, SliceBound step);
PyStatus py_setitem(const PyValue& container, const PyValue& index, PyValue value);

// The index rule of sequences: a bool or int, with the length added once to a
// negative one; Index when it is still out of range.
PyResultOf<std::size_t> py_sequence_index(const PyValue& index, std::size_t length);

namespace detail {
PyResult getitem_general(const PyValue& container, const PyValue& index);
}  // namespace detail

inline PyResult py_getitem(const PyValue& container, const PyValue& index) {
  if (index.is_int() && (container.is_tuple() || container.is_list())) {
    const std::vector<PyValue>& items = container.is_tuple() ? container.tuple_items() : container.list_items();
    const auto n = static_cast<std::int64_t>(items.size());
    std::int64_t i = index.as_int();
    if (i < 0) i += n;
    if (i >= 0 && i < n) return items[static_cast<std::size_t>(i)];
  }
  return detail::getitem_general(container, index);
}

}  // namespace merido
