/*
 * Runs Python-style regular expressions on the PCRE2 engine. re_compile translates Python pattern
 * syntax into PCRE2 syntax, compiles four anchored variants of it and caches the resulting pattern
 * per thread, keyed by the untranslated text. Each operation builds one MatchScratch over its
 * subject and runs the compiled code through it; re_all_captures gathers the group spans of
 * successive matches, which findall, split and sub then turn into strings, lists and replacement
 * text. Spans are byte offsets, which match objects convert to character counts only when start,
 * end or span is asked for. The thread's contexts, limits and cache live in one lazily created
 * thread_local ReThreadState.
 */
#include "engine/runtime/pyre.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/base/ascii.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

// Deleter that hands one compiled pattern back to the engine, which lets CompiledRegex own the
// code that pcre2_compile returns.
void CompiledRegexFree::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

// Wraps a shared compiled pattern in a heap object that script values can hold.
PyValue py_pattern_new(Ref<PyPattern> pattern) {
  return make_object<PatternObject>(std::move(pattern));
}

// Wraps a finished match (spans, group names, subject) in a Match object value.
PyValue py_match_new(PyMatch match) {
  return make_object<MatchObject>(std::move(match));
}

namespace {

// Python's str patterns: Unicode \d, \w, \s and \b; '^' under (?m) also
// matches after a final newline; \C (one byte of a character) is refused, so
// every offset the engine reports lies on a character boundary.
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C;

// Backtracking steps of one engine run, and the memory its backtracking may
// take (in KiB): past either the run fails with the engine's message.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;
// 256 x 1024 KiB, i.e. 256 MiB of backtracking memory per run.
constexpr PCRE2_SIZE kHeapLimitKiB = 256 * 1024;

// The spans that one operation may collect at once (every match of a text
// times the groups of each).
constexpr std::size_t kMaxCaptureSpans = kMaxRepeatItems;

// Message of the Unsupported error raised when collected spans or built text pass their caps.
constexpr std::string_view kTooLarge = "a repetition too large for memory";

// Transparent hash; together with std::equal_to<> it lets cache.find take a string_view without
// building a std::string key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// This thread's engine contexts and its pattern cache.
struct ReThreadState {
  // Null when creation failed; compile_form then reports the engine's no-memory message instead of
  // compiling.
  pcre2_compile_context* compile_context = nullptr;
  pcre2_match_context* match_context = nullptr;
  // Counts every compile attempt, failed ones included; cache hits never reach compile_form and
  // are not counted.
  std::uint64_t compiles = 0;
  // Keyed by the untranslated Python pattern text; only fully compiled patterns are ever inserted.
  std::unordered_map<std::string, Ref<PyPattern>, TextHash, std::equal_to<>> cache;

  // Newlines are LF only, so '.', '\n'-sensitive anchors and (?m) treat '\n' alone as a line end;
  // the three limits set here apply to every run made with this match context.
  ReThreadState() {
    compile_context = pcre2_compile_context_create(nullptr);
    if (compile_context) pcre2_set_newline(compile_context, PCRE2_NEWLINE_LF);
    match_context = pcre2_match_context_create(nullptr);
    if (match_context) {
      pcre2_set_match_limit(match_context, kMatchLimit);
      pcre2_set_depth_limit(match_context, kDepthLimit);
      pcre2_set_heap_limit(match_context, kHeapLimitKiB);
    }
  }
  // Drops this thread's references to cached patterns before the two contexts are freed.
  ~ReThreadState() {
    cache.clear();
    pcre2_match_context_free(match_context);
    pcre2_compile_context_free(compile_context);
  }
  ReThreadState(const ReThreadState&) = delete;
  ReThreadState& operator=(const ReThreadState&) = delete;
};

// thread_local gives each thread its own contexts and cache, created on the first call and
// destroyed at thread exit; patterns are therefore never shared between threads through the cache.
ReThreadState& re_state() {
  thread_local ReThreadState state;
  return state;
}

// Every engine or template failure is reported as a generic error whose text starts with
// "re.error: ".
PyError re_error(std::string_view message) { return PyError::other("re.error: " + std::string(message)); }

// Turns an engine error code into its text; the 256-unit buffer holds the message, and a negative
// return (unknown code or a message too long) falls back to "engine error <code>".
std::string engine_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "engine error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

PyError too_large() { return PyError::unsupported(std::string(kTooLarge)); }

// The engine's match data for the runs of one operation over one subject. It
// lives only as long as the operation, so the backtracking memory that a run
// took is given back at its end. The first run checks that the subject is
// valid UTF-8; the later runs over the same subject skip the check.
class MatchScratch {
 public:
  // pairs_ is the group count including group 0, and the match data is sized to exactly that many
  // offset pairs; a failed allocation leaves data_ null, which run reports as no memory.
  MatchScratch(std::string_view subject, std::size_t groups)
      : subject_(subject), pairs_(static_cast<std::uint32_t>(groups)),
        data_(pcre2_match_data_create(pairs_, nullptr)) {}
  ~MatchScratch() { pcre2_match_data_free(data_); }
  MatchScratch(const MatchScratch&) = delete;
  MatchScratch& operator=(const MatchScratch&) = delete;

  // One run of `code` over the whole subject from byte `start`: true with the
  // span of every group in `out` (one entry per group), false for no match.
  PyResultOf<bool> run(const pcre2_code* code, std::size_t start, std::span<GroupSpan> out) {
    // The per-thread match context carries the step, depth and heap limits.
    pcre2_match_context* context = re_state().match_context;
    if (!code) return re_error("pattern not compiled");
    // out must have one slot per offset pair, otherwise groups would be dropped or read past the
    // ovector.
    if (!data_ || !context || out.size() != pairs_) return re_error(engine_message(PCRE2_ERROR_NOMEMORY));
    // An empty view may have a null data pointer; "" gives the engine a valid address for the
    // zero-length subject.
    const char* bytes = subject_.data() ? subject_.data() : "";
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(bytes), subject_.size(), start, options_, data_,
                               context);
    // Switched after the first call whatever its outcome, so only that first run pays for
    // validating the subject.
    options_ = PCRE2_NO_UTF_CHECK;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) return re_error(engine_message(rc));
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
    // rc is one more than the highest group that was set (0 only when the
    // ovector is too small, which its size rules out).
    const std::size_t set = rc == 0 ? pairs_ : static_cast<std::size_t>(rc);
    for (std::size_t g = 0; g < out.size(); ++g) {
      // Groups above the highest set one, or left unset inside a match, become an unmatched
      // GroupSpan.
      if (g < set && ov[2 * g] != PCRE2_UNSET) {
        // std::max keeps end at or after start, so every reported span has a non-negative length.
        out[g] = GroupSpan{true, ov[2 * g], std::max(ov[2 * g], ov[2 * g + 1])};
      } else {
        out[g] = GroupSpan{};
      }
    }
    return true;
  }

 private:
  // A view only: the caller's string must outlive the scratch.
  std::string_view subject_;
  std::uint32_t pairs_;
  pcre2_match_data* data_;
  // Starts at 0 so the first run validates the UTF-8 of the subject.
  std::uint32_t options_ = 0;
};

// Compiles one form text with this thread's compile context; a compile error becomes re.error with
// the engine's text, and the error offset is not used.
PyResultOf<CompiledRegex> compile_form(std::string_view text) {
  ReThreadState& state = re_state();
  if (!state.compile_context) return re_error(engine_message(PCRE2_ERROR_NOMEMORY));
  ++state.compiles;
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Same null-pointer guard as in run, for an empty pattern view.
  const char* data = text.data() ? text.data() : "";
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(data), text.size(), kCompileOptions, &error,
                                   &offset, state.compile_context);
  if (!code) return re_error(engine_message(error));
  return CompiledRegex(code);
}

// The length of the counted quantifier body that starts at `from` (just after
// a '{') and is closed by a '}', or 0 when the '{' starts no quantifier. The
// body is one of: digits; digits and a comma; digits, a comma and digits; a
// comma and digits. Only digits and one comma can belong to a body, so the
// scan stops at the first other character.
std::size_t quantifier_body(std::string_view p, std::size_t from) {
  // Example: for "a{2,5}" and from = 2, digits stop at 3, the comma moves j to 4, "5" stops at 5,
  // p[5] is '}', so the body length is 3 ("2,5").
  std::size_t j = from;
  while (j < p.size() && is_ascii_digit(p[j])) ++j;
  const bool first = j > from;
  bool second = false;
  if (j < p.size() && p[j] == ',') {
    const std::size_t k = ++j;
    while (j < p.size() && is_ascii_digit(p[j])) ++j;
    second = j > k;
  }
  // "{,}" has neither number and "{x}" stops on 'x', so both give 0 and their '{' is taken
  // literally.
  if (j >= p.size() || p[j] != '}' || (!first && !second)) return 0;
  return j - from;
}

// Clamps the start to the text and yields an empty view when end is not past start, so a stale or
// out-of-range span never slices past the text.
std::string_view sub_text(std::string_view text, const GroupSpan& span) {
  const std::size_t start = std::min(span.start, text.size());
  return text.substr(start, span.end > start ? span.end - start : 0);
}

// `absent` is what an unmatched group yields: None for group() and split, "" for findall, the
// caller's default for groups().
PyValue group_text_or(std::string_view text, const GroupSpan& span, const PyValue& absent) {
  return span.matched ? py_str_new(sub_text(text, span)) : absent;
}

// The group of a key: an int 0 .. group_count or the name of a group.
PyResultOf<std::size_t> group_index(const PyMatch& match, const PyValue& key) {
  if (key.is_int()) {
    // Negative ints and ints at or past the span count both raise IndexError.
    if (key.as_int() < 0 || static_cast<std::uint64_t>(key.as_int()) >= match.spans.size()) return PyError::index();
    return static_cast<std::size_t>(key.as_int());
  }
  if (key.is_str()) {
    // Linear scan of the pattern's names; a name not in the table, or whose group has no span,
    // raises IndexError.
    auto it = std::find_if(match.group_names.begin(), match.group_names.end(),
                           [&](const GroupName& g) { return g.name == key.as_str(); });
    if (it == match.group_names.end() || it->index >= match.spans.size()) return PyError::index();
    return it->index;
  }
  return PyError::index();
}

// What a template expansion reads from one match.
struct MatchView {
  std::string_view text;
  std::span<const GroupSpan> spans;  // groups 0 .. group_count
  // Held by reference, so a MatchView must not outlive the vector it was built from.
  const std::vector<GroupName>& names;
};

PyStatus append_limited(std::string& out, std::string_view piece, std::size_t limit) {
  // Checking piece against limit first keeps limit - piece.size() from wrapping; with limit 10,
  // out 7 bytes and a 4-byte piece, 7 > 6 refuses it.
  if (piece.size() > limit || out.size() > limit - piece.size()) return too_large();
  out.append(piece);
  return {};
}

PyStatus append_group(std::string& out, const MatchView& m, std::uint64_t index, std::size_t limit) {
  // A reference past the last group is a template error; an unmatched group in range appends
  // nothing.
  if (index >= m.spans.size()) return re_error("invalid group reference " + std::to_string(index));
  const GroupSpan& span = m.spans[static_cast<std::size_t>(index)];
  if (span.matched) TRY(append_limited(out, sub_text(m.text, span), limit));
  return {};
}

// An unsigned decimal group number: at most one leading '+', then ASCII digits,
// a value that fits in 64 bits.
bool read_group_number(std::string_view name, std::uint64_t& value) {
  // "+12" reads as 12; "" and a lone "+" are not numbers and fall through to the name lookup.
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return false;
  value = 0;
  for (char c : name) {
    if (!is_ascii_digit(c)) return false;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // value may be multiplied by 10 and given d only while value <= (UINT64_MAX - d) / 10, which
    // keeps the result within 64 bits.
    if (value > (UINT64_MAX - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

// Appends the expansion of a template for one match; the result may not pass
// `limit` bytes.
PyStatus expand_into(std::string& out, std::string_view t, const MatchView& m, std::size_t limit) {
  std::size_t i = 0;
  while (i < t.size()) {
    // Ordinary text is copied one whole UTF-8 character at a time, so a limit refusal never splits
    // a character.
    if (t[i] != '\\') {
      const std::size_t len = utf8_char_len(t, i);
      TRY(append_limited(out, t.substr(i, len), limit));
      i += len;
      continue;
    }
    // A backslash that ends the template is kept as a literal backslash.
    if (i + 1 == t.size()) {
      TRY(append_limited(out, "\\", limit));
      break;
    }
    const char c = t[i + 1];
    // At most two digits are read: "\12x" refers to group 12 followed by "x", and "\123" to group
    // 12 followed by "3".
    if (is_ascii_digit(c)) {
      std::uint64_t index = static_cast<std::uint64_t>(c - '0');
      std::size_t j = i + 2;
      if (j < t.size() && is_ascii_digit(t[j])) index = index * 10 + static_cast<std::uint64_t>(t[j++] - '0');
      TRY(append_group(out, m, index, limit));
      i = j;
      continue;
    }
    // Escapes that stand for one control character are written as that character rather than
    // copied.
    const char* control = nullptr;
    switch (c) {
      case '\\': control = "\\"; break;
      case 'a': control = "\a"; break;
      case 'f': control = "\f"; break;
      case 'n': control = "\n"; break;
      case 'r': control = "\r"; break;
      case 't': control = "\t"; break;
      case 'v': control = "\v"; break;
      default: break;
    }
    if (control) {
      TRY(append_limited(out, control, limit));
      i += 2;
      continue;
    }
    if (c == 'g') {
      // '\g<name>': the character after the g is skipped unseen; the name runs
      // to the first '>' after the backslash.
      const std::size_t close = t.find('>', i + 1);
      if (close == std::string_view::npos) return re_error("missing >");
      const std::size_t name_start = i + 2 + utf8_char_len(t, i + 2);  // i + 2 < size: a '>' follows the g
      if (close < name_start) return re_error("missing >");  // '\g>': no room for a name
      const std::string_view name = t.substr(name_start, close - name_start);
      std::uint64_t index = 0;
      // A numeric name such as "2" or "+2" selects the group by number; anything else must be one
      // of the pattern's group names.
      if (read_group_number(name, index)) {
        TRY(append_group(out, m, index, limit));
      } else {
        auto it = std::find_if(m.names.begin(), m.names.end(), [&](const GroupName& g) { return g.name == name; });
        if (it == m.names.end()) return re_error("unknown group name '" + std::string(name) + "'");
        TRY(append_group(out, m, it->index, limit));
      }
      i = close + 1;
      continue;
    }
    // An unknown ASCII-letter escape is an error; any other escaped character, such as "\.", is
    // copied with its backslash.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return re_error(std::string("bad escape \\") + c);
    // The length covers the backslash and the whole UTF-8 character after it.
    const std::size_t len = 1 + utf8_char_len(t, i + 1);
    TRY(append_limited(out, t.substr(i, len), limit));
    i += len;
  }
  return {};
}

// Turns a byte offset into a character count by counting UTF-8 characters in the prefix; in "éa"
// byte 2 is character 1. Offsets past the text are clamped to its end.
std::size_t chars_before(std::string_view text, std::size_t byte) {
  return utf8_length(text.substr(0, std::min(byte, text.size())));
}

// A null key means group 0, the whole match.
PyResultOf<const GroupSpan*> span_of(const PyMatch& match, const PyValue* key) {
  const std::size_t g = key ? TRY(group_index(match, *key)) : 0;
  if (g >= match.spans.size()) return PyError::index();
  return &match.spans[g];
}

}  // namespace

// ---- translation and compilation ----

PyResultOf<std::string> translate_pattern(std::string_view p) {
  // Rewrites Python syntax into PCRE2 syntax in one pass, tracking whether the scan is inside a
  // character class, where different rules apply.
  std::string out;
  out.reserve(p.size() + 16);
  bool in_class = false;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\') {
      // A pattern that ends in a lone backslash is refused before compiling.
      if (i + 1 == p.size()) return re_error("bad escape (end of pattern)");
      // Outside a class Python's \Z means end of text only, which in PCRE2 is \z; PCRE2's own \Z
      // would also match before a final newline.
      if (!in_class && p[i + 1] == 'Z') {
        out += "\\z";
        i += 2;
      } else {
        // Every other escape is copied intact with the whole character after the backslash, so the
        // main loop never sees an escaped '[', ']', '{' or '$'.
        const std::size_t len = 1 + utf8_char_len(p, i + 1);
        out.append(p.substr(i, len));
        i += len;
      }
      continue;
    }
    if (in_class) {
      // A '[' inside a class is escaped so PCRE2 never reads it as the start of a POSIX class such
      // as [:alpha:].
      if (c == '[') {
        out += "\\[";
        ++i;
        continue;
      }
      // The ']' that closes the class is copied and normal translation resumes after it.
      if (c == ']') in_class = false;
      const std::size_t len = utf8_char_len(p, i);
      out.append(p.substr(i, len));
      i += len;
      continue;
    }
    switch (c) {
      case '$':
        // '$' becomes end of text, or just before a newline that ends it: in "ab\n" it can match
        // at byte 2 or byte 3.
        out += "(?:\\z|(?=\\n\\z))";
        ++i;
        break;
      case '[':
        out += '[';
        in_class = true;
        ++i;
        if (i < p.size() && p[i] == '^') {
          out += '^';
          ++i;
        }
        // A ']' directly after '[' or "[^" is a literal member; escaping it keeps the class open
        // until the next ']'.
        if (i < p.size() && p[i] == ']') {
          out += "\\]";
          ++i;
        }
        break;
      case '{': {
        // Example: "a{,3}" gives body ",3" of length 2, is written as "{0,3}", and i moves 4 bytes
        // past the '}'.
        const std::size_t body = quantifier_body(p, i + 1);
        if (body == 0) {
          // A '{' that starts no quantifier is a literal, as in "{x}", which becomes "\{x\}".
          out += "\\{";
          ++i;
          break;
        }
        out += '{';
        if (p[i + 1] == ',') out += '0';
        out.append(p.substr(i + 1, body));
        out += '}';
        i += body + 2;
        break;
      }
      case '}':
        // A stray '}' is escaped so it is always a literal.
        out += "\\}";
        ++i;
        break;
      default: {
        // Everything else is copied one whole UTF-8 character at a time.
        const std::size_t len = utf8_char_len(p, i);
        out.append(p.substr(i, len));
        i += len;
        break;
      }
    }
  }
  return out;
}

std::string re_form_text(std::string_view t, ReForm form) {
  // The groups are non-capturing, so anchors wrap alternations whole ("a|b" becomes "\A(?:a|b)")
  // and group numbers stay those of the pattern itself.
  switch (form) {
    case ReForm::Search: return std::string(t);
    case ReForm::Match: return "\\A(?:" + std::string(t) + ")";
    case ReForm::FullMatch: return "\\A(?:" + std::string(t) + ")\\z";
    // Anchored only at the end: used for fullmatch from a later position, where the start is
    // checked after the run.
    case ReForm::FullMatchFrom: return "(?:" + std::string(t) + ")\\z";
  }
  // Reached only for a value outside the four listed forms.
  return std::string(t);
}

PyResultOf<Ref<PyPattern>> re_compile(std::string_view text) {
  ReThreadState& state = re_state();
  // A hit returns the same shared pattern without translating or compiling again.
  if (auto it = state.cache.find(text); it != state.cache.end()) return it->second;

  const std::string t = TRY(translate_pattern(text));
  auto pattern = make_ref<PyPattern>();
  // Any failing form returns its error at once, and nothing is added to the cache.
  pattern->search_re = TRY(compile_form(re_form_text(t, ReForm::Search)));
  pattern->match_re = TRY(compile_form(re_form_text(t, ReForm::Match)));
  pattern->fullmatch_re = TRY(compile_form(re_form_text(t, ReForm::FullMatch)));
  pattern->fullmatch_from_re = TRY(compile_form(re_form_text(t, ReForm::FullMatchFrom)));

  // The counts are read from the search form; the other forms only add non-capturing wrappers, so
  // their groups match.
  const pcre2_code* code = pattern->search_re.get();
  std::uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);  // groups after group 0
  pattern->group_count = captures;
  std::uint32_t name_count = 0;
  std::uint32_t entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &name_count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  // Each entry: the group number in two bytes, most significant first, then
  // the name ending in a NUL; the table is sorted by name.
  for (std::uint32_t k = 0; k < name_count && table; ++k) {
    const PCRE2_SPTR entry = table + static_cast<std::size_t>(k) * entry_size;
    const std::size_t index = (static_cast<std::size_t>(entry[0]) << 8) | entry[1];
    pattern->group_names.push_back(GroupName{std::string(reinterpret_cast<const char*>(entry + 2)), index});
  }
  // Stable sort by group number, so names are listed in group order rather than the engine's name
  // order.
  std::stable_sort(pattern->group_names.begin(), pattern->group_names.end(),
                   [](const GroupName& a, const GroupName& b) { return a.index < b.index; });

  // The original text is both kept on the pattern and used as its cache key.
  pattern->text = std::string(text);
  state.cache.emplace(pattern->text, pattern);
  return pattern;
}

// Both counters are for the calling thread only.
std::size_t pattern_cache_size() { return re_state().cache.size(); }
std::uint64_t re_engine_compile_count() { return re_state().compiles; }

// ---- matching ----

std::size_t char_range_to_bytes(std::string_view text, std::int64_t pos) {
  // Steps whole UTF-8 characters; a negative pos gives byte 0 and a pos past the end gives the
  // text size. In "éa", pos 1 gives byte 2.
  std::size_t byte = 0;
  for (std::int64_t k = 0; k < pos && byte < text.size(); ++k) byte += utf8_char_len(text, byte);
  return byte;
}

// Copies the spans and group names into the match and keeps the subject value, so later group
// calls slice that value.
PyValue make_match(const PyPattern& pattern, std::span<const GroupSpan> spans, const PyValue& text) {
  return py_match_new(PyMatch{std::vector<GroupSpan>(spans.begin(), spans.end()), pattern.group_names, text});
}

PyResult py_re_search(const PyPattern& pattern, std::string_view mode, const PyValue& text, std::int64_t pos) {
  if (!text.is_str()) return PyError::type("a str is required");
  const bool search = mode == "search";
  const bool full = mode == "fullmatch";
  // Only "search", "match" and "fullmatch" are accepted; any other mode is Unsupported.
  if (!search && !full && mode != "match") return PyError::unsupported("re." + std::string(mode));
  const std::string& s = text.as_str();
  const std::size_t start = char_range_to_bytes(s, pos);
  // One span per group plus group 0.
  std::vector<GroupSpan> spans(pattern.group_count + 1);
  MatchScratch scratch(s, spans.size());
  bool found;
  // From position 0 the prebuilt anchored forms do all the anchoring.
  if (start == 0) {
    const pcre2_code* code = search ? pattern.search_re.get()
                             : full ? pattern.fullmatch_re.get()
                                    : pattern.match_re.get();
    found = TRY(scratch.run(code, 0, spans));
  } else {
    // The unanchored forms run from start and see the text before it; match
    // and fullmatch then keep only a match that begins at start.
    const pcre2_code* code = full ? pattern.fullmatch_from_re.get() : pattern.search_re.get();
    found = TRY(scratch.run(code, start, spans));
    // Example: with pos 2 in "xxab", pattern "ab" is found at byte 2 and kept, while pattern "b"
    // is found at byte 3 and rejected for match.
    if (found && !search && spans[0].start != start) found = false;
  }
  if (!found) return PyValue();
  return make_match(pattern, spans, text);
}

PyResultOf<ReCaptures> re_all_captures(const PyPattern& pattern, std::string_view text) {
  ReCaptures out;
  out.stride = pattern.group_count + 1;
  std::vector<GroupSpan> current(out.stride);
  MatchScratch scratch(text, out.stride);
  std::size_t p = 0;
  // reported and last_end let the loop drop an empty match that sits exactly where the previous
  // reported match ended.
  bool reported = false;
  std::size_t last_end = 0;
  while (p <= text.size()) {
    const bool found = TRY(scratch.run(pattern.search_re.get(), p, current));
    if (!found) break;
    const GroupSpan whole = current[0];
    std::size_t next = whole.end;
    if (whole.start == whole.end) {
      // An empty match moves on by one whole character; at the end of the text the position goes
      // past it, which ends the loop.
      next = whole.end < text.size() ? whole.end + utf8_char_len(text, whole.end) : text.size() + 1;
      // Trace for "a*" on "baa": the empty match at 0 is kept, "aa" at 1..3 is kept, and the empty
      // match at 3 equals last_end and is dropped.
      if (reported && whole.end == last_end) {
        p = next;
        continue;
      }
    }
    // Checked before inserting and written without overflow: one more match must fit within
    // kMaxCaptureSpans.
    if (out.spans.size() > kMaxCaptureSpans - out.stride) return too_large();
    out.spans.insert(out.spans.end(), current.begin(), current.end());
    reported = true;
    last_end = whole.end;
    p = next;
  }
  return out;
}

// With no groups each item is the whole match text, with one group that group's text, otherwise a
// tuple of all groups; unmatched groups give "".
PyResult re_findall(const PyPattern& pattern, const PyValue& text, std::int64_t pos) {
  if (!text.is_str()) return PyError::type("a str is required");
  const std::string& s = text.as_str();
  const std::size_t start = char_range_to_bytes(s, pos);
  ReCaptures captures;
  if (start == 0) {
    captures = TRY(re_all_captures(pattern, s));
  } else {
    // From a later position every match is kept, also an empty one right
    // after the previous match.
    captures.stride = pattern.group_count + 1;
    std::vector<GroupSpan> current(captures.stride);
    MatchScratch scratch(s, captures.stride);
    std::size_t p = start;
    while (p <= s.size()) {
      const bool found = TRY(scratch.run(pattern.search_re.get(), p, current));
      if (!found) break;
      if (captures.spans.size() > kMaxCaptureSpans - captures.stride) return too_large();
      captures.spans.insert(captures.spans.end(), current.begin(), current.end());
      const GroupSpan whole = current[0];
      if (whole.start != whole.end) {
        p = whole.end;
      } else {
        // Same one-character step past an empty match as in re_all_captures.
        p = whole.end < s.size() ? whole.end + utf8_char_len(s, whole.end) : s.size() + 1;
      }
    }
  }
  const PyValue empty = py_str_new("");
  std::vector<PyValue> items;
  items.reserve(captures.size());
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const std::span<const GroupSpan> m = captures[k];
    if (m.size() == 1) {
      items.push_back(py_str_new(sub_text(s, m[0])));
    } else if (m.size() == 2) {
      items.push_back(group_text_or(s, m[1], empty));
    } else {
      std::vector<PyValue> groups;
      groups.reserve(m.size() - 1);
      for (std::size_t g = 1; g < m.size(); ++g) groups.push_back(group_text_or(s, m[g], empty));
      items.push_back(py_tuple_new(std::move(groups)));
    }
  }
  return py_list_new(std::move(items));
}

// Pieces between matches are emitted, each followed by the texts of the match's groups (None when
// unmatched); splitting "a,b" on "(,)" gives "a", ",", "b".
PyResult re_split(const PyPattern& pattern, const PyValue& text, std::int64_t maxsplit) {
  if (!text.is_str()) return PyError::type("a str is required");
  const std::string& s = text.as_str();
  const ReCaptures captures = TRY(re_all_captures(pattern, s));
  std::vector<PyValue> items;
  std::size_t prev = 0;
  for (std::size_t k = 0; k < captures.size(); ++k) {
    // maxsplit of 0 or less means no limit; maxsplit 1 uses only the first match.
    if (maxsplit > 0 && k >= static_cast<std::uint64_t>(maxsplit)) break;
    const std::span<const GroupSpan> m = captures[k];
    // std::max keeps each slice from starting before the end of the previous match.
    const std::size_t begin = std::max(prev, m[0].start);
    items.push_back(py_str_new(std::string_view(s).substr(prev, begin - prev)));
    for (std::size_t g = 1; g < m.size(); ++g) items.push_back(group_text_or(s, m[g], PyValue()));
    prev = std::max(prev, m[0].end);
  }
  items.push_back(py_str_new(std::string_view(s).substr(prev)));
  return py_list_new(std::move(items));
}

PyResult re_sub(const PyPattern& pattern, const PyValue& repl, const PyValue& text) {
  if (!text.is_str()) return PyError::type("a str is required");
  const std::string& s = text.as_str();
  const ReCaptures captures = TRY(re_all_captures(pattern, s));
  // With no match the original value is returned as is, before repl's type is even checked.
  if (captures.size() == 0) return text;
  if (!repl.is_str() && !repl.is_function()) return PyError::type("repl must be a str or a function");
  // The output may always reach at least the input's length, even when that passes
  // kMaxRepeatBytes.
  const std::size_t limit = std::max(kMaxRepeatBytes, s.size());
  std::string out;
  std::size_t prev = 0;
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const std::span<const GroupSpan> m = captures[k];
    const std::size_t begin = std::max(prev, m[0].start);
    TRY(append_limited(out, std::string_view(s).substr(prev, begin - prev), limit));
    if (repl.is_str()) {
      TRY(expand_into(out, repl.as_str(), MatchView{s, m, pattern.group_names}, limit));
    } else {
      const PyValue match = make_match(pattern, m, text);
      // A function repl is called once per match with a new Match object, and its result is turned
      // into text with py_to_str.
      const PyValue result = TRY(py_call(repl, std::span<const PyValue>(&match, 1)));
      TRY(append_limited(out, py_to_str(result), limit));
    }
    prev = std::max(prev, m[0].end);
  }
  TRY(append_limited(out, std::string_view(s).substr(prev), limit));
  return py_str_from_string(std::move(out));
}

PyResultOf<std::string> expand_template(std::string_view tmpl, const PyMatch& match) {
  if (!match.text.is_str()) return PyError::type("a str is required");
  std::string out;
  // A template expanded from a match object is capped at kMaxRepeatBytes.
  TRY(expand_into(out, tmpl, MatchView{match.text.as_str(), match.spans, match.group_names}, kMaxRepeatBytes));
  return out;
}

// ---- match objects ----

PyResult re_group_value(const PyMatch& match, const PyValue& key) {
  // group_index has already checked that g is within the spans.
  const std::size_t g = TRY(group_index(match, key));
  return group_text_or(match.text.as_str(), match.spans[g], PyValue());
}

PyResult re_match_group(const PyMatch& match, std::span<const PyValue> keys) {
  // No key means group 0, one key gives a single value, and several give a tuple in key order.
  if (keys.empty()) return re_group_value(match, PyValue::from_int(0));
  if (keys.size() == 1) return re_group_value(match, keys[0]);
  std::vector<PyValue> values;
  values.reserve(keys.size());
  for (const PyValue& key : keys) values.push_back(TRY(re_group_value(match, key)));
  return py_tuple_new(std::move(values));
}

PyResult re_match_groups(const PyMatch& match, const PyValue& default_value) {
  std::vector<PyValue> values;
  const std::string& text = match.text.as_str();
  // Groups start at 1; unmatched ones give default_value, None unless one is passed.
  for (std::size_t g = 1; g < match.spans.size(); ++g) values.push_back(group_text_or(text, match.spans[g], default_value));
  return py_tuple_new(std::move(values));
}

PyResult re_match_start(const PyMatch& match, const PyValue* key) {
  const GroupSpan* span = TRY(span_of(match, key));
  // An unmatched group reports -1.
  if (!span->matched) return PyValue::from_int(-1);
  return PyValue::from_int(static_cast<std::int64_t>(chars_before(match.text.as_str(), span->start)));
}

PyResult re_match_end(const PyMatch& match, const PyValue* key) {
  const GroupSpan* span = TRY(span_of(match, key));
  if (!span->matched) return PyValue::from_int(-1);
  return PyValue::from_int(static_cast<std::int64_t>(chars_before(match.text.as_str(), span->end)));
}

PyResult re_match_span(const PyMatch& match, const PyValue* key) {
  const GroupSpan* span = TRY(span_of(match, key));
  if (!span->matched) return py_tuple_new({PyValue::from_int(-1), PyValue::from_int(-1)});
  const std::string& text = match.text.as_str();
  const std::size_t start = chars_before(text, span->start);
  // The end is the start plus the character length of the span's text, so the prefix is counted
  // only once.
  const std::size_t end = start + utf8_length(sub_text(text, *span));
  return py_tuple_new({PyValue::from_int(static_cast<std::int64_t>(start)), PyValue::from_int(static_cast<std::int64_t>(end))});
}

PyResult py_match_method(const PyMatch& match, std::string_view name, std::span<const PyValue> args) {
  // Only the first argument is passed to groups, start, end and span; group receives all of them.
  const PyValue* first = args.empty() ? nullptr : &args[0];
  if (name == "group") return re_match_group(match, args);
  if (name == "groups") return re_match_groups(match, first ? *first : PyValue());
  if (name == "start") return re_match_start(match, first);
  if (name == "end") return re_match_end(match, first);
  if (name == "span") return re_match_span(match, first);
  return PyError::unsupported("Match." + std::string(name));
}

}  // namespace merido
