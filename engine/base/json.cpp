/*
 * Reads and writes JSON text. The reader first checks that the whole text is UTF-8, then descends
 * one value at a time: objects and arrays recurse up to a depth limit, strings are decoded, and
 * numbers are kept as their checked text, turned into integers or doubles only when asked. The
 * number grammar is shared with `JsonValue::number_from_text`, so a number built from text obeys
 * the same rules as one that was read. A reader given a span list records each value in document
 * order. Objects keep their members in insertion order, with a hash index once they grow large,
 * and the writer gives back compact text in that same order.
 */
#include "engine/base/json.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "engine/base/ascii.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

// Up to this many members a linear scan beats hashing; past it the object
// keeps a key index so that filling it stays linear.
constexpr std::size_t kLinearScanLimit = 16;

// Arrays and objects nested deeper than this are refused, which bounds the
// reader's recursion.
constexpr int kMaxDepth = 512;

// Every accessor of the wrong kind ends here, so an accessor never returns a value of another
// kind: it prints its name and aborts the process.
[[noreturn]] void wrong_kind(const char* accessor) {
  std::fprintf(stderr, "JsonValue::%s called on a value of another kind\n", accessor);
  std::abort();
}

// Only the four JSON whitespace characters count; a form feed or vertical tab stops the skip and
// is then reported as an unexpected character.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A byte of the form 10xxxxxx, which continues a multi-byte UTF-8 character and never starts one.
bool is_continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

// ---------------------------------------------------------------------------
// Number grammar, shared by the reader and JsonValue::number_from_text.

struct NumberScan {
  // Eof is kept apart from Invalid so that a number cut off by the end of the text is reported as
  // an end-of-input error, not an invalid number: "-" alone gives Eof, while "-x" gives Invalid at
  // the 'x'.
  enum class Status { Ok, Invalid, Eof };
  Status status;
  // Ok: one past the number's last character. Invalid: the offending character.
  std::size_t position;
};

// One or more digits at `pos`.
NumberScan scan_digits(std::string_view text, std::size_t pos) {
  // The end of the text where a digit must come gives Eof, as in "1." or "1e+" at the very end.
  if (pos == text.size()) return {NumberScan::Status::Eof, pos};
  if (!is_ascii_digit(text[pos])) return {NumberScan::Status::Invalid, pos};
  while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
  return {NumberScan::Status::Ok, pos};
}

// A number starting at `pos` (which holds '-' or a digit); the number ends at
// the first character that cannot continue it.
NumberScan scan_number(std::string_view text, std::size_t pos) {
  // Precondition: `text[pos]` is '-' or a digit. Callers check this before calling. After a lone
  // '-', the digit scan below reports Eof or Invalid.
  if (text[pos] == '-') ++pos;
  if (pos < text.size() && text[pos] == '0') {
    ++pos;
    // A leading zero stands alone: "01" is refused rather than read as 0, 1.
    if (pos < text.size() && is_ascii_digit(text[pos])) return {NumberScan::Status::Invalid, pos};
  } else {
    NumberScan integer = scan_digits(text, pos);
    if (integer.status != NumberScan::Status::Ok) return integer;
    pos = integer.position;
  }
  // A fraction needs at least one digit, so "1." or "1.e5" fails at the character after the point.
  if (pos < text.size() && text[pos] == '.') {
    NumberScan fraction = scan_digits(text, pos + 1);
    if (fraction.status != NumberScan::Status::Ok) return fraction;
    pos = fraction.position;
  }
  // The exponent sign is optional, but at least one digit must follow: "1e" and "1e-" fail.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    NumberScan exponent = scan_digits(text, pos);
    if (exponent.status != NumberScan::Status::Ok) return exponent;
    pos = exponent.position;
  }
  return {NumberScan::Status::Ok, pos};
}

// Meant only for texts that have passed `scan_number`. Then the absence of '.', 'e' and 'E' means
// a plain integer, so "-0" counts and "1.0" and "2e3" do not.
bool is_integer_literal(std::string_view text) {
  return text.find_first_of(".eE") == std::string_view::npos;
}

// The power of ten of the first non-zero digit of a valid number text: 0 for
// "5", 2 for "123", -3 for "0.00123", plus the written exponent. Saturates far
// beyond the double range, so exponents of any length are fine. Only the sign
// matters to the caller, and only for texts with a non-zero digit.
std::int64_t leading_digit_exponent(std::string_view text) {
  // Both the digit count and the written exponent stop growing near 2^52, so their sum below can
  // never overflow int64. Examples: "5" gives 0; "123" counts 1 as power 0, then 2 and 3, giving
  // 2; "1e400" gives 0 + 400.
  constexpr std::int64_t kSaturation = std::int64_t{1} << 52;
  std::size_t pos = text[0] == '-' ? 1 : 0;
  std::int64_t power = 0;
  bool found = false;
  for (; pos < text.size() && is_ascii_digit(text[pos]); ++pos) {
    if (!found && text[pos] != '0') {
      found = true;
      power = 0;
    } else if (found && power < kSaturation) {
      ++power;
    }
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::int64_t place = 0;
    for (; pos < text.size() && is_ascii_digit(text[pos]); ++pos) {
      // For "0.00123", `place` steps to -1, -2 and -3, and the first non-zero digit, '1', is met
      // at -3. Leading zeros of the integer part never set `found`.
      if (place > -kSaturation) --place;
      if (!found && text[pos] != '0') {
        found = true;
        power = place;
      }
    }
  }
  std::int64_t exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    for (; pos < text.size() && is_ascii_digit(text[pos]); ++pos) {
      // `exponent` is below 2^52 before this step, so multiplying by 10 and adding a digit stays
      // far inside int64.
      if (exponent < kSaturation) exponent = exponent * 10 + (text[pos] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return power + exponent;
}

// ---------------------------------------------------------------------------
// UTF-8.

// The position of the first ill-formed sequence, or npos.
std::size_t find_invalid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    // The sequence-length helper returns 0 for an ill-formed sequence, and that byte's position is
    // what gets reported.
    const std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

// Encodes a code point as 1 to 4 bytes. For example, 0xE9 becomes 0xC3 0xA9. Callers pass only
// scalar values, never lone surrogates.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Either case of 'a' to 'f' is accepted; -1 marks any other character.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---------------------------------------------------------------------------
// Reader.

constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kEofInValue = "EOF while parsing a value";
constexpr std::string_view kEofInList = "EOF while parsing a list";
constexpr std::string_view kEofInObject = "EOF while parsing an object";
constexpr std::string_view kEofInString = "EOF while parsing a string";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kInvalidUtf8 = "invalid UTF-8";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// A single forward pass over `text_`. `pos_` only ever grows, and `depth_` counts the arrays and
// objects open around it. One Parser reads one document.
class Parser {
 public:
  explicit Parser(std::string_view text, std::vector<JsonSpan>* spans = nullptr) : text_(text), spans_(spans) {}

  // The steps run in a fixed order: encoding check, leading space, one value, trailing space, then
  // the end of the text. Anything left after the value, even a second value, is "trailing
  // characters".
  Result<JsonValue, ErrorText> parse_document() {
    // Validating the encoding first lets the rest work on bytes and count
    // columns in characters without rechecking.
    if (const std::size_t bad = find_invalid_utf8(text_); bad != std::string_view::npos) {
      return error_at(bad, kInvalidUtf8);
    }
    JsonValue value;
    skip_space();
    TRY(parse_value(value));
    skip_space();
    if (!at_end()) return error_at(pos_, kTrailingCharacters);
    return value;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_space() {
    while (!at_end() && is_json_space(peek())) ++pos_;
  }

  ErrorText error_at(std::size_t index, std::string_view what) const { return json_error_at(text_, index, what); }
  ErrorText error_at_end(std::string_view what) const { return json_error_at(text_, text_.size(), what); }

  // The span is pushed before the value is read, so spans come in document order with each
  // container ahead of its contents. Its `size` counts itself and every nested span. The entry is
  // looked up again by index because nested pushes may move the vector. For "[1,2]" the spans are:
  // the array (start 0, size 3, close 4), then 1 (start 1, size 1), then 2 (start 3, size 1).
  Result<void, ErrorText> parse_value(JsonValue& out) {
    if (spans_ == nullptr) return parse_bare_value(out);
    const std::size_t index = spans_->size();
    JsonSpan opened;
    opened.start = pos_;
    spans_->push_back(std::move(opened));
    TRY(parse_bare_value(out));
    JsonSpan& span = (*spans_)[index];
    span.size = static_cast<std::uint32_t>(spans_->size() - index);
    // `pos_` is one past the closing bracket here, so `close` is the bracket itself.
    if (out.is_array() || out.is_object()) span.close = pos_ - 1;
    return {};
  }

  Result<void, ErrorText> parse_bare_value(JsonValue& out) {
    if (at_end()) return error_at_end(kEofInValue);
    switch (peek()) {
      case 'n': return parse_literal("null", JsonValue::null(), out);
      case 't': return parse_literal("true", JsonValue::boolean(true), out);
      case 'f': return parse_literal("false", JsonValue::boolean(false), out);
      case '"': {
        std::string text;
        TRY(parse_string(text));
        out = JsonValue::string(std::move(text));
        return {};
      }
      case '[':
      case '{': return parse_nested(out);
      default:
        // A number must start with '-' or a digit, so "+1", ".5" and a leading space inside a
        // value are all "expected value".
        if (peek() == '-' || is_ascii_digit(peek())) return parse_number(out);
        return error_at(pos_, kExpectedValue);
    }
  }

  // Each letter must match: "nul" at the end of the text gives the end-of-value error, and "nux"
  // gives "expected ident" at the 'x'. Letters after a complete word are left to the caller, so
  // "nullx" becomes a trailing-character or comma error.
  Result<void, ErrorText> parse_literal(std::string_view word, JsonValue value, JsonValue& out) {
    for (char expected : word) {
      if (at_end()) return error_at_end(kEofInValue);
      if (peek() != expected) return error_at(pos_, kExpectedIdent);
      ++pos_;
    }
    out = std::move(value);
    return {};
  }

  Result<void, ErrorText> parse_number(JsonValue& out) {
    const NumberScan scan = scan_number(text_, pos_);
    switch (scan.status) {
      case NumberScan::Status::Eof: return error_at_end(kEofInValue);
      case NumberScan::Status::Invalid: return error_at(scan.position, kInvalidNumber);
      case NumberScan::Status::Ok: break;
    }
    // The text was just checked, so the factory's own check cannot fail.
    out = *JsonValue::number_from_text(std::string(text_.substr(pos_, scan.position - pos_)));
    pos_ = scan.position;
    return {};
  }

  // Appends the decoded string starting at the opening quote at pos_.
  Result<void, ErrorText> parse_string(std::string& out) {
    ++pos_;
    for (;;) {
      const std::size_t run_start = pos_;
      while (!at_end()) {
        const unsigned char c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      out.append(text_, run_start, pos_ - run_start);
      if (at_end()) return error_at_end(kEofInString);
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return {};
      }
      // A raw control byte inside a string is refused; it must be written as an escape.
      if (c != '\\') return error_at(pos_, kControlCharacter);
      ++pos_;
      TRY(parse_escape(out));
    }
  }

  // The escape after a backslash.
  Result<void, ErrorText> parse_escape(std::string& out) {
    if (at_end()) return error_at_end(kEofInString);
    const char c = peek();
    ++pos_;
    switch (c) {
      case '"': out += '"'; return {};
      case '\\': out += '\\'; return {};
      case '/': out += '/'; return {};
      case 'b': out += '\b'; return {};
      case 'f': out += '\f'; return {};
      case 'n': out += '\n'; return {};
      case 'r': out += '\r'; return {};
      case 't': out += '\t'; return {};
      case 'u': return parse_unicode_escape(out);
      // The error points at the letter after the backslash, because `pos_` already stands past it.
      default: return error_at(pos_ - 1, kInvalidEscape);
    }
  }

  // A \u escape after its 'u'. A code point beyond the BMP is written as a
  // surrogate pair of two escapes; a surrogate on its own is refused.
  Result<void, ErrorText> parse_unicode_escape(std::string& out) {
    const std::uint32_t first = TRY(parse_hex4());
    if (first >= 0xDC00 && first <= 0xDFFF) return error_at(pos_ - 1, kInvalidCodePoint);
    if (first < 0xD800 || first > 0xDBFF) {
      append_utf8(out, first);
      return {};
    }
    for (char expected : {'\\', 'u'}) {
      if (at_end()) return error_at_end(kEofInString);
      if (peek() != expected) return error_at(pos_, kUnexpectedEndOfHexEscape);
      ++pos_;
    }
    const std::uint32_t second = TRY(parse_hex4());
    if (second < 0xDC00 || second > 0xDFFF) return error_at(pos_ - 1, kLoneLeadingSurrogate);
    append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    return {};
  }

  // Exactly four hex digits, in either case. A non-hex character is "invalid escape" at that
  // character, and the end of the text is an unterminated string.
  Result<std::uint32_t, ErrorText> parse_hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return error_at_end(kEofInString);
      const int digit = hex_digit_value(peek());
      if (digit < 0) return error_at(pos_, kInvalidEscape);
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return value;
  }

  Result<void, ErrorText> parse_nested(JsonValue& out) {
    // At most 512 levels, counted before entering. The 513th opening bracket is refused at its own
    // position. `depth_` is not lowered on an error, since the error ends the parse.
    if (depth_ == kMaxDepth) return error_at(pos_, kRecursionLimit);
    ++depth_;
    TRY(peek() == '[' ? parse_array(out) : parse_object(out));
    --depth_;
    return {};
  }

  // "[]" is empty. After a comma, a ']' is "trailing comma", while the end of the text goes on to
  // the value reader and reports the end of a value.
  Result<void, ErrorText> parse_array(JsonValue& out) {
    ++pos_;
    std::vector<JsonValue> items;
    skip_space();
    if (at_end()) return error_at_end(kEofInList);
    if (peek() != ']') {
      for (;;) {
        // The element is built in place inside the vector, and it stays there, default-valued,
        // only if the parse fails.
        TRY(parse_value(items.emplace_back()));
        skip_space();
        if (at_end()) return error_at_end(kEofInList);
        if (peek() == ']') break;
        if (peek() != ',') return error_at(pos_, kExpectedListCommaOrEnd);
        ++pos_;
        skip_space();
        if (!at_end() && peek() == ']') return error_at(pos_, kTrailingComma);
      }
    }
    ++pos_;
    out = JsonValue::array(std::move(items));
    return {};
  }

  // Keys must be strings. A repeated key replaces the earlier value and keeps the earlier key's
  // position, though both values still get spans.
  Result<void, ErrorText> parse_object(JsonValue& out) {
    ++pos_;
    JsonObject members;
    skip_space();
    if (at_end()) return error_at_end(kEofInObject);
    if (peek() != '}') {
      for (;;) {
        if (peek() != '"') return error_at(pos_, kKeyMustBeString);
        const std::size_t key_start = pos_;
        std::string key;
        TRY(parse_string(key));
        skip_space();
        if (at_end()) return error_at_end(kEofInObject);
        if (peek() != ':') return error_at(pos_, kExpectedColon);
        ++pos_;
        skip_space();
        JsonValue value;
        // The value's span index is taken before it is read, so the key can be attached to the
        // value's own span and not to one nested inside it.
        const std::size_t value_span = spans_ == nullptr ? 0 : spans_->size();
        TRY(parse_value(value));
        if (spans_ != nullptr) {
          (*spans_)[value_span].key_start = key_start;
          (*spans_)[value_span].key = key;
        }
        members.insert(std::move(key), std::move(value));
        skip_space();
        if (at_end()) return error_at_end(kEofInObject);
        if (peek() == '}') break;
        if (peek() != ',') return error_at(pos_, kExpectedObjectCommaOrEnd);
        ++pos_;
        skip_space();
        // The end of the text is checked here because the loop's first step reads `peek()` without
        // checking.
        if (at_end()) return error_at_end(kEofInValue);
        if (peek() == '}') return error_at(pos_, kTrailingComma);
      }
    }
    ++pos_;
    out = JsonValue::object(std::move(members));
    return {};
  }

  std::string_view text_;
  std::vector<JsonSpan>* spans_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------
// Writer.

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, run_start, text.size() - run_start);
  out += '"';
}

// Compact output with no spaces. A number is written as its stored text, so "1.50" comes back as
// "1.50". Object members come out in insertion order.
void append_value(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null: out += "null"; return;
    case JsonKind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case JsonKind::Number: out += value.number_text(); return;
    case JsonKind::String: append_quoted(out, value.as_string()); return;
    case JsonKind::Array: {
      out += '[';
      bool first = true;
      for (const JsonValue& item : value.as_array()) {
        if (!first) out += ',';
        first = false;
        append_value(out, item);
      }
      out += ']';
      return;
    }
    case JsonKind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.as_object()) {
        if (!first) out += ',';
        first = false;
        append_quoted(out, key);
        out += ':';
        append_value(out, member);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// JsonObject.

// An open-addressing hash table of member positions. It holds positions
// rather than keys, so it never duplicates a key and stays valid when the
// member vector reallocates; the probe compares against members_ itself.
struct JsonObject::KeyIndex {
  // Position + 1 of a member, or 0 for a free slot. The size is a power of two
  // and at least twice the member count, so probes stay short and end.
  std::vector<std::size_t> slots;

  // The slot count is always a power of two, so masking gives the hash modulo the size.
  std::size_t mask() const { return slots.size() - 1; }
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // Appends `position` to the probe sequence of `key`, which is not present.
  void add(std::string_view key, std::size_t position) {
    // Linear probing. The table is at least twice as large as the member count, so a free slot
    // always exists and the loop ends.
    std::size_t slot = hash(key) & mask();
    while (slots[slot] != 0) slot = (slot + 1) & mask();
    slots[slot] = position + 1;
  }
};

JsonObject::JsonObject() = default;
JsonObject::JsonObject(JsonObject&& other) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&& other) noexcept = default;
JsonObject::~JsonObject() = default;

// The index is copied as well. It holds positions, not pointers, so the copy's slots are valid for
// the copied members.
JsonObject::JsonObject(const JsonObject& other)
    : members_(other.members_),
      index_(other.index_ ? std::make_unique<KeyIndex>(*other.index_) : nullptr) {}

// Builds a full copy, then moves it in; a throw during the copy leaves `*this` as it was.
JsonObject& JsonObject::operator=(const JsonObject& other) {
  if (this != &other) *this = JsonObject(other);
  return *this;
}

namespace {
// Counts every key compared in a lookup on this thread, so the cost of lookups can be measured
// from outside through `json_key_comparisons`.
thread_local std::size_t key_comparisons = 0;
}  // namespace

std::size_t json_key_comparisons() { return key_comparisons; }

// With an index, the probe runs from the key's hash until it meets a free slot, which means the
// key is absent. Without one, every member is compared in order.
std::optional<std::size_t> JsonObject::position_of(std::string_view key) const {
  if (index_) {
    for (std::size_t slot = KeyIndex::hash(key) & index_->mask();; slot = (slot + 1) & index_->mask()) {
      const std::size_t entry = index_->slots[slot];
      if (entry == 0) return std::nullopt;
      ++key_comparisons;
      if (members_[entry - 1].first == key) return entry - 1;
    }
  }
  for (std::size_t i = 0; i < members_.size(); ++i) {
    ++key_comparisons;
    if (members_[i].first == key) return i;
  }
  return std::nullopt;
}

// Clears every slot and adds all members again at their positions. Needed whenever the table size
// changes, since a slot depends on the mask.
void JsonObject::rebuild_index(std::size_t slot_count) {
  if (!index_) index_ = std::make_unique<KeyIndex>();
  index_->slots.assign(slot_count, 0);
  for (std::size_t i = 0; i < members_.size(); ++i) index_->add(members_[i].first, i);
}

// A key that is present keeps its position and takes the new value. A new key is appended. The
// index is extended while the table stays at least twice the member count, and rebuilt larger
// otherwise. For example, the 17th member builds a 64-slot table, and the 33rd, needing 66,
// doubles it to 128.
void JsonObject::insert(std::string key, JsonValue value) {
  if (const auto position = position_of(key)) {
    members_[*position].second = std::move(value);
    return;
  }
  members_.emplace_back(std::move(key), std::move(value));
  const std::size_t count = members_.size();
  if (index_ && 2 * count <= index_->slots.size()) {
    index_->add(members_.back().first, count - 1);
  } else if (count > kLinearScanLimit) {
    // Doubling keeps the total rehashing work linear in the member count.
    std::size_t slot_count = index_ ? 2 * index_->slots.size() : 4 * kLinearScanLimit;
    while (slot_count < 2 * count) slot_count *= 2;
    rebuild_index(slot_count);
  }
}

const JsonValue* JsonObject::find(std::string_view key) const {
  const auto position = position_of(key);
  return position ? &members_[*position].second : nullptr;
}

JsonValue* JsonObject::find(std::string_view key) {
  const auto position = position_of(key);
  return position ? &members_[*position].second : nullptr;
}

bool JsonObject::contains(std::string_view key) const { return position_of(key).has_value(); }

// Member order does not matter. Equal sizes plus a match for every key of `a` are enough, since an
// object never holds a key twice.
bool operator==(const JsonObject& a, const JsonObject& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const JsonValue* other = b.find(key);
    if (other == nullptr || !(*other == value)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// JsonValue.

JsonValue JsonValue::boolean(bool value) { return JsonValue(std::in_place_type<bool>, value); }

// The text of `std::to_string`, which always fits the JSON grammar, so no check is needed.
JsonValue JsonValue::number_from_i64(std::int64_t value) {
  return JsonValue(std::in_place_type<Number>, Number{std::to_string(value)});
}

// The whole text must be one JSON number: "+1", " 1", "1 ", "01" and "1." all give nothing. An
// accepted text is stored exactly as given.
std::optional<JsonValue> JsonValue::number_from_text(std::string text) {
  if (text.empty() || !(text[0] == '-' || is_ascii_digit(text[0]))) return std::nullopt;
  const NumberScan scan = scan_number(text, 0);
  if (scan.status != NumberScan::Status::Ok || scan.position != text.size()) return std::nullopt;
  return JsonValue(std::in_place_type<Number>, Number{std::move(text)});
}

JsonValue JsonValue::string(std::string utf8) {
  return JsonValue(std::in_place_type<std::string>, std::move(utf8));
}

JsonValue JsonValue::array(std::vector<JsonValue> items) {
  return JsonValue(std::in_place_type<std::vector<JsonValue>>, std::move(items));
}

JsonValue JsonValue::object(JsonObject members) {
  return JsonValue(std::in_place_type<JsonObject>, std::move(members));
}

// Each accessor returns the stored alternative or aborts through `wrong_kind`; none returns a
// default value.
bool JsonValue::as_bool() const {
  if (const bool* value = std::get_if<bool>(&storage_)) return *value;
  wrong_kind("as_bool");
}

const std::string& JsonValue::number_text() const {
  if (const Number* number = std::get_if<Number>(&storage_)) return number->text;
  wrong_kind("number_text");
}

const std::string& JsonValue::as_string() const {
  if (const std::string* text = std::get_if<std::string>(&storage_)) return *text;
  wrong_kind("as_string");
}

const std::vector<JsonValue>& JsonValue::as_array() const {
  if (const auto* items = std::get_if<std::vector<JsonValue>>(&storage_)) return *items;
  wrong_kind("as_array");
}

std::vector<JsonValue>& JsonValue::as_array() {
  if (auto* items = std::get_if<std::vector<JsonValue>>(&storage_)) return *items;
  wrong_kind("as_array");
}

const JsonObject& JsonValue::as_object() const {
  if (const JsonObject* members = std::get_if<JsonObject>(&storage_)) return *members;
  wrong_kind("as_object");
}

JsonObject& JsonValue::as_object() {
  if (JsonObject* members = std::get_if<JsonObject>(&storage_)) return *members;
  wrong_kind("as_object");
}

// Gives null both for a value that is not an object and for a missing key.
const JsonValue* JsonValue::get(std::string_view key) const {
  const JsonObject* members = std::get_if<JsonObject>(&storage_);
  return members ? members->find(key) : nullptr;
}

// Only integer texts are converted, so "1.0" and "1e2" give nothing even though their values are
// whole. Examples: "-9223372036854775808" gives the int64 minimum, and "9223372036854775808" gives
// nothing.
std::optional<std::int64_t> JsonValue::number_as_i64() const {
  const Number* number = std::get_if<Number>(&storage_);
  if (number == nullptr || !is_integer_literal(number->text)) return std::nullopt;
  std::string_view digits = number->text;
  const bool negative = digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  // The magnitude may reach 2^63 for a negative number.
  const std::uint64_t limit =
      std::uint64_t{std::numeric_limits<std::int64_t>::max()} + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // This checks that magnitude × 10 + digit ≤ limit without ever computing a value past the
    // limit.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // -(2^63) has no positive counterpart, so negate in unsigned arithmetic.
  return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
}

// A text outside the double range becomes a signed infinity or zero, chosen by where its first
// non-zero digit falls: "1e400" gives +infinity, and "-1e-400" gives -0.0.
std::optional<double> JsonValue::number_as_f64() const {
  const Number* number = std::get_if<Number>(&storage_);
  if (number == nullptr) return std::nullopt;
  const std::string& text = number->text;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc{} && end == text.data() + text.size()) return value;
  if (error != std::errc::result_out_of_range) return std::nullopt;  // not a stored number text
  // from_chars leaves the value alone when the result does not fit; a
  // non-zero leading digit far above the units means overflow, far below
  // means underflow.
  const bool negative = text[0] == '-';
  const double magnitude = leading_digit_exponent(text) > 0
                               ? std::numeric_limits<double>::infinity()
                               : 0.0;
  return negative ? -magnitude : magnitude;
}

// Holds only when both values are of the same kind and have equal contents, by that kind's own
// equality. For objects that is the order-free comparison above.
bool operator==(const JsonValue& a, const JsonValue& b) { return a.storage_ == b.storage_; }

// ---------------------------------------------------------------------------

ErrorText json_error_at(std::string_view text, std::size_t index, std::string_view what) {
  std::size_t line = 1, column = 0;
  if (!text.empty()) {
    // Past the end: the last character, from its first byte.
    if (index >= text.size()) {
      // An index past the end stands for the last character, moved back to its lead byte so a
      // multi-byte character counts once.
      index = text.size() - 1;
      while (index > 0 && is_continuation_byte(static_cast<unsigned char>(text[index]))) --index;
    }
    // Every byte before that is not a continuation byte starts a character;
    // a line break belongs to the line it opens, at column 0.
    for (std::size_t i = 0; i < index; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n') {
        ++line;
        column = 0;
      } else if (!is_continuation_byte(c)) {
        ++column;
      }
    }
    // A reported newline counts as the start of the next line, at column 0.
    if (text[index] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  std::string message(what);
  message += " at line ";
  message += std::to_string(line);
  message += " column ";
  message += std::to_string(column);
  return ErrorText{std::move(message)};
}

// Gives an empty string for null and for any value that is not a string, so an empty result does
// not tell those cases from an empty string.
std::string string_or_empty(const JsonValue* value) {
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// Empty when `object` is not an object, lacks the key, or holds a value there that is not a
// string.
std::string member_text(const JsonValue& object, std::string_view key) { return string_or_empty(object.get(key)); }

Result<JsonValue, ErrorText> json_parse(std::string_view text) {
  return Parser(text).parse_document();
}

// The spans are cleared both before and after a failed parse, so a caller never sees spans from an
// earlier call or from a partial one.
Result<JsonValue, ErrorText> json_parse(std::string_view text, std::vector<JsonSpan>& spans) {
  spans.clear();
  Result<JsonValue, ErrorText> value = Parser(text, &spans).parse_document();
  if (value.is_error()) spans.clear();
  return value;
}

std::string json_write(const JsonValue& value) {
  std::string out;
  append_value(out, value);
  return out;
}

// Reserves room for the two quotes; escapes may still grow the string past that.
std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

void json_append(std::string& out, const JsonValue& value) { append_value(out, value); }

void json_append_quoted(std::string& out, std::string_view text) { append_quoted(out, text); }

}  // namespace merido
