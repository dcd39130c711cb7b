#include "desktop/data/catalogue.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

#include "assets/model_data.hpp"
#include "geometry/model/model.hpp"

namespace merido {

namespace {

// ---------------------------------------------------------------------------
// Reading records.
//
// The JSON reader parses a text once, into a tree and the spans of its values
// (where each value, key and closing bracket stood). Its grammar errors are
// reported exactly as everywhere else in the program. The record readers then
// walk the tree; they take the positions in their own messages from the spans,
// and from them too the keys given twice, which a tree keeps only once.

// A number literal without fraction or exponent reads as an integer.
bool is_integer_literal(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

// A parsed text: its tree and the spans of its values.
struct Document {
  std::string_view text;
  JsonValue root;
  std::vector<JsonSpan> spans;
};

// A value of a document with its span.
struct Node {
  const Document* doc;
  const JsonValue* value;
  std::size_t span;

  const JsonSpan& where() const { return doc->spans[span]; }

  ErrorText error_at(std::size_t index, std::string_view what) const { return json_error_at(doc->text, index, what); }

  // An error at the value's first character.
  ErrorText error_here(std::string_view what) const { return error_at(where().start, what); }

  // An error at an array's or object's closing bracket.
  ErrorText error_at_close(std::string_view what) const { return error_at(where().close, what); }

  // What the value is, for the messages: its kind, and for a scalar its text.
  std::string describe() const {
    switch (value->kind()) {
      case JsonKind::String: return "string " + json_quote(value->as_string());
      case JsonKind::Array: return "sequence";
      case JsonKind::Object: return "map";
      case JsonKind::Null: return "null";
      case JsonKind::Bool: return value->as_bool() ? "boolean `true`" : "boolean `false`";
      case JsonKind::Number: break;
    }
    const std::string& number = value->number_text();
    return (is_integer_literal(number) ? "integer `" : "floating point `") + number + "`";
  }

  ErrorText invalid_type(std::string_view expected) const {
    return error_here("invalid type: " + describe() + ", expected " + std::string(expected));
  }

  ErrorText invalid_value(std::string_view expected) const {
    return error_here("invalid value: " + describe() + ", expected " + std::string(expected));
  }

  // The spans of the items or members, in text order.
  std::vector<std::size_t> child_spans() const {
    std::vector<std::size_t> children;
    const std::size_t end = span + where().size;
    for (std::size_t child = span + 1; child < end; child += doc->spans[child].size) children.push_back(child);
    return children;
  }

  // The items of an array with their spans.
  std::vector<Node> items() const {
    const std::vector<JsonValue>& values = value->as_array();
    const std::vector<std::size_t> children = child_spans();
    std::vector<Node> nodes;
    nodes.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) nodes.push_back(Node{doc, &values[i], children[i]});
    return nodes;
  }
};

// A member of an object as written: its key and, unless the same key comes
// again later in the object (the tree keeps the last value only), its value.
struct Member {
  std::string_view key;
  std::size_t key_start;
  std::optional<Node> node;
};

std::vector<Member> members_of(const Node& object) {
  const std::vector<std::size_t> children = object.child_spans();
  std::vector<Member> members;
  members.reserve(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const JsonSpan& span = object.doc->spans[children[i]];
    bool repeated = false;
    for (std::size_t j = i + 1; j < children.size() && !repeated; ++j) {
      repeated = object.doc->spans[children[j]].key == span.key;
    }
    Member member{span.key, span.key_start, std::nullopt};
    if (!repeated) member.node = Node{object.doc, object.value->as_object().find(span.key), children[i]};
    members.push_back(std::move(member));
  }
  return members;
}

// The name of a style's type in the messages.
constexpr std::string_view kStyleType = "uint8_t";
// What a capability kind must be, for the messages.
constexpr std::string_view kCapabilityKindType = "\"procedure\" or \"formula\"";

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

Status read_value(const Node& in, std::string& out);
Status read_value(const Node& in, CapabilityKind& out);
Status read_value(const Node& in, std::optional<CapabilityKind>& out);
Status read_value(const Node& in, std::uint8_t& out);
Status read_value(const Node& in, JsonValue& out);
template <class T>
Status read_value(const Node& in, std::optional<T>& out);
template <class T>
Status read_value(const Node& in, std::vector<T>& out);
template <class T>
Status read_value(const Node& in, TextMap<T>& out);
template <Record R>
Status read_value(const Node& in, R& out);

Status read_value(const Node& in, std::string& out) {
  if (!in.value->is_string()) return in.invalid_type("a string");
  out = in.value->as_string();
  return {};
}

// A capability kind: the string "procedure" or "formula".
Status read_value(const Node& in, CapabilityKind& out) {
  if (!in.value->is_string()) return in.invalid_type("a string");
  const std::optional<CapabilityKind> kind = capability_kind_from_text(in.value->as_string());
  if (!kind) return in.invalid_value(kCapabilityKindType);
  out = *kind;
  return {};
}

// An optional kind is none when its field is absent or the empty text, the
// field's default; null is not a kind.
Status read_value(const Node& in, std::optional<CapabilityKind>& out) {
  if (in.value->is_string() && in.value->as_string().empty()) {
    out.reset();
    return {};
  }
  CapabilityKind kind{};
  TRY(read_value(in, kind));
  out = kind;
  return {};
}

// A style: an integer literal from 0 to 255.
Status read_value(const Node& in, std::uint8_t& out) {
  if (!in.value->is_number()) return in.invalid_type(kStyleType);
  const std::string_view number = in.value->number_text();
  if (!is_integer_literal(number)) return in.invalid_type(kStyleType);
  // JSON allows no leading zeros, so more than three digits is beyond 255;
  // "-0" is zero.
  const std::string_view digits = number.front() == '-' ? number.substr(1) : number;
  if (number.front() == '-' && digits != "0") return in.invalid_value(kStyleType);
  unsigned value = 0;
  for (char d : digits.substr(0, 4)) value = value * 10 + static_cast<unsigned>(d - '0');
  if (digits.size() > 3 || value > 255) return in.invalid_value(kStyleType);
  out = static_cast<std::uint8_t>(value);
  return {};
}

// Any JSON value, kept as it is.
Status read_value(const Node& in, JsonValue& out) {
  out = *in.value;
  return {};
}

// JSON null reads as none.
template <class T>
Status read_value(const Node& in, std::optional<T>& out) {
  if (in.value->is_null()) {
    out.reset();
    return {};
  }
  T value{};
  TRY(read_value(in, value));
  out = std::move(value);
  return {};
}

template <class T>
Status read_value(const Node& in, std::vector<T>& out) {
  if (!in.value->is_array()) return in.invalid_type("a sequence");
  for (const Node& item : in.items()) {
    T value{};
    TRY(read_value(item, value));
    out.push_back(std::move(value));
  }
  return {};
}

// A key given twice keeps the later value.
template <class T>
Status read_value(const Node& in, TextMap<T>& out) {
  if (!in.value->is_object()) return in.invalid_type("a map");
  for (const Member& member : members_of(in)) {
    if (!member.node) continue;
    T value{};
    TRY(read_value(*member.node, value));
    out.insert_or_assign(std::string(member.key), std::move(value));
  }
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

// Reads `in` into field number `index` of `out`.
template <Record R>
Status read_field(const Node& in, R& out, std::size_t index) {
  Status status;
  for_each_field(RecordLayout<R>::fields, [&](const auto& field, std::size_t i) {
    if (i == index) status = read_value(in, out.*field.member);
  });
  return status;
}

// The array form: the values of the fields in declared order. Fields that the
// array does not reach keep their defaults, which only optional ones may do.
template <Record R>
Status read_record_array(const Node& in, R& out) {
  const std::vector<Node> items = in.items();
  std::size_t count = 0;
  for (const Node& item : items) {
    if (count == field_count<R>) return item.error_here("trailing characters");
    TRY(read_field(item, out, count));
    ++count;
  }
  bool short_of_required = false;
  for_each_field(RecordLayout<R>::fields, [&](const auto& field, std::size_t i) {
    if (i >= count && field.required) short_of_required = true;
  });
  if (short_of_required) {
    return in.error_at_close("invalid length " + std::to_string(count) + ", expected " + expected_length<R>());
  }
  return {};
}

// The object form: fields by name in any order; keys that name no field are
// skipped with their values. A field given twice is refused at its second key.
template <Record R>
Status read_record_object(const Node& in, R& out) {
  std::array<bool, field_count<R>> seen{};
  for (const Member& member : members_of(in)) {
    std::optional<std::size_t> index;
    for_each_field(RecordLayout<R>::fields, [&](const auto& field, std::size_t i) {
      if (field.name == member.key) index = i;
    });
    if (!index) continue;
    if (seen[*index]) return in.error_at(member.key_start, "duplicate field `" + std::string(member.key) + "`");
    seen[*index] = true;
    // An earlier copy of a field given again is not read: the error at the
    // copy that follows reports it.
    if (member.node) TRY(read_field(*member.node, out, *index));
  }
  std::optional<std::string_view> missing;
  for_each_field(RecordLayout<R>::fields, [&](const auto& field, std::size_t i) {
    if (!missing && field.required && !seen[i]) missing = field.name;
  });
  if (missing) return in.error_at_close("missing field `" + std::string(*missing) + "`");
  return {};
}

template <Record R>
Status read_value(const Node& in, R& out) {
  if (in.value->is_array()) return read_record_array(in, out);
  if (in.value->is_object() && RecordLayout<R>::shape == Shape::Record) return read_record_object(in, out);
  return in.invalid_type(expected_record<R>());
}

// Parses a whole text and reads its value into `out` with `read`.
template <class T, class Read>
Result<T, ErrorText> read_document(std::string_view text, Read read) {
  Document doc{text, {}, {}};
  doc.root = TRY(json_parse(text, doc.spans));
  T out{};
  TRY(read(Node{&doc, &doc.root, 0}, out));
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
  return read_document<std::vector<IndexModel>>(text, [](const Node& in, std::vector<IndexModel>& kept) -> Status {
    // Each entry is read whole, then dropped unless it is the served model's.
    if (!in.value->is_array()) return in.invalid_type("a sequence");
    for (const Node& entry : in.items()) {
      IndexModel model;
      TRY(read_value(entry, model));
      if (model.id == kServedModelId) kept.push_back(std::move(model));
    }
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

std::string window_title(std::span<const IndexModel> index) {
  const IndexModel* model = find_index_model(index, kServedModelId);
  if (model == nullptr) return "MERIDO";
  return "MERIDO " + model->display;
}

std::string window_title() { return window_title(built_in_index()); }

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
      text, [](const Node& in, ModelDescriptor& descriptor) { return read_value(in, descriptor); });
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
