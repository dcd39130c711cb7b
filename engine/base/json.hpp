// The engine's JSON values, reader and writer.
//
// Objects keep their members in insertion order, so a document that is read and
// written again keeps its layout. Numbers keep the text they were written with
// ("2.0" stays "2.0", "1E400" stays "1E400"); callers choose how to read them.
// Strings hold UTF-8. Errors are values: nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/result.hpp"

namespace merido {

// The enumerators follow the order of JsonValue's storage alternatives.
enum class JsonKind { Null, Bool, Number, String, Array, Object };

class JsonValue;

// Members in insertion order, each key once.
class JsonObject {
 public:
  using Member = std::pair<std::string, JsonValue>;
  using const_iterator = std::vector<Member>::const_iterator;

  JsonObject();
  JsonObject(const JsonObject& other);
  JsonObject(JsonObject&& other) noexcept;
  JsonObject& operator=(const JsonObject& other);
  JsonObject& operator=(JsonObject&& other) noexcept;
  ~JsonObject();

  // A new key goes last; a key already present keeps its position and takes
  // the new value.
  void insert(std::string key, JsonValue value);

  const JsonValue* find(std::string_view key) const;
  JsonValue* find(std::string_view key);
  bool contains(std::string_view key) const;

  std::size_t size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;

  // The same keys with equal values; the order of the members is not compared.
  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  struct KeyIndex;

  std::optional<std::size_t> position_of(std::string_view key) const;
  void rebuild_index(std::size_t slot_count);

  std::vector<Member> members_;
  // A hash table of positions in members_, kept once the object is too big
  // for a linear scan; null while it is small.
  std::unique_ptr<KeyIndex> index_;
};

class JsonValue {
 public:
  JsonValue() = default;  // null

  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool value);
  static JsonValue number_from_i64(std::int64_t value);
  // Nothing unless `text` is exactly one JSON number ("-0", "1.5e3"; not "+1",
  // ".5", "01", " 1").
  static std::optional<JsonValue> number_from_text(std::string text);
  static JsonValue string(std::string utf8);
  static JsonValue array(std::vector<JsonValue> items);
  static JsonValue object(JsonObject members);

  JsonKind kind() const { return static_cast<JsonKind>(storage_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }
  bool is_bool() const { return kind() == JsonKind::Bool; }
  bool is_number() const { return kind() == JsonKind::Number; }
  bool is_string() const { return kind() == JsonKind::String; }
  bool is_array() const { return kind() == JsonKind::Array; }
  bool is_object() const { return kind() == JsonKind::Object; }

  // Each accessor requires the matching kind; a mismatch is a broken invariant
  // of the caller and aborts.
  bool as_bool() const;
  const std::string& number_text() const;  // as written in the source
  const std::string& as_string() const;
  const std::vector<JsonValue>& as_array() const;
  std::vector<JsonValue>& as_array();
  const JsonObject& as_object() const;
  JsonObject& as_object();

  // The member `key` of an object; null when this is not an object or has no
  // such member.
  const JsonValue* get(std::string_view key) const;

  // The value of an integer literal (no '.', 'e' or 'E') that fits in 64 bits;
  // nothing for any other number and for other kinds.
  std::optional<std::int64_t> number_as_i64() const;
  // The nearest double (ties to even); a magnitude beyond the double range gives
  // an infinity, one below it a zero, each with the number's sign. Nothing for
  // other kinds.
  std::optional<double> number_as_f64() const;

  // Structural, with objects compared as JsonObject does; numbers are equal
  // when their texts are.
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  struct Number {
    std::string text;
    bool operator==(const Number&) const = default;
  };
  using Storage = std::variant<std::monostate, bool, Number, std::string,
                               std::vector<JsonValue>, JsonObject>;

  // Builds the alternative in place, with no variant temporary to move.
  template <class T, class Arg>
  JsonValue(std::in_place_type_t<T> type, Arg&& arg) : storage_(type, std::forward<Arg>(arg)) {}

  Storage storage_;
};

// Defined here, where JsonValue is complete, since they need the member type.
inline std::size_t JsonObject::size() const { return members_.size(); }
inline bool JsonObject::empty() const { return members_.empty(); }
inline JsonObject::const_iterator JsonObject::begin() const { return members_.begin(); }
inline JsonObject::const_iterator JsonObject::end() const { return members_.end(); }

// Reads a whole text holding one JSON value (RFC 8259, UTF-8), with optional
// white space around it. An error reads "<what> at line <L> column <C>", the
// position being that of the offending character: lines split at LF, columns
// count characters from 1, and a LF itself sits at column 0 of the line it
// opens. At the end of the input the position is that of the last character;
// "" gives line 1 column 0. Nesting is limited to 512 levels.
Result<JsonValue, ErrorText> json_parse(std::string_view text);

// Where one value of a document stood in its text. A tree keeps neither
// positions nor a key given twice, and a reader that reports the positions of
// its own errors needs both.
struct JsonSpan {
  std::size_t start = 0;      // the value's first byte
  std::size_t close = 0;      // an array's or object's closing bracket
  std::size_t key_start = 0;  // an object member's key: its opening quote
  std::uint32_t size = 1;     // the spans of this value and everything in it
  std::string key;            // an object member's key, decoded
};

// The same reader, also listing the span of every value in text order: a value
// comes before its items, each item or member with everything in it before the
// next one (so the items of the value at span i start at i + 1, each next one
// `size` further). An object's members are listed as written, a key given
// twice included, though the tree keeps only its last value. On an error the
// list is empty.
Result<JsonValue, ErrorText> json_parse(std::string_view text, std::vector<JsonSpan>& spans);

// "<what> at line <L> column <C>" for the character at byte `index` of `text`,
// counted as json_parse counts; an index at or past the end stands for the
// last character, and "" gives line 1 column 0. For readers that report the
// positions of their own errors from the spans.
ErrorText json_error_at(std::string_view text, std::size_t index, std::string_view what);

// The text of `value` when it is a string; empty for anything else or none.
std::string string_or_empty(const JsonValue* value);
// The text of the member `key` of `object` when it is a string; empty when
// there is no such member or it is no string.
std::string member_text(const JsonValue& object, std::string_view key);

// The key comparisons that object lookups (insert, find, contains) have made on
// the calling thread since it started: the measure tests and benchmarks use to
// show that a lookup in a large object stays short.
std::size_t json_key_comparisons();

// Compact JSON text: no white space, members in their stored order, numbers
// with their stored text.
std::string json_write(const JsonValue& value);

// `text` as a JSON string literal, quotes included: '"', '\' and the control
// characters escaped, every other character written as itself.
std::string json_quote(std::string_view text);

// The same two texts appended to `out`, for a writer that builds a larger text
// in one buffer.
void json_append(std::string& out, const JsonValue& value);
void json_append_quoted(std::string& out, std::string_view text);

}  // namespace merido
