#include "engine/ask/placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/ask/asked_output.hpp"
#include "engine/ask/value_texts.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"

namespace merido {
namespace {

constexpr float kListMargin = 1.25f;
constexpr float kNumberMargin = 1.5f;
constexpr std::size_t kRunLimit = 2000;

// The number of arrays met going into first elements: [1, 2] and [] are 1
// deep, [[1, 2]] and [[]] 2, a number 0.
std::size_t list_depth(const JsonValue& value) {
  std::size_t depth = 0;
  const JsonValue* at = &value;
  while (at->is_array()) {
    ++depth;
    if (at->as_array().empty()) break;
    at = &at->as_array().front();
  }
  return depth;
}

bool list_fits(const JsonValue& list, InputType type) {
  const std::size_t depth = list_depth(list);
  if (type == InputType::Vector) return depth == 1;
  return (type == InputType::Matrix || type == InputType::Edges) && depth == 2;
}

bool raw_is(const TokenList& tokens, std::size_t at, std::string_view raw) {
  return at < tokens.size() && tokens[at].raw == raw;
}

struct ListEntry {
  std::size_t position = 0;
  JsonValue value;
};

// One value of a run: a number, or a number with its power, over the tokens
// from `position` to `last`.
struct RunValue {
  std::size_t position = 0;
  std::size_t last = 0;
  double value = 0;
};

// The value that begins at `at`: an unused Number token that belongs to no
// power of another number; with a power written after it, the power's value
// (nothing when the power has none).
std::optional<RunValue> run_value(const ReadingState& state, std::size_t at) {
  const TokenList& tokens = state.tokens;
  if (at >= tokens.size() || tokens[at].kind != TokenKind::Number || state.used[at] || state.powers.inside[at]) {
    return std::nullopt;
  }
  if (const std::optional<PowerReading>& power = state.powers.at[at]) {
    if (!power->value) return std::nullopt;
    return RunValue{at, power->end - 1, *power->value};
  }
  return RunValue{at, at, tokens[at].value};
}

// A run of values from `first`: "3, 4 and 5", "3, 4, and 5"; "and" ends the
// run after the value it brings, and "and" followed by a comma after its
// value ends the run before it ("1, 2 and 3, 4" is a run of two).
std::vector<RunValue> number_run(const ReadingState& state, const RunValue& first) {
  const TokenList& tokens = state.tokens;
  std::vector<RunValue> run{first};
  for (;;) {
    std::size_t j = run.back().last + 1;
    bool comma = false;
    bool conjunction = false;
    if (raw_is(tokens, j, ",")) {
      ++j;
      comma = true;
    }
    if (j < tokens.size() && tokens[j].text == "and") {
      ++j;
      conjunction = true;
    }
    if (!comma && !conjunction) break;
    if (conjunction && raw_is(tokens, j + 1, ",")) break;
    const std::optional<RunValue> next = run_value(state, j);
    if (!next) break;
    if (run.size() >= kRunLimit) break;
    run.push_back(*next);
    if (conjunction) break;
  }
  return run;
}

std::vector<ListEntry> collect_lists(ReadingState& state, bool has_structured) {
  const TokenList& tokens = state.tokens;
  const auto paren_groups = std::count_if(tokens.begin(), tokens.end(), [](const Token& t) {
    return t.kind == TokenKind::Group && t.raw.starts_with("(");
  });
  std::vector<ListEntry> entries;
  std::size_t w = 0;
  while (w < tokens.size()) {
    const Token& token = tokens[w];
    if (state.used[w]) {
      ++w;
      continue;
    }
    if (token.kind == TokenKind::Group) {
      if (token.raw.starts_with("(") && paren_groups >= 2) {
        state.doubt.emplace_back("points written as pairs are read only by a documented form");
      }
      if (std::optional<JsonValue> list = read_number_text(token.raw)) {
        entries.push_back({w, std::move(*list)});
      } else {
        state.doubt.emplace_back("a list that is not a list of numbers");
      }
      state.used[w] = true;
      ++w;
      continue;
    }
    if (has_structured) {
      if (const std::optional<RunValue> first = run_value(state, w)) {
        const std::vector<RunValue> run = number_run(state, *first);
        if (run.size() >= 3) {
          std::vector<JsonValue> numbers;
          numbers.reserve(run.size());
          for (const RunValue& value : run) {
            numbers.push_back(input_value_json(InputValue{value.value}));
            for (std::size_t at = value.position; at <= value.last; ++at) state.used[at] = true;
          }
          entries.push_back({w, JsonValue::array(std::move(numbers))});
          w = run.back().last + 1;
          continue;
        }
      }
    }
    ++w;
  }
  return entries;
}

// An Int of `v` truncated toward zero: NaN gives 0, values beyond the 64-bit
// range the nearest limit.
std::int64_t truncate_to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

bool is_whole(double v) { return v - std::trunc(v) == 0.0; }

// The numbers that no earlier step took: unused Number tokens that are not an
// exponent, each with its power when one is written after it.
struct FreeNumber {
  std::size_t position = 0;
  std::size_t last = 0;     // the last token of the number and its power
  double value = 0;         // the number, or its power's value
  std::string raw;          // as written, power included
  std::string number_text;  // as the engine reads it: the number as written, a power's value as a float
  std::optional<UnitReading> unit;
  bool unitless = true;
  bool percent = false;
  std::vector<ContextWord> context;
};

FreeNumber free_number(const ReadingState& state, std::size_t p) {
  const TokenList& tokens = state.tokens;
  FreeNumber number;
  number.position = p;
  number.last = p;
  number.value = tokens[p].value;
  number.raw = tokens[p].raw;
  number.number_text = tokens[p].raw;
  if (const std::optional<PowerReading>& power = state.powers.at[p]) {
    number.last = power->end - 1;
    number.value = *power->value;
    number.raw = power->text;
    number.number_text = py_float_repr(number.value);
  }
  number.unit = read_unit_text(tokens, number.last);
  number.unitless = !number.unit || is_dimensionless(number.unit->unit.dimension);
  number.percent = raw_is(tokens, number.last + 1, "%");
  const std::size_t extra = number.last - p + (number.percent ? 1 : (number.unit ? number.unit->tokens : 0));
  number.context = value_context_words(tokens, p, extra);
  return number;
}

bool number_fits(const FreeNumber& number, double value, const InputSpec& input, const EngineModel& model) {
  if (const QuantityKind* kind = find_quantity_kind(model, input.kind)) {
    if (is_dimensionless(kind->dimension)) {
      if (!number.unitless) return false;
    } else if (!number.unit || !same_dimension(number.unit->unit.dimension, kind->dimension)) {
      return false;
    }
  } else if (!number.unitless) {
    return false;
  }
  return input.type != InputType::Integer || (is_whole(value) && !number.percent);
}

// Whether the lone unplaced number may go to the one required input left:
// the input takes a plain number and is described only in general terms, and
// the words near the number name no output.
// `input_words` are the input's texts as the word index read them, `words`
// the capability's.
bool lone_number_fits(const FreeNumber& number, double value, const InputSpec& input, const SlotWords& input_words,
                      const ProcedureWords& words, const ReaderIndex& index, const EngineModel& model) {
  if (const QuantityKind* kind = find_quantity_kind(model, input.kind); kind && !is_dimensionless(kind->dimension)) {
    return false;
  }
  if (input.type == InputType::Integer && !is_whole(value)) return false;
  if (!number.unitless) return false;
  for (const std::string& word : input_words.meaning.content) {
    if (!is_data_set_noun(word) && utf8_length(word) >= 2) return false;
  }
  for (const SlotWords& output : words.outputs) {
    if (context_score(number.context, output.meaning.words, index.idf) > 0.0f) return false;
  }
  return true;
}

InputValue bound_number(const FreeNumber& number, const InputSpec& input, const SlotWords& input_words,
                        const EngineModel& model) {
  if (const QuantityKind* kind = find_quantity_kind(model, input.kind); kind && !is_dimensionless(kind->dimension)) {
    return InputValue{number.number_text + " " + number.unit->text};
  }
  const double v = number.value;
  if (number.percent && input_words.meaning_lower.find("percent") == std::string::npos) return InputValue{v / 100.0};
  if (input.type == InputType::Integer) return InputValue{truncate_to_int(v)};
  return InputValue{v};
}

std::optional<std::size_t> next_slot(const Capability& capability, std::size_t from, const BindingMap& bindings,
                                     bool (*in_class)(InputType)) {
  for (std::size_t k = from; k < capability.inputs.size(); ++k) {
    const InputSpec& input = capability.inputs[k];
    if (in_class(input.type) && bindings.find(input.symbol) == nullptr) return k;
  }
  return std::nullopt;
}

std::vector<std::size_t> all_slots(const Capability& capability, const BindingMap& bindings,
                                   bool (*in_class)(InputType)) {
  std::vector<std::size_t> slots;
  for (std::optional<std::size_t> k = next_slot(capability, 0, bindings, in_class); k;
       k = next_slot(capability, *k + 1, bindings, in_class)) {
    slots.push_back(*k);
  }
  return slots;
}

}  // namespace

bool is_scalar_type(InputType type) { return is_number_type(type) || type == InputType::Integer; }

bool is_structured_type(InputType type) {
  return type == InputType::Vector || type == InputType::Matrix || type == InputType::Edges;
}

std::optional<std::size_t> next_structured_slot(const Capability& capability, std::size_t from,
                                                const BindingMap& bindings) {
  return next_slot(capability, from, bindings, is_structured_type);
}

std::optional<std::size_t> next_scalar_slot(const Capability& capability, std::size_t from,
                                            const BindingMap& bindings) {
  return next_slot(capability, from, bindings, is_scalar_type);
}

WordSet slot_word_set(const InputSpec& input) {
  WordSet words = word_set_from_list(content_words(input.meaning));
  const std::string symbol = lower_case(input.symbol);
  for (const std::string_view part : split_pieces(symbol, "_")) words.insert(normalize_word(part));
  return words;
}

const QuantityKind* find_quantity_kind(const EngineModel& model, std::string_view kind) {
  const auto found = model.kinds.find(kind);
  return found == model.kinds.end() ? nullptr : &found->second;
}

void place_lists(ReadingState& state, const ReaderIndex& index, const Capability& capability) {
  // The lists of the question; groups are read whatever the inputs, runs
  // of numbers only for a capability that takes a list.
  const bool has_structured = std::any_of(capability.inputs.begin(), capability.inputs.end(),
                                          [](const InputSpec& input) { return is_structured_type(input.type); });
  std::vector<ListEntry> entries = collect_lists(state, has_structured);
  // The structured inputs still free.
  const std::vector<std::size_t> slots = all_slots(capability, state.bindings, is_structured_type);

  // Several lists and several inputs: by the words before each list, all
  // or nothing.
  if (entries.size() >= 2 && slots.size() >= 2) {
    ProcedureWords spare;
    const ProcedureWords& words = procedure_words(index, capability, spare);
    std::vector<const WordSet*> slot_words;
    for (const std::size_t k : slots) slot_words.push_back(&words.inputs[k].words);
    ScoreMatrix matrix(entries.size(), std::vector<float>(slots.size(), 0.0f));
    bool any_score = false;
    for (std::size_t row = 0; row < entries.size(); ++row) {
      const std::vector<ContextWord> context = value_context_words(state.tokens, entries[row].position, 0);
      for (std::size_t col = 0; col < slots.size(); ++col) {
        if (!list_fits(entries[row].value, capability.inputs[slots[col]].type)) continue;
        matrix[row][col] = context_score(context, *slot_words[col], index.idf);
        any_score = any_score || matrix[row][col] > 0.0f;
      }
    }
    const Assignment assignment = assign_values_to_inputs(matrix, kListMargin);
    if (assignment.unplaced_rows.empty()) {
      for (const auto& [row, col] : assignment.pairs) {
        state.bindings.insert(capability.inputs[slots[col]].symbol, InputValue{std::move(entries[row].value)});
      }
      return;
    }
    if (any_score) state.doubt.emplace_back("which list is which is not clear from the words before them");
  }

  // In input order: a list takes the next input it fits, passing over
  // optional inputs it does not fit and stopping at a required one.
  std::size_t k = 0;
  for (ListEntry& entry : entries) {
    bool placed = false;
    while (k < slots.size()) {
      const InputSpec& input = capability.inputs[slots[k]];
      if (list_fits(entry.value, input.type)) {
        state.bindings.insert(input.symbol, InputValue{std::move(entry.value)});
        ++k;
        placed = true;
        break;
      }
      if (input.required) break;
      ++k;
    }
    if (!placed) ++state.unread;
  }
}

void place_numbers(ReadingState& state, const ReaderIndex& index, const Capability& capability,
                   const EngineModel& model) {
  const TokenList& tokens = state.tokens;
  // Free numbers; a number right after "^" is an exponent, not a value, and
  // so is every number of a power after another number. A power without a
  // value is refused with its reason, never read as its number.
  std::vector<FreeNumber> numbers;
  for (std::size_t p = 0; p < tokens.size(); ++p) {
    if (tokens[p].kind != TokenKind::Number || state.used[p] || state.powers.inside[p]) continue;
    if (p > 0 && tokens[p - 1].raw == "^") continue;
    if (const std::optional<PowerReading>& power = state.powers.at[p]; power && !power->value) {
      state.doubt.push_back(power_doubt(*power));
      continue;
    }
    numbers.push_back(free_number(state, p));
  }
  // Scalar inputs still free.
  const std::vector<std::size_t> slots = all_slots(capability, state.bindings, is_scalar_type);
  ProcedureWords spare;
  const ProcedureWords& words = procedure_words(index, capability, spare);
  std::vector<const WordSet*> slot_words;
  for (const std::size_t k : slots) slot_words.push_back(&words.inputs[k].words);

  // Each number scores on the inputs it fits by the words near it.
  ScoreMatrix matrix(numbers.size(), std::vector<float>(slots.size(), 0.0f));
  for (std::size_t row = 0; row < numbers.size(); ++row) {
    const double value = numbers[row].value;
    for (std::size_t col = 0; col < slots.size(); ++col) {
      if (number_fits(numbers[row], value, capability.inputs[slots[col]], model)) {
        matrix[row][col] = context_score(numbers[row].context, *slot_words[col], index.idf);
      }
    }
  }
  // Placement.
  Assignment assignment = assign_values_to_inputs(matrix, kNumberMargin);

  // The lone number: one number left, no word for it anywhere, and one
  // required input left.
  if (assignment.unplaced_rows.size() == 1) {
    const std::size_t row = assignment.unplaced_rows.front();
    std::vector<std::size_t> required;
    for (const std::size_t col : assignment.unfilled_columns) {
      if (capability.inputs[slots[col]].required) required.push_back(col);
    }
    const bool no_score = std::all_of(matrix[row].begin(), matrix[row].end(), [](float s) { return s == 0.0f; });
    const std::size_t slot = required.size() == 1 ? slots[required[0]] : 0;
    if (required.size() == 1 && no_score &&
        lone_number_fits(numbers[row], numbers[row].value, capability.inputs[slot],
                         words.inputs[slot], words, index, model)) {
      assignment.pairs.emplace_back(row, required[0]);
      assignment.unplaced_rows.clear();
    }
  }

  // A number whose words describe an output more than its input stays
  // placed, with a doubt.
  for (const auto& [row, col] : assignment.pairs) {
    const FreeNumber& number = numbers[row];
    const float own = context_score(number.context, *slot_words[col], index.idf);
    for (const SlotWords& output : words.outputs) {
      if (context_score(number.context, output.words, index.idf) > own) {
        state.doubt.push_back("the words before " + number.raw + " describe a result, not " +
                              capability.inputs[slots[col]].symbol);
        break;
      }
    }
  }

  // Binding, in placing order.
  for (const auto& [row, col] : assignment.pairs) {
    const InputSpec& input = capability.inputs[slots[col]];
    state.bindings.insert(input.symbol, bound_number(numbers[row], input, words.inputs[slots[col]], model));
  }
  // Numbers that found no input are counted as unread.
  state.unread += assignment.unplaced_rows.size();
}

}  // namespace merido
