#include "engine/ask/procedure_reader.hpp"

#include <utility>

#include "engine/ask/asked_output.hpp"
#include "engine/ask/asked_target.hpp"
#include "engine/ask/fit_checks.hpp"
#include "engine/ask/placement.hpp"
#include "engine/ask/value_texts.hpp"
#include "engine/runtime/num.hpp"

namespace merido {
namespace {

bool ends_word_value(const TokenList& tokens, std::size_t at) {
  if (at >= tokens.size()) return true;
  const Token& t = tokens[at];
  return t.raw == "." || t.raw == "," || t.raw == ";" || t.raw == "?" || t.raw == "!" || t.text == "and";
}

const InputSpec* input_named(const Capability& capability, const ProcedureWords& words,
                             std::string_view lower_symbol) {
  for (std::size_t k = 0; k < capability.inputs.size(); ++k) {
    if (words.inputs[k].symbol_lower == lower_symbol) return &capability.inputs[k];
  }
  return nullptr;
}

// The value of `name = v` for `input`, or nothing (with a doubt when the
// value is written in a way that cannot be this input's).
std::optional<InputValue> assigned_value(ReadingState& state, const InputSpec& input, std::size_t i,
                                         const EngineModel& model) {
  const TokenList& tokens = state.tokens;
  const Token& v = tokens[i + 2];
  const QuantityKind* kind = find_quantity_kind(model, input.kind);
  const bool dimensioned = kind != nullptr && !is_dimensionless(kind->dimension);
  switch (v.kind) {
    case TokenKind::Word:
      if (input.type != InputType::Choice && input.type != InputType::Text) return std::nullopt;
      if (ends_word_value(tokens, i + 3)) return InputValue{v.raw};
      state.doubt.push_back(input.symbol + " is written as an expression this reader does not read");
      return std::nullopt;
    case TokenKind::Number: {
      if (!is_scalar_type(input.type)) return std::nullopt;
      // The number, or the power written after it; a power without a value
      // is left to the number step, which says why.
      std::size_t last = i + 2;
      double value = v.value;
      std::string number_text = v.raw;
      if (const std::optional<PowerReading>& power = state.powers.at[i + 2]) {
        if (!power->value) return std::nullopt;
        last = power->end - 1;
        value = *power->value;
        number_text = py_float_repr(value);
      }
      const auto take_power = [&state, i, last] {
        for (std::size_t k = i + 3; k <= last; ++k) state.used[k] = true;
      };
      const std::optional<UnitReading> unit = read_unit_text(tokens, last);
      if (dimensioned) {
        if (unit && same_dimension(unit->unit.dimension, kind->dimension)) {
          take_power();
          for (std::size_t k = 0; k < unit->tokens && last + 1 + k < tokens.size(); ++k) state.used[last + 1 + k] = true;
          return InputValue{number_text + " " + unit->text};
        }
        state.doubt.push_back(input.symbol + " needs a unit of its kind");
        return std::nullopt;
      }
      if (unit && !is_dimensionless(unit->unit.dimension)) {
        state.doubt.push_back(input.symbol + " is a pure number, but a unit is written after it");
        return std::nullopt;
      }
      take_power();
      if (last + 1 < tokens.size() && tokens[last + 1].raw == "%") {
        state.used[last + 1] = true;
        return InputValue{value / 100.0};
      }
      return InputValue{value};
    }
    case TokenKind::Group: {
      if (is_scalar_type(input.type)) return std::nullopt;
      std::optional<JsonValue> list = read_number_text(v.raw);
      if (!list) return std::nullopt;
      return InputValue{std::move(*list)};
    }
    case TokenKind::Symbol:
      return std::nullopt;
  }
  return std::nullopt;
}

// Values given by name: "name = value" and "name: value".
void read_assignments(ReadingState& state, const ReaderIndex& index, const Capability& capability,
                      const ProcedureWords& words, const EngineModel& model) {
  const TokenList& tokens = state.tokens;
  if (tokens.size() <= 2) return;
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::Word || tokens[i + 1].kind != TokenKind::Symbol) continue;
    if (tokens[i + 1].raw != "=" && tokens[i + 1].raw != ":") continue;
    const InputSpec* input = input_named(capability, words, tokens[i].text);
    if (input == nullptr) {
      // An input of another capability: its value is stated but not ours.
      const TokenKind value_kind = tokens[i + 2].kind;
      if (index.input_symbols.contains(tokens[i].text) &&
          (value_kind == TokenKind::Number || value_kind == TokenKind::Group)) {
        state.used[i + 2] = true;
        ++state.unread;
      }
      continue;
    }
    std::optional<InputValue> value = assigned_value(state, *input, i, model);
    if (!value) continue;
    if (state.bindings.find(input->symbol) != nullptr) state.doubt.push_back(input->symbol + " is given twice");
    state.bindings.insert(input->symbol, std::move(*value));
    state.used[i] = state.used[i + 1] = state.used[i + 2] = true;
  }
}

// Choices written as words.
void read_choices(ReadingState& state, const Capability& capability) {
  const std::vector<std::string> words = token_words(state.tokens);
  for (std::optional<std::size_t> k = next_choice_slot(capability, 0, state.bindings); k;
       k = next_choice_slot(capability, *k + 1, state.bindings)) {
    const InputSpec& input = capability.inputs[*k];
    std::vector<const std::string*> written;
    for (const std::string& choice : input.choices) {
      if (holds_word_run(words, name_words(choice))) written.push_back(&choice);
    }
    if (written.size() == 1) {
      state.bindings.insert(input.symbol, InputValue{*written.front()});
    } else if (written.size() > 1) {
      state.doubt.push_back("several values of " + input.symbol + " are written");
    }
  }
}

// The inputs in the capability's order, the needs, and the doubt
// about an optional input that the question mentions but does not give.
void assemble(ReadingState& state, Reading& reading, const Capability& capability, const ProcedureWords& words,
              const ReaderIndex& index, const WordSet& said, float threshold) {
  for (std::size_t k = 0; k < capability.inputs.size(); ++k) {
    const InputSpec& input = capability.inputs[k];
    if (std::optional<InputValue> value = state.bindings.remove(input.symbol)) {
      reading.inputs.push_back({input.symbol, std::move(*value)});
    } else if (input.required) {
      reading.needs.push_back(input.symbol);
    } else if (input.type != InputType::Choice) {
      for (const std::string& word : words.inputs[k].meaning.content) {
        if (is_data_set_noun(word) || !said.contains(word)) continue;
        const auto idf = index.idf.find(word);
        if (idf == index.idf.end() || idf->second < threshold) continue;
        state.doubt.push_back("the question mentions '" + word + "' of the optional input " + input.symbol +
                              ", which is not read");
        break;
      }
    }
  }
}

void append(std::vector<std::string>& to, std::vector<std::string> from) {
  for (std::string& text : from) to.push_back(std::move(text));
}

}  // namespace

std::optional<std::size_t> next_choice_slot(const Capability& capability, std::size_t from,
                                            const BindingMap& bindings) {
  for (std::size_t k = from; k < capability.inputs.size(); ++k) {
    const InputSpec& input = capability.inputs[k];
    if (input.type == InputType::Choice && bindings.find(input.symbol) == nullptr) return k;
  }
  return std::nullopt;
}

Reading read_with_procedure(const ReaderIndex& index, const Capability& procedure, const TokenList& question,
                            const EngineModel& model) {
  Reading reading;
  reading.capability = procedure.key;
  ReadingState state(question);
  ProcedureWords spare;
  const ProcedureWords& words = procedure_words(index, procedure, spare);
  // Values, in the order that lets an explicit name win over position.
  read_assignments(state, index, procedure, words, model);
  place_lists(state, index, procedure);
  place_numbers(state, index, procedure, model);
  read_choices(state, procedure);
  // The weight above which a word tells capabilities apart, and the words the
  // question says.
  const float threshold = distinction_threshold(index);
  const WordSet said = question_word_set(question);
  // The placed values become the reading's inputs and needs.
  assemble(state, reading, procedure, words, index, said, threshold);
  // The asked result, with any doubt about it.
  TargetReading target = read_target(procedure, words, question, said);
  reading.target = std::move(target.target);
  append(state.doubt, std::move(target.doubts));
  // Doubts: words of the question that this capability lacks, and a sibling
  // that the question's words name instead.
  if (auto doubt = check_asked_words(index, procedure, question, threshold)) state.doubt.push_back(std::move(*doubt));
  if (auto doubt = check_siblings(index, procedure, model.procedures, said)) state.doubt.push_back(std::move(*doubt));
  // How well the asked phrase names the target, added to the reading's score.
  AskedQuantityScore asked = score_asked_quantity(procedure, words, question, reading.target);
  reading.reader_score = asked.score;
  append(state.doubt, std::move(asked.doubts));
  // The doubts, and the count of values not placed.
  reading.doubt = std::move(state.doubt);
  reading.unread = state.unread;
  return reading;
}

}  // namespace merido
