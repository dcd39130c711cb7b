// Method calls on runtime values: `x.name(args...)` in a procedure is one call of
// py_call_method.
//
// The receiver's kind chooses the vocabulary: str, list, tuple, dict and set
// methods are answered here; re.Pattern, re.Match, symbolic expressions and Poly
// go to py_call_special_method; every other kind has no methods. A name the
// receiver does not answer fails Unsupported with a message naming it.
//
// Receiver and arguments are borrowed. A method that changes a list, dict or set
// changes its shared block (every clone sees it), reads and converts all of its
// arguments first and changes the receiver only after the last check, so a
// failure leaves the receiver as it was and a receiver passed as its own
// argument is read before it changes. Text positions and lengths are counted in
// characters (Unicode scalar values), never bytes. Items and keys are compared
// with py_eq, by linear scans from the front; no method takes a work step.
//
// Text that a method would make out of repetition is bounded before anything
// is allocated, with Unsupported "a repetition too large for memory": a
// zfill/ljust/rjust/center result of more than 2^28 bytes, join separators
// adding up to more than 2^28 bytes, a replace growing its receiver by more
// than 2^28 bytes, and (never in practice) a case mapping that ICU cannot hold.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

// Calls the method `name` (matched byte for byte: exact length and case) of
// `receiver` with positional arguments. Arguments a method does not read are
// ignored.
PyResult py_call_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args);


// ---- helpers shared with the other method families and the figure code ----

// The full Unicode lower case of a text, as str.lower gives it.
PyResultOf<std::string> text_lower(std::string_view text);

// The text without its trailing White_Space characters (what rstrip() gives).
std::string text_trim_end(std::string_view text);

// Characters (Unicode scalar values) as UTF-8 text.
std::string string_from_chars(std::span<const char32_t> chars);

// The number of characters of UTF-8 text: the bytes that are not continuation
// bytes (10xxxxxx).
std::size_t char_count(std::string_view utf8);

// A clone of argument i, or Type "{name}() missing an argument".
PyResult method_arg(std::span<const PyValue> args, std::size_t i, std::string_view method);

// An owned copy of the text of argument i: Type "missing argument" when there
// is no argument i, Type "a str is required" when it is not a str.
PyResultOf<std::string> method_text_arg(std::span<const PyValue> args, std::size_t i);

}  // namespace merido
