/*
 * Indexing, slicing and item assignment. py_sequence_index turns an index into a position with
 * negative indexing and a bounds check; getitem_general uses it for str, list and tuple, and
 * py_setitem uses it for list. Dicts are searched linearly with py_eq, and Match indexing goes to
 * re_group_value. py_getslice collects the sequence, computes the chosen positions, then builds a
 * result of the same kind.
 */
#include "engine/runtime/pysub.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyre.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

PyResultOf<std::size_t> py_sequence_index(const PyValue& index, std::size_t length) {
  std::int64_t i;
  // A bool indexes as 0 or 1, and a BigInt fails before any range check. For length 3, index -1
  // gives 2, while -4 stays negative and fails Index.
  if (index.is_bool()) i = index.as_bool() ? 1 : 0;
  else if (index.is_int()) i = index.as_int();
  else if (index.is_big_int()) return PyError::unsupported(std::string(msg::int_beyond_64_bits));
  else return PyError::type("an integer is required");
  const auto n = static_cast<std::int64_t>(length);
  if (i < 0) i += n;
  if (i < 0 || i >= n) return PyError::index();
  return static_cast<std::size_t>(i);
}

namespace {

// The character at a character position of a UTF-8 text.
PyValue str_char_at(const std::string& text, std::size_t position) {
  // Walks from the start one character at a time, so the cost grows with the position;
  // py_sequence_index has already bounded the position by the character count.
  std::size_t pos = 0;
  for (std::size_t k = 0; k < position; ++k) pos += utf8_char_len(text, pos);
  return py_str_new(std::string_view(text).substr(pos, utf8_char_len(text, pos)));
}

}  // namespace

PyResult detail::getitem_general(const PyValue& container, const PyValue& index) {
  switch (container.kind()) {
    case PyKind::Str: {
      const std::size_t at = TRY(py_sequence_index(index, py_str_length(container)));
      return str_char_at(container.as_str(), at);
    }
    case PyKind::List: {
      const std::size_t at = TRY(py_sequence_index(index, container.list_items().size()));
      return container.list_items()[at];
    }
    case PyKind::Tuple: {
      const std::size_t at = TRY(py_sequence_index(index, container.tuple_items().size()));
      return container.tuple_items()[at];
    }
    case PyKind::Dict:
      for (const PyPair& pair : container.dict_pairs()) {
        if (py_eq(pair.first, index)) return pair.second;
      }
      // A missing key fails Key, quoting the key's repr.
      return PyError::key(repr(index));
    case PyKind::Match: return re_group_value(py_match_of(container), index);
    default: return PyError::type("object is not subscriptable");
  }
}

PyResult py_getslice(const PyValue& seq, SliceBound start, SliceBound stop, SliceBound step) {
  std::vector<PyValue> items = TRY(py_iter_collect(seq));
  const auto n = static_cast<std::int64_t>(items.size());
  // Bounds are 64-bit and n is far smaller, so adding n cannot overflow.
  if (start && *start < 0) *start += n;
  if (stop && *stop < 0) *stop += n;
  const std::int64_t s = step.value_or(1);
  if (s == 0) return PyError::value("slice step cannot be zero");

  std::vector<std::size_t> positions;
  if (s > 0) {
    // Both bounds are clamped into [0, n]. For example, n 5, start -2 (3 after adding n), no stop,
    // step 2: position 3 is taken, then end - p = 2 <= 2 stops the loop.
    const std::int64_t first = start ? std::clamp<std::int64_t>(*start, 0, n) : 0;
    const std::int64_t end = stop ? std::clamp<std::int64_t>(*stop, 0, n) : n;
    // Advance without overflow: stop as soon as the next position would pass.
    for (std::int64_t p = first; p < end; ) {
      positions.push_back(static_cast<std::size_t>(p));
      // Comparing the distance to the end instead of computing p + s avoids overflow for a step
      // near the 64-bit limit.
      if (end - p <= s) break;
      p += s;
    }
  } else {
    // A bound still negative after adding n becomes -1, so the walk can reach position 0. With n
    // 5, step -2 and no bounds, the positions are 4, 2 and 0.
    const std::int64_t first = start ? std::min<std::int64_t>(*start < 0 ? -1 : *start, n - 1) : n - 1;
    const std::int64_t end = stop ? std::min<std::int64_t>(*stop < 0 ? -1 : *stop, n - 1) : -1;
    for (std::int64_t p = first; p > end; ) {
      positions.push_back(static_cast<std::size_t>(p));
      if (s <= end - p) break;  // p + s would reach or pass the end
      p += s;
    }
  }

  if (seq.is_str()) {
    std::string out;
    // For a str, each collected item is a one-character str, so joining them gives the slice.
    for (std::size_t p : positions) out += items[p].as_str();
    return py_str_from_string(std::move(out));
  }
  std::vector<PyValue> chosen;
  chosen.reserve(positions.size());
  for (std::size_t p : positions) chosen.push_back(std::move(items[p]));
  // Each position appears once, so the items can be moved out of the copy.
  if (seq.is_tuple()) return py_tuple_new(std::move(chosen));
  return py_list_new(std::move(chosen));
}

// A list item is replaced in place; an existing dict key keeps its place and gets the new value,
// and a new key is appended last, preserving insertion order. Tuples, strs and every other kind
// fail Type.
PyStatus py_setitem(const PyValue& container, const PyValue& index, PyValue value) {
  if (container.is_list()) {
    std::vector<PyValue>& items = container.list_items();
    const std::size_t at = TRY(py_sequence_index(index, items.size()));
    items[at] = std::move(value);
    return {};
  }
  if (container.is_dict()) {
    std::vector<PyPair>& pairs = container.dict_pairs();
    for (PyPair& pair : pairs) {
      if (py_eq(pair.first, index)) {
        pair.second = std::move(value);
        return {};
      }
    }
    pairs.emplace_back(index, std::move(value));
    return {};
  }
  return PyError::type("object does not support item assignment");
}

}  // namespace merido
