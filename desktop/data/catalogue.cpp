#include "desktop/data/catalogue.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

#include "assets/model_data.hpp"
#include "geometry/frame/model.hpp"

namespace merido {

namespace {

// ---------------------------------------------------------------------------
// Reading records.
//
// A text is read in two passes. The JSON reader checks the whole text first,
// so its grammar errors are reported exactly as everywhere else in the
// program. The record reader then walks the same text with a cursor. It does
// not read from the parsed tree because a tree has lost what the rules need:
// an object keeps one member per key there, so a field given twice could not
// be told from a field given once, and no value knows where it stood in the
// text, which every error message reports. The cursor only ever walks text that
// the JSON reader accepted, so it can find the end of a value without
// re-checking it; strings and raw values are decoded by the JSON reader.

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

// "<what> at line <L> column <C>" for the character at `index`, counted as the
// JSON reader counts: lines split at LF, columns in characters from 1, and a LF
// at column 0 of the line that it opens.
ErrorText located(std::string_view text, std::size_t index, std::string_view what) {
  if (index >= text.size()) index = text.empty() ? 0 : text.size() - 1;
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 0;
    } else if (!is_continuation_byte(c)) {
      ++column;
    }
  }
  if (text.empty()) {
    column = 0;
  } else if (text[index] == '\n') {
    ++line;
    column = 0;
  } else {
    ++column;
  }
  std::string message(what);
  message += " at line ";
  message += std::to_string(line);
  message += " column ";
  message += std::to_string(column);
  return ErrorText{std::move(message)};
}

// A number literal without fraction or exponent reads as an integer.
bool is_integer_literal(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

// A walk over a text that the JSON reader has accepted.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // The position of the next token.
  std::size_t position() {
    skip_space();
    return pos_;
  }

  // The first character of the next token.
  char peek() { return text_[position()]; }

  ErrorText error_at(std::size_t index, std::string_view what) const { return located(text_, index, what); }
  ErrorText error_here(std::string_view what) { return error_at(position(), what); }

  // "invalid type" for the value at the cursor.
  ErrorText invalid_type(std::string_view expected) {
    std::string what = "invalid type: ";
    what += describe_next();
    what += ", expected ";
    what += expected;
    return error_here(what);
  }

  // "invalid value" for the value at the cursor.
  ErrorText invalid_value(std::string_view expected) {
    std::string what = "invalid value: ";
    what += describe_next();
    what += ", expected ";
    what += expected;
    return error_here(what);
  }

  // Steps into the array or object at the cursor.
  void open() {
    skip_space();
    ++pos_;
  }

  // After an opening bracket or an element: true when another element follows
  // (its separating comma consumed), false at the closing bracket, which stays.
  bool has_next() {
    const char c = peek();
    if (c == ']' || c == '}') return false;
    if (c == ',') {
      ++pos_;
      skip_space();
    }
    return true;
  }

  // Steps over the closing bracket at the cursor.
  void close() {
    skip_space();
    ++pos_;
  }

  // The text of the value at the cursor, stepping over it.
  std::string_view take_value_text() {
    const std::size_t start = position();
    pos_ = end_of_value(start);
    return text_.substr(start, pos_ - start);
  }

  // The text of the value at the cursor, which stays.
  std::string_view next_value_text() {
    const std::size_t start = position();
    return text_.substr(start, end_of_value(start) - start);
  }

  void skip_value() { (void)take_value_text(); }

  // The value at the cursor as a JSON value, stepping over it.
  JsonValue take_raw() { return MUST(json_parse(take_value_text())); }

  // The decoded string at the cursor (which must be a string), stepping over it.
  std::string take_string() { return take_raw().as_string(); }

  // An object member's key and its colon.
  std::string take_key() {
    std::string key = take_string();
    skip_space();
    ++pos_;  // the colon
    return key;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && is_json_space(text_[pos_])) ++pos_;
  }

  std::size_t end_of_string(std::size_t p) const {
    ++p;
    while (text_[p] != '"') p += text_[p] == '\\' ? 2 : 1;
    return p + 1;
  }

  std::size_t end_of_value(std::size_t p) const {
    const char c = text_[p];
    if (c == '"') return end_of_string(p);
    if (c == '[' || c == '{') {
      std::size_t depth = 0;
      for (;;) {
        const char d = text_[p];
        if (d == '"') {
          p = end_of_string(p);
          continue;
        }
        if (d == '[' || d == '{') {
          ++depth;
        } else if ((d == ']' || d == '}') && --depth == 0) {
          return p + 1;
        }
        ++p;
      }
    }
    // A number or a literal runs to the next delimiter.
    while (p < text_.size() && !is_json_space(text_[p]) && text_[p] != ',' && text_[p] != ']' &&
           text_[p] != '}' && text_[p] != ':') {
      ++p;
    }
    return p;
  }

  // What the value at the cursor is, for the messages: its kind, and for a
  // scalar its text.
  std::string describe_next() {
    const std::string_view value = next_value_text();
    switch (value.front()) {
      case '"': return "string " + json_quote(MUST(json_parse(value)).as_string());
      case '[': return "sequence";
      case '{': return "map";
      case 'n': return "null";
      case 't':
      case 'f': return "boolean `" + std::string(value) + "`";
      default:
        return (is_integer_literal(value) ? "integer `" : "floating point `") + std::string(value) + "`";
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The name of a style's type in the messages.
constexpr std::string_view kStyleType = "uint8_t";

// ---- Record descriptions.

// A field of record R held in its member M.
template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  bool required;
};

template <class R, class M>
constexpr Field<R, M> required_field(std::string_view name, M R::*member) {
  return {name, member, true};
}

template <class R, class M>
constexpr Field<R, M> optional_field(std::string_view name, M R::*member) {
  return {name, member, false};
}

// A record reads from an object by field name or from an array in field
// order; a fixed tuple (a pair or a triple) reads from an array only, and
// always needs every value.
enum class Shape { Record, Tuple };

// Each readable record type describes itself: its shape, its name in the
// messages and its fields in declared order.
template <class R>
struct RecordLayout;

template <>
struct RecordLayout<CapEntry> {
  static constexpr Shape shape = Shape::Tuple;
  static constexpr std::string_view name = "a tuple of size 3";
  static constexpr auto fields = std::tuple{
      required_field("key", &CapEntry::key),
      required_field("title", &CapEntry::title),
      required_field("kind", &CapEntry::kind),
  };
};

template <>
struct RecordLayout<IndexTopic> {
  static constexpr Shape shape = Shape::Record;
  static constexpr std::string_view name = "IndexTopic";
  static constexpr auto fields = std::tuple{
      required_field("name", &IndexTopic::name),
      required_field("caps", &IndexTopic::caps),
  };
};

template <>
struct RecordLayout<IndexModel> {
  static constexpr Shape shape = Shape::Record;
  static constexpr std::string_view name = "IndexModel";
  static constexpr auto fields = std::tuple{
      required_field("id", &IndexModel::id),
      required_field("display", &IndexModel::display),
      required_field("field", &IndexModel::field),
      required_field("summary", &IndexModel::summary),
      required_field("version", &IndexModel::version),
      required_field("topics", &IndexModel::topics),
  };
};

template <>
struct RecordLayout<EqRun> {
  static constexpr Shape shape = Shape::Tuple;
  static constexpr std::string_view name = "a tuple of size 2";
  static constexpr auto fields = std::tuple{
      required_field("text", &EqRun::text),
      required_field("style", &EqRun::style),
  };
};

template <>
struct RecordLayout<ExampleValue> {
  static constexpr Shape shape = Shape::Tuple;
  static constexpr std::string_view name = "a tuple of size 2";
  static constexpr auto fields = std::tuple{
      required_field("value", &ExampleValue::value),
      required_field("unit", &ExampleValue::unit),
  };
};

template <>
struct RecordLayout<Output> {
  static constexpr Shape shape = Shape::Record;
  static constexpr std::string_view name = "Output";
  static constexpr auto fields = std::tuple{
      optional_field("symbol", &Output::symbol),
      optional_field("meaning", &Output::meaning),
      optional_field("unit", &Output::unit),
  };
};

template <>
struct RecordLayout<Explain> {
  static constexpr Shape shape = Shape::Record;
  static constexpr std::string_view name = "Explain";
  static constexpr auto fields = std::tuple{
      optional_field("short", &Explain::short_),
      optional_field("standard", &Explain::standard),
  };
};

template <>
struct RecordLayout<CapData> {
  static constexpr Shape shape = Shape::Record;
  static constexpr std::string_view name = "CapData";
  static constexpr auto fields = std::tuple{
      required_field("name", &CapData::name),
      optional_field("kind", &CapData::kind),
      optional_field("purpose", &CapData::purpose),
      optional_field("eq", &CapData::eq),
      optional_field("math", &CapData::math),
      optional_field("conditions", &CapData::conditions),
      optional_field("cond_math", &CapData::cond_math),
      optional_field("outputs", &CapData::outputs),
      optional_field("question", &CapData::question),
      optional_field("target", &CapData::target),
      optional_field("example", &CapData::example),
  };
};

template <>
struct RecordLayout<ModelDescriptor> {
  static constexpr Shape shape = Shape::Record;
  static constexpr std::string_view name = "ModelDescriptor";
  static constexpr auto fields = std::tuple{
      required_field("id", &ModelDescriptor::id),
      optional_field("dist", &ModelDescriptor::dist),
      required_field("display", &ModelDescriptor::display),
      optional_field("version", &ModelDescriptor::version),
      required_field("caps", &ModelDescriptor::caps),
      optional_field("explain", &ModelDescriptor::explain),
  };
};

template <class R>
concept Record = requires { RecordLayout<R>::fields; };

// ---- Value readers, one per kind of value; they call each other.

using Status = Result<void, ErrorText>;

Status read_value(Cursor& in, std::string& out);
Status read_value(Cursor& in, std::uint8_t& out);
Status read_value(Cursor& in, JsonValue& out);
template <class T>
Status read_value(Cursor& in, std::optional<T>& out);
template <class T>
Status read_value(Cursor& in, std::vector<T>& out);
template <class T>
Status read_value(Cursor& in, TextMap<T>& out);
template <Record R>
Status read_value(Cursor& in, R& out);

Status read_value(Cursor& in, std::string& out) {
  if (in.peek() != '"') return in.invalid_type("a string");
  out = in.take_string();
  return {};
}

// A style: an integer literal from 0 to 255.
Status read_value(Cursor& in, std::uint8_t& out) {
  const char c = in.peek();
  if (c != '-' && !is_digit(c)) return in.invalid_type(kStyleType);
  const std::string_view number = in.next_value_text();
  if (!is_integer_literal(number)) return in.invalid_type(kStyleType);
  // JSON allows no leading zeros, so more than three digits is beyond 255;
  // "-0" is zero.
  const std::string_view digits = number.front() == '-' ? number.substr(1) : number;
  if (number.front() == '-' && digits != "0") return in.invalid_value(kStyleType);
  unsigned value = 0;
  for (char d : digits.substr(0, 4)) value = value * 10 + static_cast<unsigned>(d - '0');
  if (digits.size() > 3 || value > 255) return in.invalid_value(kStyleType);
  out = static_cast<std::uint8_t>(value);
  in.skip_value();
  return {};
}

// Any JSON value, kept as it is.
Status read_value(Cursor& in, JsonValue& out) {
  out = in.take_raw();
  return {};
}

// JSON null reads as none.
template <class T>
Status read_value(Cursor& in, std::optional<T>& out) {
  if (in.peek() == 'n') {
    in.skip_value();
    out.reset();
    return {};
  }
  T value{};
  TRY(read_value(in, value));
  out = std::move(value);
  return {};
}

template <class T>
Status read_value(Cursor& in, std::vector<T>& out) {
  if (in.peek() != '[') return in.invalid_type("a sequence");
  in.open();
  while (in.has_next()) {
    T item{};
    TRY(read_value(in, item));
    out.push_back(std::move(item));
  }
  in.close();
  return {};
}

// A key given twice keeps the later value.
template <class T>
Status read_value(Cursor& in, TextMap<T>& out) {
  if (in.peek() != '{') return in.invalid_type("a map");
  in.open();
  while (in.has_next()) {
    std::string key = in.take_key();
    T value{};
    TRY(read_value(in, value));
    out.insert_or_assign(std::move(key), std::move(value));
  }
  in.close();
  return {};
}

// Calls f(field, index) for each field in declared order.
template <class Fields, class F>
void for_each_field(const Fields& fields, F&& f) {
  std::apply(
      [&](const auto&... field) {
        std::size_t index = 0;
        (f(field, index++), ...);
      },
      fields);
}

template <Record R>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cv_t<decltype(RecordLayout<R>::fields)>>;

// The record's name after "expected" in a type error.
template <Record R>
std::string expected_record() {
  if constexpr (RecordLayout<R>::shape == Shape::Tuple) {
    return std::string(RecordLayout<R>::name);
  } else {
    return "struct " + std::string(RecordLayout<R>::name);
  }
}

// The record's name after "expected" in a length error.
template <Record R>
std::string expected_length() {
  if constexpr (RecordLayout<R>::shape == Shape::Tuple) {
    return std::string(RecordLayout<R>::name);
  } else {
    return "struct " + std::string(RecordLayout<R>::name) + " with " + std::to_string(field_count<R>) +
           " elements";
  }
}

// Reads the value at the cursor into field number `index` of `out`.
template <Record R>
Status read_field(Cursor& in, R& out, std::size_t index) {
  Status status;
  for_each_field(RecordLayout<R>::fields, [&](const auto& field, std::size_t i) {
    if (i == index) status = read_value(in, out.*field.member);
  });
  return status;
}

// The array form: the values of the fields in declared order. Fields that the
// array does not reach keep their defaults, which only optional ones may do.
template <Record R>
Status read_record_array(Cursor& in, R& out) {
  in.open();
  std::size_t count = 0;
  while (in.has_next()) {
    if (count == field_count<R>) return in.error_here("trailing characters");
    TRY(read_field(in, out, count));
    ++count;
  }
  bool short_of_required = false;
  for_each_field(RecordLayout<R>::fields, [&](const auto& field, std::size_t i) {
    if (i >= count && field.required) short_of_required = true;
  });
  if (short_of_required) {
    return in.error_here("invalid length " + std::to_string(count) + ", expected " + expected_length<R>());
  }
  in.close();
  return {};
}

// The object form: fields by name in any order; keys that name no field are
// skipped with their values.
template <Record R>
Status read_record_object(Cursor& in, R& out) {
  in.open();
  std::array<bool, field_count<R>> seen{};
  while (in.has_next()) {
    const std::size_t key_position = in.position();
    const std::string key = in.take_key();
    std::optional<std::size_t> index;
    for_each_field(RecordLayout<R>::fields, [&](const auto& field, std::size_t i) {
      if (field.name == key) index = i;
    });
    if (!index) {
      in.skip_value();
      continue;
    }
    if (seen[*index]) return in.error_at(key_position, "duplicate field `" + key + "`");
    seen[*index] = true;
    TRY(read_field(in, out, *index));
  }
  std::optional<std::string_view> missing;
  for_each_field(RecordLayout<R>::fields, [&](const auto& field, std::size_t i) {
    if (!missing && field.required && !seen[i]) missing = field.name;
  });
  if (missing) return in.error_here("missing field `" + std::string(*missing) + "`");
  in.close();
  return {};
}

template <Record R>
Status read_value(Cursor& in, R& out) {
  const char c = in.peek();
  if (c == '[') return read_record_array(in, out);
  if (c == '{' && RecordLayout<R>::shape == Shape::Record) return read_record_object(in, out);
  return in.invalid_type(expected_record<R>());
}

// Reads a whole text into `out` with `read`, after the JSON reader has checked
// it (trailing characters after the value included).
template <class T, class Read>
Result<T, ErrorText> read_document(std::string_view text, Read read) {
  (void)TRY(json_parse(text));
  Cursor in(text);
  T out{};
  TRY(read(in, out));
  return out;
}

// ---------------------------------------------------------------------------
// The descriptor slots: one per served model, each read once.

struct DescriptorSlot {
  std::once_flag once;
  ModelDescriptor descriptor;
};

}  // namespace

// ---------------------------------------------------------------------------
// Index of models.

Result<std::vector<IndexModel>, ErrorText> read_index(std::string_view text) {
  return read_document<std::vector<IndexModel>>(text, [](Cursor& in, std::vector<IndexModel>& kept) -> Status {
    // Each entry is read whole, then dropped unless it is the served model's,
    // so the other models never stay in memory together.
    if (in.peek() != '[') return in.invalid_type("a sequence");
    in.open();
    while (in.has_next()) {
      IndexModel model;
      TRY(read_value(in, model));
      if (model.id == kServedModelId) kept.push_back(std::move(model));
    }
    in.close();
    return {};
  });
}

std::vector<IndexModel> index_or_stop(std::string_view text) {
  Result<std::vector<IndexModel>, ErrorText> index = read_index(text);
  if (index.is_error()) {
    // The index is built into the program: an index that does not read is a
    // defect of the build, never of anything a user did.
    std::fprintf(stderr, "the bundled index is valid: %s\n", json_quote(index.error().text).c_str());
    std::fflush(stderr);
    std::abort();
  }
  return index.release_value();
}

const std::vector<IndexModel>& built_in_index() {
  // Initialised once, on the first call; threads arriving meanwhile wait, and
  // nothing writes to it afterwards.
  static const std::vector<IndexModel> index = index_or_stop(model_index_text());
  return index;
}

const IndexModel* find_index_model(std::span<const IndexModel> models, std::string_view id) {
  for (const IndexModel& model : models) {
    if (model.id == id) return &model;
  }
  return nullptr;
}

const IndexModel* find_index_model(std::string_view id) { return find_index_model(built_in_index(), id); }

std::optional<IndexCapability> find_index_capability(const IndexModel& model, std::string_view key) {
  for (const IndexTopic& topic : model.topics) {
    for (const CapEntry& cap : topic.caps) {
      if (cap.key == key) return IndexCapability{&cap, &topic};
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Model descriptor.

std::span<const ModelEntry> served_models() {
  static const std::array<ModelEntry, 1> entries{
      ModelEntry{kServedModelId, &geometry_model, geometry_descriptor_text()},
  };
  return entries;
}

Result<ModelDescriptor, ErrorText> read_model_descriptor(std::string_view text) {
  return read_document<ModelDescriptor>(
      text, [](Cursor& in, ModelDescriptor& descriptor) { return read_value(in, descriptor); });
}

ModelDescriptor descriptor_or_empty(std::string_view text) {
  // A descriptor that does not read leaves the empty one: pages then show no
  // worked example and answers no explanation, and the program goes on.
  Result<ModelDescriptor, ErrorText> read = read_model_descriptor(text);
  if (read.is_error()) return ModelDescriptor{};
  return read.release_value();
}

const ModelDescriptor& model_descriptor(const ModelEntry& entry) {
  static const ModelDescriptor empty;
  const std::span<const ModelEntry> models = served_models();
  static std::vector<DescriptorSlot> slots(models.size());
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (models[i].id != entry.id) continue;
    DescriptorSlot& slot = slots[i];
    std::call_once(slot.once, [&] { slot.descriptor = descriptor_or_empty(models[i].descriptor_text); });
    return slot.descriptor;
  }
  return empty;
}

const CapData* find_cap(const ModelDescriptor& descriptor, std::string_view key) {
  const auto found = descriptor.caps.find(key);
  return found == descriptor.caps.end() ? nullptr : &found->second;
}

const Explain* find_explain(const ModelDescriptor& descriptor, std::string_view key) {
  const auto found = descriptor.explain.find(key);
  return found == descriptor.explain.end() ? nullptr : &found->second;
}

}  // namespace merido
