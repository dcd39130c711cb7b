/*
 * Turns a filled capability form into an engine request, solves it on the calling thread and reads
 * the reply back into an answer view. sent_inputs is the one filter over the form's fields, and it
 * serves both the request text and the explanation's inputs, so the two agree. run_request writes
 * the request, parses it again, and solves through solve_and_keep, which fills or empties the
 * thread's answer slot. It then writes the reply and parses that text too. answer_view reads the
 * outcome, the rows with their labels, the heading, the assumptions and the filled explanation
 * template.
 */
#include "desktop/compute/request_runner.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "engine/base/ascii.hpp"
#include "engine/base/text.hpp"
#include "engine/core/protocol.hpp"
#include "engine/base/utf8.hpp"
#include "engine/core/answer.hpp"
#include "engine/figures/explain.hpp"

namespace merido {

namespace {

// One input as the request sends it: its name, the text sent to the engine,
// and the explanation's {"value", "unit"}.
struct SentInput {
  std::string name;
  std::string engine_text;
  JsonValue typed;
  std::string unit;
};

std::vector<SentInput> sent_inputs(const CapabilityForm& form) {
  std::vector<SentInput> sent;
  for (const FormField& field : form.fields) {
    // The target field is left out even when it holds a value, because the engine solves for it.
    if (form.target && field.name == *form.target) continue;
    const std::string_view value = trim_white_space(field.value);
    if (value.empty()) continue;
    // A default unit of "" or "1" marks a plain number: no unit travels.
    std::string unit;
    // Example: value " 3 " with default unit "m" and unit " cm " gives engine text "3 cm" and unit
    // "cm"; with default "1" the unit field is ignored and the text is just "3".
    if (!field.default_unit.empty() && field.default_unit != "1") unit = trim_white_space(field.unit);
    std::string engine_text(value);
    if (!unit.empty()) engine_text += " " + unit;
    // The typed value is read from the trimmed text, without the unit.
    sent.push_back({field.name, std::move(engine_text), explanation_input_value(field.kind, value), std::move(unit)});
  }
  return sent;
}

// A text of digits, signs, points and exponent letters that reads, as a whole,
// as a finite double.
std::optional<double> finite_decimal(std::string_view text) {
  // strtod needs a NUL-terminated string, which a string_view does not guarantee.
  const std::string copy(text);
  char* end = nullptr;
  const double x = std::strtod(copy.c_str(), &end);
  // The whole text must be consumed: "1.5e" stops at "e" and is refused, and "1e999" overflows to
  // infinity and is refused.
  if (end != copy.c_str() + copy.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

JsonValue number_json(std::string text) {
  auto number = JsonValue::number_from_text(std::move(text));
  // Text that is not a valid JSON number becomes null.
  return number ? std::move(*number) : JsonValue();
}

// The rows of a solved reply, before labels: from "values", else from "value".
struct RawRow {
  std::string name;
  JsonValue value;
  std::string unit;
};

std::vector<RawRow> raw_rows(const JsonValue& reply, const CapabilityForm& form) {
  std::vector<RawRow> rows;
  const JsonValue* values = reply.get("values");
  // An empty "values" array falls through to the single "value" form.
  if (values != nullptr && values->is_array() && !values->as_array().empty()) {
    for (const JsonValue& element : values->as_array()) {
      RawRow row;
      if (element.is_array()) {
        const auto& items = element.as_array();
        // An element that is not an array, or is short, still gives a row, with an empty name, a
        // null value or an empty unit.
        if (!items.empty() && items[0].is_string()) row.name = items[0].as_string();
        if (items.size() > 1) row.value = items[1];
        if (items.size() > 2 && items[2].is_string()) row.unit = items[2].as_string();
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
  const JsonValue* value = reply.get("value");
  if (value == nullptr || value->is_null()) return rows;
  RawRow row;
  // The name comes from the reply's target, then the form's target, then the literal "value".
  if (const JsonValue* target = reply.get("target"); target != nullptr && target->is_string()) {
    row.name = target->as_string();
  } else if (form.target) {
    row.name = *form.target;
  } else {
    row.name = "value";
  }
  row.value = *value;
  row.unit = string_or_empty(reply.get("unit"));
  rows.push_back(std::move(row));
  return rows;
}

std::string row_label(const std::string& name, const CapabilityForm& form, const CapData* page) {
  // A form field's label takes precedence over the descriptor's output meaning; the label is empty
  // when neither names the row.
  for (const FormField& field : form.fields) {
    if (field.name == name) return field.label;
  }
  if (page != nullptr) {
    for (const Output& output : page->outputs) {
      if (output.symbol == name) return output.meaning;
    }
  }
  return "";
}

ValueRow value_row(const RawRow& raw, const CapabilityForm& form, const CapData* page) {
  ValueRow row;
  row.name = raw.name;
  row.label = row_label(raw.name, form, page);
  if (raw.value.is_null()) {
    row.text = "none";
  } else if (raw.value.is_bool()) {
    row.text = raw.value.as_bool() ? "true" : "false";
  } else if (std::optional<std::string> text = explain_value_text(raw.value)) {
    row.text = std::move(*text);
  } else {
    row.text = json_write(raw.value);
  }
  if (raw.value.is_number()) {
    // A number keeps its literal text, so full_text holds every digit as the engine wrote it.
    row.full_text = raw.value.number_text();
  } else if (raw.value.is_string()) {
    row.full_text = raw.value.as_string();
  } else {
    row.full_text = json_write(raw.value);
  }
  // The unit "1" marks a plain number and is shown as no unit.
  row.unit = raw.unit == "1" ? std::string() : raw.unit;
  return row;
}

std::optional<std::string> explanation(const std::vector<SentInput>& sent, const std::vector<RawRow>& rows,
                                       const Explain* templates) {
  if (templates == nullptr) return std::nullopt;
  const auto entry = [](JsonValue value, const std::string& unit) {
    JsonObject object;
    object.insert("value", std::move(value));
    object.insert("unit", JsonValue::string(unit));
    return JsonValue::object(std::move(object));
  };
  JsonObject inputs;
  // Builds {"inputs": {name: {"value", "unit"}}, "outputs": {name: {"value", "unit"}}} as the data
  // the templates are filled from.
  for (const SentInput& input : sent) inputs.insert(input.name, entry(input.typed, input.unit));
  JsonObject outputs;
  for (const RawRow& row : rows) outputs.insert(row.name, entry(row.value, row.unit));
  JsonObject data;
  data.insert("inputs", JsonValue::object(std::move(inputs)));
  data.insert("outputs", JsonValue::object(std::move(outputs)));
  const JsonValue values = JsonValue::object(std::move(data));
  // The standard template first; the short one when the standard one is
  // missing, empty or names something the answer lacks.
  for (const std::optional<std::string>* candidate : {&templates->standard, &templates->short_}) {
    if (!*candidate || (*candidate)->empty()) continue;
    if (std::optional<std::string> filled = fill_explanation(**candidate, values)) return filled;
  }
  return std::nullopt;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // A negative elapsed time is clamped to zero.
  if (elapsed.count() < 0) return 0.0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  // The duration is split into whole seconds and leftover nanoseconds before converting to double:
  // 1.5 s gives 1 + 0.5, which is 1500 ms.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  return (static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

}  // namespace

JsonValue explanation_input_value(InputType kind, std::string_view v) {
  // Only a boolean field reads "TRUE" or "false" as booleans; in any other field those words stay
  // text.
  if (kind == InputType::Boolean) {
    if (ascii_lower_equals(v, "true")) return JsonValue::boolean(true);
    if (ascii_lower_equals(v, "false")) return JsonValue::boolean(false);
  }
  const bool negative = !v.empty() && v.front() == '-';
  std::string_view rest = v;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  // A lone sign such as "-" stays text.
  if (rest.empty()) return JsonValue::string(std::string(v));
  bool all_digits = true;
  bool number_characters = true;
  for (const char c : rest) {
    if (!is_ascii_digit(c)) all_digits = false;
    if (!is_ascii_digit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') number_characters = false;
  }
  if (all_digits) {
    std::string_view digits = rest;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return number_json((negative ? "-" : "") + std::string(digits));
  }
  // Text must start with a digit or a point, so "e5" stays text; "1.50" parses to 1.5 and
  // float_json writes its shortest text. The sign was removed earlier, so it is applied again
  // here.
  if (number_characters && (is_ascii_digit(rest.front()) || rest.front() == '.')) {
    if (const std::optional<double> x = finite_decimal(rest)) return float_json(negative ? -*x : *x);
  }
  return JsonValue::string(std::string(v));
}

std::string engine_request_text(const CapabilityForm& form) {
  JsonObject inputs;
  // Every input travels as a JSON string, with its unit appended.
  for (const SentInput& input : sent_inputs(form)) inputs.insert(input.name, JsonValue::string(input.engine_text));
  JsonObject request;
  request.insert("key", JsonValue::string(form.key));
  request.insert("inputs", JsonValue::object(std::move(inputs)));
  // The target is null when the form has none.
  request.insert("target", form.target ? JsonValue::string(*form.target) : JsonValue());
  return json_write(JsonValue::object(std::move(request)));
}

std::string solve_and_keep(const EngineModel& model, const JsonValue& request) {
  Answer answer = solve_engine_request(model, request);
  // The work count and the reply are taken before the answer is moved into the slot.
  const std::uint64_t work = answer.work;
  std::string key = request_key(request);
  std::string reply_text = write_reply(answer);
  if (answer.outcome == Outcome::Solved) {
    store_thread_answer(std::move(key), std::move(answer), work);
  } else {
    // Emptying the slot prevents a later figure request from using a previous solve's answer.
    clear_thread_answer();
  }
  return reply_text;
}

AnswerView run_request(const EngineModel& model, const ModelDescriptor& descriptor, const CapabilityForm& form) {
  AnswerView view;
  // The request text.
  view.request_text = engine_request_text(form);

  // Read the request back, solve, keep a solved answer for the figure
  // request, and write the reply; the clock runs from the written request to
  // the written reply.
  const auto start = std::chrono::steady_clock::now();
  std::string reply_text;
  // The request is parsed back as the engine would receive it; a parse error yields an
  // unrecognized-format reply instead of a solve.
  auto request = json_parse(view.request_text);
  if (request.is_error()) {
    reply_text = unrecognized_request_reply(request.error().text);
  } else {
    reply_text = solve_and_keep(model, request.value());
  }
  // The clock stops before the reply is parsed, so reading the reply is not counted.
  view.elapsed_ms = milliseconds_since(start);

  // The reply as the desktop reads it.
  auto parsed = json_parse(reply_text);
  // A reply that does not parse, such as the empty text write_reply gives for an unwritable reply,
  // reads as null, and the view's outcome stays InternalError.
  AnswerView read = answer_view(parsed.is_error() ? JsonValue() : parsed.value(), descriptor, form);
  // answer_view leaves these fields empty, so they are carried over from the first view.
  read.request_text = std::move(view.request_text);
  read.elapsed_ms = view.elapsed_ms;
  return read;
}

std::string_view answer_outcome_text(AnswerOutcome outcome) {
  if (const Outcome* code = std::get_if<Outcome>(&outcome)) return outcome_text(*code);
  // Any alternative that is not an Outcome is a TitledOutcome.
  return std::get<TitledOutcome>(outcome) == TitledOutcome::NoSolution ? "NO_SOLUTION" : "MISSING_INPUT";
}

AnswerOutcome answer_outcome_from_text(std::string_view text) {
  // Engine codes are tried first, then the two titled outcomes; any other text is InternalError.
  if (const std::optional<Outcome> code = outcome_from_text(text)) return *code;
  for (TitledOutcome o : {TitledOutcome::NoSolution, TitledOutcome::MissingInput}) {
    if (answer_outcome_text(o) == text) return o;
  }
  return Outcome::InternalError;
}

AnswerView answer_view(const JsonValue& reply, const ModelDescriptor& descriptor, const CapabilityForm& form) {
  AnswerView view;
  const JsonValue* outcome = reply.get("outcome");
  if (outcome != nullptr && outcome->is_string()) view.outcome = answer_outcome_from_text(outcome->as_string());
  view.message = string_or_empty(reply.get("message"));
  view.solved = view.outcome == AnswerOutcome(Outcome::Solved);
  if (!view.solved) return view;

  // Rows, heading, assumptions and explanation of a solved reply.
  const CapData* page = find_cap(descriptor, form.key);
  const std::vector<RawRow> rows = raw_rows(reply, form);
  for (const RawRow& raw : rows) view.rows.push_back(value_row(raw, form, page));
  view.heading = string_or_empty(reply.get("name"));
  const std::string equation = string_or_empty(reply.get("equation"));
  // Example: name "Area" with equation "A = w h" gives "Area: A = w h"; an equation equal to the
  // name is not repeated.
  if (!equation.empty() && equation != view.heading) view.heading += ": " + equation;
  if (const JsonValue* assumptions = reply.get("assumptions"); assumptions != nullptr && assumptions->is_array()) {
    for (const JsonValue& a : assumptions->as_array()) {
      if (a.is_string()) view.assumptions.push_back(a.as_string());
    }
  }
  // The inputs are recomputed from the form with the same filter the request used.
  view.explanation = explanation(sent_inputs(form), rows, find_explain(descriptor, form.key));
  return view;
}

AnswerView run_request(const ModelEntry& entry, const CapabilityForm& form) {
  const EngineModel& model = entry.engine();
  return run_request(model, model_descriptor(entry), form);
}

}  // namespace merido
