// The runtime's regular expressions: re.Pattern and re.Match values.
//
// A pattern text in Python's syntax is rewritten into the engine's syntax
// (translate_pattern), compiled into four forms (search, match, full match,
// full match from a position) and kept in a per-thread cache keyed by the text.
// The engine is PCRE2 in UTF mode with Unicode properties for \d, \w, \s and
// \b; matching runs under a limit of 1,000,000 backtracking steps and a heap
// limit, and every engine failure is an Other "re.error: ..." value.
//
// The engine works on UTF-8 and reports byte offsets; every position a user
// gives or sees is a character offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"

struct pcre2_real_code_8;  // the engine's compiled regex

namespace merido {

struct GroupName {
  std::string name;
  std::size_t index;
};

struct CompiledRegexFree {
  void operator()(pcre2_real_code_8* code) const;
};
using CompiledRegex = std::unique_ptr<pcre2_real_code_8, CompiledRegexFree>;

// A compiled pattern; shared between the per-thread pattern cache and every
// re.Pattern value made from it. Immutable once built.
struct PyPattern final : RefCounted {
  std::string text;  // the pattern text as given
  CompiledRegex search_re;          // T, the translated text
  CompiledRegex match_re;           // \A(?:T)
  CompiledRegex fullmatch_re;       // \A(?:T)\z
  CompiledRegex fullmatch_from_re;  // (?:T)\z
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
  static constexpr PyKind kKind = PyKind::Pattern;
  explicit PatternObject(Ref<PyPattern> p) : pattern(std::move(p)) {}
  const Ref<PyPattern> pattern;
};

struct MatchObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Match;
  explicit MatchObject(PyMatch m) : match(std::move(m)) {}
  const PyMatch match;
};

inline const PyPattern& py_pattern_of(const PyValue& v) {
  return *static_cast<const PatternObject*>(v.object())->pattern;
}
inline const PyMatch& py_match_of(const PyValue& v) { return static_cast<const MatchObject*>(v.object())->match; }

PyValue py_pattern_new(Ref<PyPattern> pattern);
PyValue py_match_new(PyMatch match);

// ---- translation and compilation ----

// Rewrites Python pattern syntax into the engine's: '$' outside a class becomes
// end of text or before a final newline, '\Z' becomes '\z', '[' inside a class
// and a leading ']' of a class are escaped, '{,n}' becomes '{0,n}', and a '{' or
// '}' that is not part of a counted quantifier is escaped. A pattern that ends
// in a lone backslash fails with Other "re.error: bad escape (end of pattern)".
PyResultOf<std::string> translate_pattern(std::string_view pattern);

// The text each compiled form is built from, for a translated text T.
enum class ReForm : std::uint8_t { Search, Match, FullMatch, FullMatchFrom };
std::string re_form_text(std::string_view translated, ReForm form);

// re.compile: the cached pattern of this thread for the text, or a new one
// compiled and cached. A failure (Other "re.error: ...") leaves nothing cached.
PyResultOf<Ref<PyPattern>> re_compile(std::string_view text);

// The number of patterns in this thread's cache, and the number of engine
// compilations this thread has run (four for each new pattern; a cache hit
// runs none).
std::size_t pattern_cache_size();
std::uint64_t re_engine_compile_count();

// ---- matching ----

// The byte offset of character min(pos, length) of the text; 0 for a negative pos.
std::size_t char_range_to_bytes(std::string_view text, std::int64_t pos);

// Search, match or full match ("search", "match", "fullmatch") of a str from a
// character position: a re.Match value, None, or an error. The engine sees the
// whole text, so '^', '\A', '\b' and look-behind see what stands before pos.
PyResult py_re_search(const PyPattern& pattern, std::string_view mode, const PyValue& text, std::int64_t pos);

// A new re.Match value from the spans of groups 0 .. group_count.
PyValue make_match(const PyPattern& pattern, std::span<const GroupSpan> spans, const PyValue& text);

// Every match of a pattern over a text, flat: match i has the spans
// spans[i * stride .. i * stride + stride), stride being group_count + 1.
struct ReCaptures {
  std::size_t stride = 1;
  std::vector<GroupSpan> spans;

  std::size_t size() const { return spans.size() / stride; }
  std::span<const GroupSpan> operator[](std::size_t i) const {
    return std::span<const GroupSpan>(spans).subspan(i * stride, stride);
  }
};

// The successive non-overlapping matches of search_re over the whole text: after
// a match that is not empty the next search begins at its end, after an empty
// match one character later, and an empty match that ends where the previous
// reported match ended is skipped. The first engine error fails the whole call.
PyResultOf<ReCaptures> re_all_captures(const PyPattern& pattern, std::string_view text);

// re.findall from a character position: a list of str (no groups or one group)
// or of tuples of str (two or more groups); a group that did not take part
// gives the empty str.
PyResult re_findall(const PyPattern& pattern, const PyValue& text, std::int64_t pos);

// re.split: the pieces between matches with each match's groups (None for a
// group that did not take part) between them; maxsplit 0 or negative means no
// limit.
PyResult re_split(const PyPattern& pattern, const PyValue& text, std::int64_t maxsplit);

// re.sub: every match replaced by the expanded template (repl a str) or by the
// str of the function's result for the match (repl a function). Any other repl
// fails Type "repl must be a str or a function" at the first match.
PyResult re_sub(const PyPattern& pattern, const PyValue& repl, const PyValue& text);

// A substitution template expanded for one match: '\1', '\12', '\0' (the whole
// match), '\g<name>', '\g<3>', '\\' and the control escapes.
PyResultOf<std::string> expand_template(std::string_view tmpl, const PyMatch& match);

// ---- match objects ----

// The text of one group of a match: the key is an int (0 .. group_count) or a
// group name; a group that did not take part gives None; any other key fails
// Index.
PyResult re_group_value(const PyMatch& match, const PyValue& key);

// match.group(*keys): group 0 for no key, the group for one, a tuple for more.
PyResult re_match_group(const PyMatch& match, std::span<const PyValue> keys);
// match.groups(default): groups 1 .. group_count, default for one that did not
// take part.
PyResult re_match_groups(const PyMatch& match, const PyValue& default_value = PyValue());
// match.start(key), .end(key), .span(key): character offsets, -1 for a group
// that did not take part; key is group 0 when absent (nullptr).
PyResult re_match_start(const PyMatch& match, const PyValue* key = nullptr);
PyResult re_match_end(const PyMatch& match, const PyValue* key = nullptr);
PyResult re_match_span(const PyMatch& match, const PyValue* key = nullptr);

// The attributes of a re.Match by name: "group", "groups", "start", "end" and
// "span"; any other name fails Unsupported "Match.{name}".
PyResult py_match_method(const PyMatch& match, std::string_view name, std::span<const PyValue> args);

}  // namespace merido
