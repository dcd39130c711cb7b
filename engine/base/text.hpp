// Small text helpers shared by the engine core: message formats, joining and
// replacing.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace merido {

// `format` with each "{}" replaced by the next argument, in order; a "{}" left
// without an argument stays as it is.
std::string fill_format(std::string_view format, std::initializer_list<std::string_view> args);

// The texts with `separator` between them; an empty list gives "".
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

// `text` with every occurrence of `from` (not empty) replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// `text` without any of the bytes in `chars`.
std::string remove_chars(std::string_view text, std::string_view chars);

// Quoted user text in a message is cut to this many characters, so that a
// name or formula of any length gives a message of a readable size.
inline constexpr std::size_t kMessageTextChars = 100;

// `text` when it has at most `max_chars` characters, else its first
// `max_chars` characters (cut between two UTF-8 characters, never inside one)
// followed by "...".
std::string cut_for_message(std::string_view text, std::size_t max_chars = kMessageTextChars);

// `text` with the ASCII capitals A to Z as small letters; every other byte
// unchanged.
std::string ascii_lower(std::string_view text);

// Whether `text` with its ASCII capitals as small letters is `lower`, without
// building the lowered text: "NaN" and "nan", "True" and "true".
bool ascii_lower_equals(std::string_view text, std::string_view lower);

// Hashing for texts that finds by std::string_view without a copy, for maps
// and sets keyed by std::string (with std::equal_to<>).
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A quantity kind's name as messages write it: "plane_angle" as "plane angle".
inline std::string kind_words(std::string_view kind) { return replace_all(kind, "_", " "); }

}  // namespace merido
