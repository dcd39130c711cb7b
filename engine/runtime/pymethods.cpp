#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/pyspecial.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/runtime/pysub.hpp"
#include "engine/sym/pysym.hpp"
#include "engine/base/text.hpp"
#include "engine/base/unicode.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

constexpr std::string_view kStrRequired = "a str is required";
constexpr std::string_view kMissingArgument = "missing argument";
constexpr std::string_view kSubstringNotFound = "substring not found";
constexpr std::string_view kTooLarge = "a repetition too large for memory";
constexpr std::string_view kNotInList = " is not in list";
constexpr std::string_view kRemoveMissing = "list.remove(x): x not in list";
constexpr std::string_view kDictUpdateNonDict = "dict.update with a non-dict";
constexpr std::string_view kPopEmptySet = "'pop from an empty set'";

PyError too_large() { return PyError::unsupported(std::string(kTooLarge)); }

PyError unknown_method(std::string_view prefix, std::string_view name, std::string_view suffix = {}) {
  // The name may be any text a caller passes: a message quotes its start.
  std::string message(prefix);
  message += cut_for_message(name);
  message += suffix;
  return PyError::unsupported(std::move(message));
}

PyValue int_value(std::size_t n) { return PyValue::from_int(static_cast<std::int64_t>(n)); }

// ---- character classes (the Unicode properties, ASCII answered inline) ----

bool is_space_char(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_ascii_text(std::string_view t) {
  for (char ch : t) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

// The byte position of character `chars` (at most the text's length).
std::size_t byte_offset(std::string_view t, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < chars && pos < t.size(); ++k) pos += utf8_char_len(t, pos);
  return pos;
}

// The start of the character that ends at byte `end`, not before `floor`
// (a character boundary below `end`).
std::size_t char_start_before(std::string_view t, std::size_t end, std::size_t floor) {
  std::size_t start = end - 1;
  const std::size_t limit = std::max(floor, end >= 4 ? end - 4 : std::size_t{0});
  while (start > limit && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
  if (start + utf8_char_len(t, start) == end) return start;
  return end - 1;  // a malformed tail counts one byte at a time, as the forward walk does
}

// ---- substring search ----

// The leftmost occurrence of a needle in UTF-8 bytes, in linear time: the
// Knuth-Morris-Pratt automaton, with memchr to skip to the needle's first byte
// whenever nothing of it is matched. A match of valid UTF-8 in valid UTF-8
// always starts and ends on character boundaries.
class Searcher {
 public:
  explicit Searcher(std::string_view needle) : needle_(needle) {
    const std::size_t m = needle.size();
    if (m < 2) return;
    border_.assign(m, 0);
    std::size_t k = 0;
    for (std::size_t q = 1; q < m; ++q) {
      while (k > 0 && needle[q] != needle[k]) k = border_[k - 1];
      if (needle[q] == needle[k]) ++k;
      border_[q] = k;
    }
  }

  // The byte position of the first occurrence at or after `from`, or npos.
  std::size_t find(std::string_view hay, std::size_t from) const {
    const std::size_t m = needle_.size();
    const std::size_t n = hay.size();
    if (from > n) return std::string_view::npos;
    if (m == 0) return from;
    if (n - from < m) return std::string_view::npos;
    if (m == 1) {
      const void* p = std::memchr(hay.data() + from, needle_[0], n - from);
      return p ? static_cast<std::size_t>(static_cast<const char*>(p) - hay.data()) : std::string_view::npos;
    }
    std::size_t i = from;
    std::size_t j = 0;
    // Enough bytes must remain for the unmatched rest of the needle.
    while (n - i >= m - j) {
      if (j == 0) {
        // Only positions where a whole match still fits can begin one.
        const void* p = std::memchr(hay.data() + i, needle_[0], n - m - i + 1);
        if (!p) return std::string_view::npos;
        i = static_cast<std::size_t>(static_cast<const char*>(p) - hay.data());
      }
      if (hay[i] == needle_[j]) {
        ++i;
        if (++j == m) return i - m;
      } else if (j > 0) {
        j = border_[j - 1];
      } else {
        ++i;
      }
    }
    return std::string_view::npos;
  }

 private:
  std::string_view needle_;
  std::vector<std::size_t> border_;  // border_[q]: the longest proper border of needle[0..q]
};

// ---- case mapping (ICU's full default mappings, root locale) ----

enum class Case { Upper, Lower };

// ICU is given at most this many bytes at once, so that every length it sees
// (UTF-16 units, up to three per unit after mapping, three bytes per unit back
// in UTF-8) stays far inside int32_t.
constexpr std::size_t kMaxCaseRun = std::size_t{1} << 26;
// Longer texts are cut into runs of about this size.
constexpr std::size_t kCaseRunTarget = std::size_t{1} << 20;

// Maps one run through ICU and appends it to `out`; false when ICU fails.
bool map_run(std::string_view run, Case which, std::string& out) {
  if (run.empty()) return true;
  if (run.size() > kMaxCaseRun) return false;
  UErrorCode err = U_ZERO_ERROR;
  // UTF-16 never needs more units than UTF-8 has bytes.
  std::u16string src(run.size(), u'\0');
  int32_t src_len = 0;
  u_strFromUTF8WithSub(src.data(), static_cast<int32_t>(src.size()), &src_len, run.data(),
                       static_cast<int32_t>(run.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return false;

  auto map = [&](std::u16string& dest) {
    err = U_ZERO_ERROR;
    // "" is the root locale: the default mappings, no language's special rules.
    return which == Case::Upper
               ? u_strToUpper(dest.data(), static_cast<int32_t>(dest.size()), src.data(), src_len, "", &err)
               : u_strToLower(dest.data(), static_cast<int32_t>(dest.size()), src.data(), src_len, "", &err);
  };
  std::u16string mapped(static_cast<std::size_t>(src_len) + 16, u'\0');
  int32_t mapped_len = map(mapped);
  if (err == U_BUFFER_OVERFLOW_ERROR && mapped_len > 0) {
    mapped.assign(static_cast<std::size_t>(mapped_len), u'\0');
    mapped_len = map(mapped);
  }
  if (U_FAILURE(err)) return false;

  const std::size_t at = out.size();
  const std::size_t room = 3 * static_cast<std::size_t>(mapped_len);  // at most 3 bytes per UTF-16 unit
  out.resize(at + room);
  int32_t out_len = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data() + at, static_cast<int32_t>(room), &out_len, mapped.data(), mapped_len, 0xFFFD,
                     nullptr, &err);
  if (U_FAILURE(err)) {
    out.resize(at);
    return false;
  }
  out.resize(at + static_cast<std::size_t>(out_len));
  return true;
}

// The full case mapping of a whole text, final-sigma rule included. A long text
// is handed to ICU in runs, each ending just before a character that is neither
// cased nor case-ignorable (a space, a digit, most punctuation): the final-sigma
// context looks only through case-ignorable characters and stops at such a
// character, so every run maps exactly as it does inside the whole text.
PyResultOf<std::string> case_map(std::string_view text, Case which) {
  if (is_ascii_text(text)) {
    std::string out(text);
    for (char& ch : out) {
      if (which == Case::Upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if (which == Case::Lower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
  }
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.size();
    if (text.size() - begin > kCaseRunTarget) {
      std::size_t pos = begin + kCaseRunTarget;
      while (pos > begin && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
      while (pos < text.size()) {
        const std::size_t at = pos;
        const auto c = static_cast<UChar32>(utf8_next(text, pos));
        if (at > begin && !u_hasBinaryProperty(c, UCHAR_CASED) && !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) {
          end = at;
          break;
        }
      }
    }
    if (!map_run(text.substr(begin, end - begin), which, out)) return too_large();
    begin = end;
  }
  return out;
}

// A piece of title(): the first character's full uppercase mapping, then the
// full lowercase mapping of the rest. The rest is lowered as part of the whole
// piece, so that a final sigma sees the first character before it; at the
// start of a text the lowercase mapping depends on nothing before it, so the
// piece's lowered text begins with the first character's own lowercase.
PyStatus title_piece(std::string_view piece, std::string& out) {
  const std::size_t first_len = utf8_char_len(piece, 0);
  const std::string_view first = piece.substr(0, first_len);
  out += TRY(case_map(first, Case::Upper));
  if (first_len == piece.size()) return {};
  const std::string lowered = TRY(case_map(piece, Case::Lower));
  const std::string first_lower = TRY(case_map(first, Case::Lower));
  if (lowered.compare(0, first_lower.size(), first_lower) == 0) {
    out.append(lowered, first_lower.size(), std::string::npos);
  } else {
    out += TRY(case_map(piece.substr(first_len), Case::Lower));
  }
  return {};
}

// ---- the str methods ----

struct StrCall {
  const PyValue& receiver;
  std::span<const PyValue> args;

  const std::string& text() const { return receiver.as_str(); }
  std::size_t length() const { return py_str_length(receiver); }
};

PyValue new_str(std::string&& text) { return py_str_from_string(std::move(text)); }

// The start of find, index and count: None is 0; a negative start counts from
// the end and stops at 0; a start past the end becomes n + 1, which finds
// nothing.
PyResultOf<std::size_t> search_start(const PyValue& v, std::size_t n) {
  if (v.is_none()) return std::size_t{0};
  const std::int64_t s = TRY(py_as_i64(v));
  if (s < 0) {
    const std::uint64_t back = 0 - static_cast<std::uint64_t>(s);
    return back >= n ? std::size_t{0} : n - static_cast<std::size_t>(back);
  }
  return static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(s), n + 1));
}

enum class SearchKind { Find, Index, Count };

PyResult str_search(const StrCall& call, SearchKind kind) {
  const std::string sub = TRY(method_text_arg(call.args, 0));
  const std::size_t n = call.length();
  std::size_t start = 0;
  // Only a start is read; there is no end position.
  if (call.args.size() >= 2) start = TRY(search_start(call.args[1], n));
  if (start > n) {
    switch (kind) {
      case SearchKind::Find: return PyValue::from_int(-1);
      case SearchKind::Count: return PyValue::from_int(0);
      case SearchKind::Index: return PyError::value(std::string(kSubstringNotFound));
    }
  }
  const std::string_view searched = std::string_view(call.text()).substr(byte_offset(call.text(), start));
  const Searcher searcher(sub);
  if (kind == SearchKind::Count) {
    if (sub.empty()) return int_value(n - start + 1);
    std::size_t count = 0;
    for (std::size_t at = searcher.find(searched, 0); at != std::string_view::npos;
         at = searcher.find(searched, at + sub.size())) {
      ++count;
    }
    return int_value(count);
  }
  const std::size_t at = searcher.find(searched, 0);
  if (at == std::string_view::npos) {
    if (kind == SearchKind::Index) return PyError::value(std::string(kSubstringNotFound));
    return PyValue::from_int(-1);
  }
  return int_value(start + char_count(searched.substr(0, at)));
}

PyResult str_join(const StrCall& call) {
  if (call.args.empty()) return type_error("join");
  const std::vector<PyValue> items = TRY(py_iter_collect(call.args[0]));
  std::size_t total = 0;
  for (const PyValue& item : items) {
    if (!item.is_str()) return type_error(kStrRequired);
    total += item.as_str().size();
  }
  const std::string& sep = call.text();
  // The separators are the only text that does not exist yet; refuse when they
  // alone would pass the repetition limit.
  if (!sep.empty() && items.size() > 1 && items.size() - 1 > kMaxRepeatBytes / sep.size()) return too_large();
  if (items.size() > 1) total += (items.size() - 1) * sep.size();
  std::string out;
  out.reserve(total);
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k) out += sep;
    out += items[k].as_str();
  }
  return new_str(std::move(out));
}

// The bytes [begin, end) of the text once the characters that `trims` accepts
// are taken off the chosen ends.
template <class Pred>
std::pair<std::size_t, std::size_t> trimmed_range(std::string_view t, bool left, bool right, Pred trims) {
  std::size_t begin = 0;
  std::size_t end = t.size();
  if (left) {
    while (begin < end) {
      std::size_t pos = begin;
      if (!trims(utf8_next(t, pos))) break;
      begin = pos;
    }
  }
  if (right) {
    while (end > begin) {
      const std::size_t start = char_start_before(t, end, begin);
      std::size_t pos = start;
      if (!trims(utf8_next(t, pos))) break;
      end = start;
    }
  }
  return {begin, end};
}

PyResult str_strip(const StrCall& call, bool left, bool right) {
  const std::string_view t = call.text();
  std::pair<std::size_t, std::size_t> range;
  if (call.args.empty()) {
    range = trimmed_range(t, left, right, is_space_char);
  } else {
    if (!call.args[0].is_str()) return type_error(kStrRequired);
    const std::string_view chars = call.args[0].as_str();
    std::vector<char32_t> set;
    for (std::size_t pos = 0; pos < chars.size();) set.push_back(utf8_next(chars, pos));
    std::sort(set.begin(), set.end());
    range = trimmed_range(t, left, right, [&](char32_t c) { return std::binary_search(set.begin(), set.end(), c); });
  }
  return py_str_new(t.substr(range.first, range.second - range.first));
}

PyResult str_split(const StrCall& call) {
  const std::string_view t = call.text();
  std::vector<PyValue> pieces;
  if (call.args.empty()) {
    // Runs of non-white-space characters.
    std::size_t piece = std::string_view::npos;
    for (std::size_t pos = 0; pos < t.size();) {
      const std::size_t at = pos;
      if (is_space_char(utf8_next(t, pos))) {
        if (piece != std::string_view::npos) pieces.push_back(py_str_new(t.substr(piece, at - piece)));
        piece = std::string_view::npos;
      } else if (piece == std::string_view::npos) {
        piece = at;
      }
    }
    if (piece != std::string_view::npos) pieces.push_back(py_str_new(t.substr(piece)));
    return py_list_new(std::move(pieces));
  }
  // A second argument (a limit) is not read.
  if (!call.args[0].is_str()) return type_error(kStrRequired);
  const std::string_view sep = call.args[0].as_str();
  if (sep.empty()) {
    // The empty separator matches before every character and at the end.
    pieces.reserve(call.length() + 2);
    pieces.push_back(py_str_new(""));
    for (std::size_t pos = 0; pos < t.size();) {
      const std::size_t len = utf8_char_len(t, pos);
      pieces.push_back(py_str_new(t.substr(pos, len)));
      pos += len;
    }
    pieces.push_back(py_str_new(""));
    return py_list_new(std::move(pieces));
  }
  const Searcher searcher(sep);
  std::size_t from = 0;
  for (std::size_t at = searcher.find(t, 0); at != std::string_view::npos; at = searcher.find(t, from)) {
    pieces.push_back(py_str_new(t.substr(from, at - from)));
    from = at + sep.size();
  }
  pieces.push_back(py_str_new(t.substr(from)));
  return py_list_new(std::move(pieces));
}

PyResult str_replace(const StrCall& call) {
  const std::string old_text = TRY(method_text_arg(call.args, 0));
  const std::string new_text = TRY(method_text_arg(call.args, 1));
  const std::string_view t = call.text();
  // The result may outgrow the receiver by at most the repetition limit.
  std::size_t growth = 0;
  const std::size_t step = new_text.size() > old_text.size() ? new_text.size() - old_text.size() : 0;
  auto grow = [&]() {
    if (step == 0) return true;
    if (growth > kMaxRepeatBytes - step) return false;
    growth += step;
    return true;
  };
  std::string out;
  if (old_text.empty()) {
    // new before every character and at the end.
    const std::size_t inserts = call.length() + 1;
    if (step != 0 && inserts > kMaxRepeatBytes / step) return too_large();
    out.reserve(t.size() + inserts * new_text.size());
    out += new_text;
    for (std::size_t pos = 0; pos < t.size();) {
      const std::size_t len = utf8_char_len(t, pos);
      out.append(t.substr(pos, len));
      out += new_text;
      pos += len;
    }
    return new_str(std::move(out));
  }
  out.reserve(t.size());
  const Searcher searcher(old_text);
  std::size_t from = 0;
  for (std::size_t at = searcher.find(t, 0); at != std::string_view::npos; at = searcher.find(t, from)) {
    if (!grow()) return too_large();
    out.append(t.substr(from, at - from));
    out += new_text;
    from = at + old_text.size();
  }
  out.append(t.substr(from));
  return new_str(std::move(out));
}

// `count` copies of a character's bytes.
void append_fill(std::string& out, std::string_view fill, std::size_t count) {
  if (fill.size() == 1) {
    out.append(count, fill[0]);
    return;
  }
  for (std::size_t k = 0; k < count; ++k) out.append(fill);
}

// Whether T with `pad` fill characters of `fill_bytes` bytes stays within the
// repetition limit.
bool pad_fits(std::size_t text_bytes, std::uint64_t pad, std::size_t fill_bytes) {
  if (text_bytes > kMaxRepeatBytes) return false;
  return pad <= (kMaxRepeatBytes - text_bytes) / fill_bytes;
}

PyResult str_zfill(const StrCall& call) {
  if (call.args.empty()) return type_error("zfill");
  const std::int64_t width = TRY(py_as_i64(call.args[0]));
  const std::string_view t = call.text();
  const auto n = static_cast<std::int64_t>(call.length());
  if (width <= n) return py_str_new(t);
  const auto pad = static_cast<std::uint64_t>(width - n);
  if (!pad_fits(t.size(), pad, 1)) return too_large();
  std::string out;
  out.reserve(t.size() + pad);
  std::string_view rest = t;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    out += t[0];
    rest.remove_prefix(1);
  }
  out.append(pad, '0');
  out.append(rest);
  return new_str(std::move(out));
}

enum class Justify { Left, Right, Center };

PyResult str_justify(const StrCall& call, Justify how) {
  if (call.args.empty()) return type_error("width");
  const std::int64_t width = TRY(py_as_i64(call.args[0]));
  std::string_view fill = " ";
  if (call.args.size() >= 2) {
    if (!call.args[1].is_str()) return type_error(kStrRequired);
    // Only the first character of a longer fill is used; the empty one means space.
    const std::string_view given = call.args[1].as_str();
    if (!given.empty()) fill = given.substr(0, utf8_char_len(given, 0));
  }
  const std::string_view t = call.text();
  const auto n = static_cast<std::int64_t>(call.length());
  if (width <= n) return py_str_new(t);
  const auto pad = static_cast<std::uint64_t>(width - n);
  if (!pad_fits(t.size(), pad, fill.size())) return too_large();
  std::uint64_t left = 0;
  switch (how) {
    case Justify::Left: left = 0; break;
    case Justify::Right: left = pad; break;
    case Justify::Center: left = pad / 2 + ((pad % 2 == 1 && width % 2 == 1) ? 1 : 0); break;
  }
  std::string out;
  out.reserve(t.size() + pad * fill.size());
  append_fill(out, fill, left);
  out.append(t);
  append_fill(out, fill, pad - left);
  return new_str(std::move(out));
}

// True when the text is not empty and every character passes.
template <class Pred>
bool all_chars(std::string_view t, Pred pred) {
  if (t.empty()) return false;
  for (std::size_t pos = 0; pos < t.size();) {
    if (!pred(utf8_next(t, pos))) return false;
  }
  return true;
}

// isupper (lower == false) and islower: at least one alphabetic character and
// none of the opposite case.
bool cased_only(std::string_view t, bool lower) {
  bool alphabetic = false;
  for (std::size_t pos = 0; pos < t.size();) {
    const char32_t c = utf8_next(t, pos);
    if (lower ? is_uppercase(c) : is_lowercase(c)) return false;
    alphabetic = alphabetic || is_alphabetic(c);
  }
  return alphabetic;
}

PyResult str_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  const StrCall call{receiver, args};
  const std::string_view t = call.text();
  // Names are matched by length first, then by their bytes.
  switch (name.size()) {
    case 4:
      if (name == "find") return str_search(call, SearchKind::Find);
      if (name == "join") return str_join(call);
      break;
    case 5:
      if (name == "index") return str_search(call, SearchKind::Index);
      if (name == "count") return str_search(call, SearchKind::Count);
      if (name == "upper") return new_str(TRY(case_map(t, Case::Upper)));
      if (name == "lower") return new_str(TRY(case_map(t, Case::Lower)));
      if (name == "title") {
        // Cut at U+0020 only; every piece, empty ones too, is titled on its own.
        std::string out;
        out.reserve(t.size());
        std::size_t begin = 0;
        while (true) {
          const std::size_t space = t.find(' ', begin);
          const std::size_t end = space == std::string_view::npos ? t.size() : space;
          if (end > begin) TRY(title_piece(t.substr(begin, end - begin), out));
          if (space == std::string_view::npos) break;
          out += ' ';
          begin = space + 1;
        }
        return new_str(std::move(out));
      }
      if (name == "strip") return str_strip(call, true, true);
      if (name == "split") return str_split(call);
      if (name == "zfill") return str_zfill(call);
      if (name == "ljust") return str_justify(call, Justify::Left);
      if (name == "rjust") return str_justify(call, Justify::Right);
      break;
    case 6:
      if (name == "lstrip") return str_strip(call, true, false);
      if (name == "rstrip") return str_strip(call, false, true);
      if (name == "center") return str_justify(call, Justify::Center);
      break;
    case 7:
      if (name == "replace") return str_replace(call);
      if (name == "isdigit") {
        // Only '0' to '9' count; any byte outside them decides at once.
        return PyValue::from_bool(!t.empty() && std::all_of(t.begin(), t.end(), [](char ch) {
                                    return ch >= '0' && ch <= '9';
                                  }));
      }
      if (name == "isascii") return PyValue::from_bool(is_ascii_text(t));
      if (name == "isalpha") return PyValue::from_bool(all_chars(t, is_alphabetic));
      if (name == "isupper") return PyValue::from_bool(cased_only(t, false));
      if (name == "islower") return PyValue::from_bool(cased_only(t, true));
      if (name == "isspace") return PyValue::from_bool(all_chars(t, is_space_char));
      break;
    default: break;
  }
  return unknown_method("str.", name);
}

// ---- searches shared by the containers ----

// The first position whose item equals x, or npos.
std::size_t find_item(const std::vector<PyValue>& items, const PyValue& x) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (py_eq(items[k], x)) return k;
  }
  return std::string_view::npos;
}

bool has_item(const std::vector<PyValue>& items, const PyValue& x) {
  return find_item(items, x) != std::string_view::npos;
}

std::size_t find_key(const std::vector<PyPair>& pairs, const PyValue& key) {
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (py_eq(pairs[k].first, key)) return k;
  }
  return std::string_view::npos;
}

// Empties a vector, releasing the items front to back and keeping no storage.
template <class T>
void release_all(std::vector<T>& items) {
  std::vector<T> gone;
  gone.swap(items);
  for (T& item : gone) item = T();
}

// index and count of a list or tuple.
PyResult sequence_index(const std::vector<PyValue>& items, std::span<const PyValue> args, std::string_view name) {
  const PyValue x = TRY(method_arg(args, 0, name));
  const std::size_t at = find_item(items, x);
  if (at == std::string_view::npos) return PyError::value(repr(x) + std::string(kNotInList));
  return int_value(at);
}

PyResult sequence_count(const std::vector<PyValue>& items, std::span<const PyValue> args, std::string_view name) {
  const PyValue x = TRY(method_arg(args, 0, name));
  std::size_t count = 0;
  for (const PyValue& item : items) count += py_eq(item, x) ? 1 : 0;
  return int_value(count);
}

// ---- list ----

PyResult list_method(const PyValue& list, std::string_view name, std::span<const PyValue> args) {
  std::vector<PyValue>& items = list.list_items();
  const std::size_t n = items.size();
  if (name == "append") {
    PyValue x = TRY(method_arg(args, 0, name));
    items.push_back(std::move(x));
    return PyValue();
  }
  if (name == "extend") {
    const PyValue source = TRY(method_arg(args, 0, name));
    // Collected before the list changes, so L.extend(L) doubles L.
    std::vector<PyValue> added = TRY(py_iter_collect(source));
    items.insert(items.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return PyValue();
  }
  if (name == "insert") {
    const PyValue index = TRY(method_arg(args, 0, name));
    const std::int64_t i = TRY(py_as_i64(index));
    PyValue x = TRY(method_arg(args, 1, name));
    const auto size = static_cast<std::int64_t>(n);
    const std::int64_t at = i < 0 ? std::max<std::int64_t>(i + size, 0) : std::min(i, size);
    items.insert(items.begin() + at, std::move(x));
    return PyValue();
  }
  if (name == "pop") {
    // An empty list fails before the argument is looked at.
    if (n == 0) return PyError::index();
    std::size_t at = n - 1;
    if (!args.empty()) {
      std::int64_t i = TRY(py_as_i64(args[0]));
      const auto size = static_cast<std::int64_t>(n);
      if (i < 0) i += size;
      if (i < 0 || i >= size) return PyError::index();
      at = static_cast<std::size_t>(i);
    }
    PyValue out = std::move(items[at]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  }
  if (name == "popleft") {
    if (n == 0) return PyError::index();
    PyValue out = std::move(items.front());
    items.erase(items.begin());
    return out;
  }
  if (name == "remove") {
    const PyValue x = TRY(method_arg(args, 0, name));
    const std::size_t at = find_item(items, x);
    if (at == std::string_view::npos) return PyError::value(std::string(kRemoveMissing));
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    return PyValue();
  }
  if (name == "discard") {
    const PyValue x = TRY(method_arg(args, 0, name));
    const std::size_t at = find_item(items, x);
    if (at != std::string_view::npos) items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    return PyValue();
  }
  if (name == "add") {
    PyValue x = TRY(method_arg(args, 0, name));
    if (!has_item(items, x)) items.push_back(std::move(x));
    return PyValue();
  }
  if (name == "update") {
    const PyValue source = TRY(method_arg(args, 0, name));
    std::vector<PyValue> added = TRY(py_iter_collect(source));
    // Each item is tested against the list as it grows, so repeats in the
    // argument are added once.
    for (PyValue& x : added) {
      if (!has_item(items, x)) items.push_back(std::move(x));
    }
    return PyValue();
  }
  if (name == "clear") {
    release_all(items);
    return PyValue();
  }
  if (name == "copy") return py_list_new(std::vector<PyValue>(items));
  if (name == "reverse") {
    std::reverse(items.begin(), items.end());
    return PyValue();
  }
  if (name == "index") return sequence_index(items, args, name);
  if (name == "count") return sequence_count(items, args, name);
  return unknown_method("method .", name);
}

// ---- tuple ----

PyResult tuple_method(const PyValue& tuple, std::string_view name, std::span<const PyValue> args) {
  // A tuple never changes, so its items are their own snapshot.
  if (name == "index") return sequence_index(tuple.tuple_items(), args, name);
  if (name == "count") return sequence_count(tuple.tuple_items(), args, name);
  return unknown_method("method .", name);
}

// ---- dict ----

PyResult dict_method(const PyValue& dict, std::string_view name, std::span<const PyValue> args) {
  std::vector<PyPair>& pairs = dict.dict_pairs();
  if (name == "get") {
    const PyValue key = TRY(method_arg(args, 0, name));
    const std::size_t at = find_key(pairs, key);
    if (at != std::string_view::npos) return pairs[at].second;
    return args.size() >= 2 ? args[1] : PyValue();
  }
  if (name == "pop") {
    const PyValue key = TRY(method_arg(args, 0, name));
    const std::size_t at = find_key(pairs, key);
    if (at == std::string_view::npos) {
      if (args.size() >= 2) return args[1];
      return PyError::key(repr(key));
    }
    PyValue out = std::move(pairs[at].second);
    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  }
  if (name == "keys" || name == "values") {
    const bool keys = name == "keys";
    std::vector<PyValue> out;
    out.reserve(pairs.size());
    for (const PyPair& pair : pairs) out.push_back(keys ? pair.first : pair.second);
    return py_list_new(std::move(out));
  }
  if (name == "items") {
    std::vector<PyValue> out;
    out.reserve(pairs.size());
    for (const PyPair& pair : pairs) out.push_back(py_tuple_new({pair.first, pair.second}));
    return py_list_new(std::move(out));
  }
  if (name == "update") {
    const PyValue other = TRY(method_arg(args, 0, name));
    if (!other.is_dict()) return PyError::unsupported(std::string(kDictUpdateNonDict));
    // All pairs are read before the dict changes: a dict updated from itself
    // stays as it was.
    const std::vector<PyPair> incoming = other.dict_pairs();
    for (const PyPair& pair : incoming) TRY(py_setitem(dict, pair.first, pair.second));
    return PyValue();
  }
  if (name == "copy") return py_dict_new(std::vector<PyPair>(pairs));
  if (name == "clear") {
    release_all(pairs);
    return PyValue();
  }
  return unknown_method("method .", name);
}

// ---- set ----

std::vector<PyValue> union_of(std::vector<PyValue> result, const std::vector<std::vector<PyValue>>& others) {
  for (const std::vector<PyValue>& other : others) {
    for (const PyValue& x : other) {
      if (!has_item(result, x)) result.push_back(x);
    }
  }
  return result;
}

// The items of `items`, in order, for which `keep(found in other)` holds,
// filtered against each argument in turn.
std::vector<PyValue> filter_by(std::vector<PyValue> items, const std::vector<std::vector<PyValue>>& others,
                               bool keep_found) {
  for (const std::vector<PyValue>& other : others) {
    std::vector<PyValue> kept;
    kept.reserve(items.size());
    for (PyValue& x : items) {
      if (has_item(other, x) == keep_found) kept.push_back(std::move(x));
    }
    items = std::move(kept);
  }
  return items;
}

PyResult set_method(const PyValue& set, std::string_view name, std::span<const PyValue> args) {
  std::vector<PyValue>& items = set.set_items();
  if (name == "add") {
    PyValue x = TRY(method_arg(args, 0, name));
    if (!has_item(items, x)) items.push_back(std::move(x));
    return PyValue();
  }
  if (name == "remove" || name == "discard") {
    const PyValue x = TRY(method_arg(args, 0, name));
    const std::size_t at = find_item(items, x);
    if (at != std::string_view::npos) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (name == "remove") {
      return PyError::key(repr(x));
    }
    return PyValue();
  }

  // Every other name collects all of its arguments first, in order, before the
  // name is looked at further: also pop, copy, clear and unknown names.
  std::vector<std::vector<PyValue>> collected;
  collected.reserve(args.size());
  for (const PyValue& arg : args) collected.push_back(TRY(py_iter_collect(arg)));
  const std::vector<PyValue> snapshot = items;

  if (name == "pop") {
    if (snapshot.empty()) return PyError::key(std::string(kPopEmptySet));
    PyValue out = std::move(items.front());
    items.erase(items.begin());
    return out;
  }
  if (name == "copy") return py_set_new(snapshot);
  if (name == "clear") {
    release_all(items);
    return PyValue();
  }
  if (name == "union") return py_set_new(union_of(snapshot, collected));
  if (name == "update") {
    items = union_of(snapshot, collected);
    return PyValue();
  }
  if (name == "intersection") return py_set_new(filter_by(snapshot, collected, true));
  if (name == "intersection_update") {
    items = filter_by(snapshot, collected, true);
    return PyValue();
  }
  if (name == "difference") return py_set_new(filter_by(snapshot, collected, false));
  if (name == "difference_update") {
    items = filter_by(snapshot, collected, false);
    return PyValue();
  }
  // These read their first argument only.
  const bool one_other = name == "symmetric_difference" || name == "issubset" || name == "issuperset" ||
                         name == "isdisjoint";
  if (!one_other) return unknown_method("method set.", name);
  TRY(method_arg(args, 0, name));
  const std::vector<PyValue>& other = collected[0];
  if (name == "symmetric_difference") {
    const std::vector<PyValue> distinct = py_distinct_values(other);
    std::vector<PyValue> out;
    for (const PyValue& x : snapshot) {
      if (!has_item(distinct, x)) out.push_back(x);
    }
    for (const PyValue& x : distinct) {
      if (!has_item(snapshot, x)) out.push_back(x);
    }
    return py_set_new(std::move(out));
  }
  if (name == "issubset") {
    return PyValue::from_bool(
        std::all_of(snapshot.begin(), snapshot.end(), [&](const PyValue& x) { return has_item(other, x); }));
  }
  if (name == "issuperset") {
    return PyValue::from_bool(
        std::all_of(other.begin(), other.end(), [&](const PyValue& x) { return has_item(snapshot, x); }));
  }
  return PyValue::from_bool(
      std::none_of(snapshot.begin(), snapshot.end(), [&](const PyValue& x) { return has_item(other, x); }));
}

}  // namespace

// ---- shared helpers ----

std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (char ch : utf8) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::string text_trim_end(std::string_view text) {
  const auto range = trimmed_range(text, false, true, is_space_char);
  return std::string(text.substr(0, range.second));
}

std::string string_from_chars(std::span<const char32_t> chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) utf8_append(out, c);
  return out;
}

PyResultOf<std::string> text_lower(std::string_view text) { return case_map(text, Case::Lower); }

PyResult method_arg(std::span<const PyValue> args, std::size_t i, std::string_view method) {
  if (i >= args.size()) {
    std::string message(method);
    message += "() missing an argument";
    return PyError::type(std::move(message));
  }
  return args[i];
}

PyResultOf<std::string> method_text_arg(std::span<const PyValue> args, std::size_t i) {
  if (i >= args.size()) return type_error(kMissingArgument);
  if (!args[i].is_str()) return type_error(kStrRequired);
  return args[i].as_str();
}

// ---- dispatch ----

PyResult py_call_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  switch (receiver.kind()) {
    case PyKind::Str: return str_method(receiver, name, args);
    case PyKind::List:
    case PyKind::Tuple:
    case PyKind::Dict:
    case PyKind::Set: {
      // Hold the block for the length of the call: the borrowed receiver may
      // sit inside a container that the method itself changes.
      const PyValue self = receiver;
      if (self.is_list()) return list_method(self, name, args);
      if (self.is_tuple()) return tuple_method(self, name, args);
      if (self.is_dict()) return dict_method(self, name, args);
      return set_method(self, name, args);
    }
    case PyKind::Pattern:
    case PyKind::Match:
    case PyKind::Sym:
    case PyKind::Poly: return py_call_special_method(receiver, name, args, PyKwargs());
    case PyKind::None:
    case PyKind::Bool:
    case PyKind::Int:
    case PyKind::BigInt:
    case PyKind::Float:
    case PyKind::Complex:
    case PyKind::Fraction:
    case PyKind::Function:
    case PyKind::Mpf: break;
  }
  return unknown_method("method .", name);
}

}  // namespace merido
