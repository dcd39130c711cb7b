// The catalogue data: the index of models and the model descriptor.
//
// Both are JSON texts compiled into the program. The index lists, per model,
// its topics and their capabilities with titles and kinds; the descriptor holds
// the page data of every capability of one served model. Each is read once per
// process, on first use, and shared read-only by every thread afterwards.
//
// Every record is read by one set of rules: a JSON object whose keys name the
// record's fields in any order (unknown keys skipped, a repeated field key an
// error, a missing required field an error), or a JSON array of the field
// values in their declared order. The readers take the text as a parameter, so
// any text can be checked the way the bundled ones are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/base/result.hpp"
#include "engine/base/text.hpp"
#include "engine/core/pack.hpp"

namespace merido {

// The id of the one model this program serves: the index keeps its entry only,
// and `--open <model>/<capability>` names it.
inline constexpr std::string_view kServedModelId = "geometry";

// ---------------------------------------------------------------------------
// Index of models.

// One capability of a topic: key, title and kind, written in the text as an
// array of exactly three strings; the kind's text is "procedure" or "formula".
struct CapEntry {
  std::string key;
  std::string title;
  CapabilityKind kind = CapabilityKind::Procedure;
};

struct IndexTopic {
  std::string name;
  std::vector<CapEntry> caps;
};

struct IndexModel {
  std::string id;
  std::string display;
  std::string field;
  std::string summary;
  std::string version;
  std::vector<IndexTopic> topics;
};

// Reads an index text (a JSON array of models) and keeps the models whose id is
// the served model's, in their order; every other entry is read, then dropped.
// An error reads "<what> at line <L> column <C>".
Result<std::vector<IndexModel>, ErrorText> read_index(std::string_view text);

// The kept models of `text`; a text that does not read stops the program with
// "the bundled index is valid: " and the reader's message.
std::vector<IndexModel> index_or_stop(std::string_view text);

// The index of models built into the program. The first call, from any thread,
// reads it (concurrent first callers wait); every call returns the same list.
const std::vector<IndexModel>& built_in_index();

// The first model of `models` whose id equals `id` byte for byte, or null.
const IndexModel* find_index_model(std::span<const IndexModel> models, std::string_view id);
// The same in the built-in index.
const IndexModel* find_index_model(std::string_view id);

// The program's own version, shown in the version line and the self-test's
// report.
inline constexpr std::string_view kAppVersion = "1.2.0";

// The program's title: "MERIDO {}" with the display name of the served model
// in `index`; "MERIDO" alone when `index` has no such model.
std::string window_title(std::span<const IndexModel> index);
// The same for the built-in index.
std::string window_title();

// A capability found in a model of the index: its entry (title, kind) and the
// topic that holds it. Both point into the model searched.
struct IndexCapability {
  const CapEntry* cap;
  const IndexTopic* topic;
};

// The first cap entry with `key`, topics and entries in stored order; none when
// no topic holds the key.
std::optional<IndexCapability> find_index_capability(const IndexModel& model, std::string_view key);

// ---------------------------------------------------------------------------
// Model descriptor.

// One run of a plain-text equation: its text and its style (0 normal, 1 raised,
// 2 lowered; any value up to 255 reads).
struct EqRun {
  std::string text;
  std::uint8_t style = 0;
};

struct Output {
  std::string symbol;
  std::string meaning;
  std::string unit;
};

// A worked-example value: the text to put into an input and its unit text.
struct ExampleValue {
  std::string value;
  std::string unit;
};

// TextHash lets the maps below be searched with a string_view, without a
// temporary key.
template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

struct CapData {
  std::string name;
  std::optional<CapabilityKind> kind;  // none when the record has no kind
  std::string purpose;
  std::vector<EqRun> eq;
  std::optional<JsonValue> math;  // a formula tree, kept as read
  std::vector<JsonValue> conditions;
  std::vector<std::optional<JsonValue>> cond_math;  // aligned with conditions
  std::vector<Output> outputs;
  std::string question;
  std::optional<std::string> target;
  TextMap<ExampleValue> example;  // input name → value
};

struct Explain {
  std::optional<std::string> short_;  // the "short" template
  std::optional<std::string> standard;
};

struct ModelDescriptor {
  std::string id;
  std::string dist;
  std::string display;
  std::string version;
  TextMap<CapData> caps;        // capability key → page data
  TextMap<Explain> explain;     // capability key → explanation templates
};

// A model that the program serves: its id, the accessor of its engine model
// (initialised on first use) and its descriptor text.
struct ModelEntry {
  std::string_view id;
  const EngineModel& (*engine)();
  std::string_view descriptor_text;
};

// The served models, in a fixed order: exactly one entry, "geometry".
std::span<const ModelEntry> served_models();

// Reads a descriptor text. An error reads "<what> at line <L> column <C>".
// Within `caps`, `explain` and `example` a key given twice keeps its later value.
Result<ModelDescriptor, ErrorText> read_model_descriptor(std::string_view text);

// The descriptor of `text`, or the empty descriptor (every text empty, both
// maps empty) when it does not read.
ModelDescriptor descriptor_or_empty(std::string_view text);

// The descriptor of a served model, read from its text on first use (once per
// process; concurrent first callers wait). A text that does not read gives the
// empty descriptor, silently. An entry whose id no served model has gives the
// empty descriptor too.
const ModelDescriptor& model_descriptor(const ModelEntry& entry);

const CapData* find_cap(const ModelDescriptor& descriptor, std::string_view key);
const Explain* find_explain(const ModelDescriptor& descriptor, std::string_view key);

}  // namespace merido
