#include "engine/core/answer.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/core/messages.hpp"
#include "engine/runtime/pyjson.hpp"

namespace merido {

namespace {

// The first output spec whose symbol is `symbol`, or null.
const OutputSpec* output_spec_of(const Capability& capability, std::string_view symbol) {
  for (const OutputSpec& spec : capability.outputs) {
    if (spec.symbol == symbol) return &spec;
  }
  return nullptr;
}

const InputSpec* input_spec_of(const Capability& capability, std::string_view symbol) {
  for (const InputSpec& spec : capability.inputs) {
    if (spec.symbol == symbol) return &spec;
  }
  return nullptr;
}

// Whether `text` is well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF).
bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      ++pos;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - pos < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[pos + i]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    pos += length;
  }
  return true;
}

// `text` as a JSON string; false, with nothing written, when it is not valid
// UTF-8 and so cannot be written.
bool append_text(std::string& out, std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  json_append_quoted(out, text);
  return true;
}

// float_json's text: the JSON float text, null when not finite.
void append_float(std::string& out, double x) {
  if (std::isfinite(x)) {
    append_json_float(out, x);
  } else {
    out += "null";
  }
}

JsonValue optional_text_json(const std::optional<std::string>& text) {
  return text ? JsonValue::string(*text) : JsonValue();
}

JsonValue string_list_json(const std::vector<std::string>& texts) {
  std::vector<JsonValue> items;
  items.reserve(texts.size());
  for (const std::string& t : texts) items.push_back(JsonValue::string(t));
  return JsonValue::array(std::move(items));
}

// Whether every number inside the outputs reads as a finite double, and the
// output of `number_primary` (a primary that is to be a number, or null) is
// not null.
bool values_showable(const std::vector<AnswerValue>& values, const OutputSpec* number_primary) {
  std::vector<const JsonValue*> pending;
  bool primary_seen = false;
  for (const AnswerValue& v : values) {
    // Only the first output of the primary's name is the primary.
    if (number_primary && !primary_seen && v.name == number_primary->symbol) {
      if (v.value.is_null()) return false;
      primary_seen = true;
    }
    pending.push_back(&v.value);
  }
  while (!pending.empty()) {
    const JsonValue* v = pending.back();
    pending.pop_back();
    switch (v->kind()) {
      case JsonKind::Number: {
        const std::optional<double> x = v->number_as_f64();
        if (!x || !std::isfinite(*x)) return false;
        break;
      }
      case JsonKind::Array:
        for (const JsonValue& item : v->as_array()) pending.push_back(&item);
        break;
      case JsonKind::Object:
        for (const JsonObject::Member& member : v->as_object()) pending.push_back(&member.second);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

JsonValue float_json(double x) {
  if (!std::isfinite(x)) return JsonValue();
  auto number = JsonValue::number_from_text(json_float_text(x));
  return number ? std::move(*number) : JsonValue();
}

// Whether every key and string inside `value` can be written as UTF-8 text.
// The walk uses an explicit stack: the value may be nested as deep as its
// builder allowed.
bool json_writable(const JsonValue& value) {
  // Most values written are a single number or text: no walk for those.
  switch (value.kind()) {
    case JsonKind::String: return is_valid_utf8(value.as_string());
    case JsonKind::Array:
    case JsonKind::Object: break;
    default: return true;
  }
  std::vector<const JsonValue*> pending{&value};
  while (!pending.empty()) {
    const JsonValue* v = pending.back();
    pending.pop_back();
    switch (v->kind()) {
      case JsonKind::String:
        if (!is_valid_utf8(v->as_string())) return false;
        break;
      case JsonKind::Array:
        for (const JsonValue& item : v->as_array()) pending.push_back(&item);
        break;
      case JsonKind::Object:
        for (const auto& [key, member] : v->as_object()) {
          if (!is_valid_utf8(key)) return false;
          pending.push_back(&member);
        }
        break;
      default:
        break;
    }
  }
  return true;
}

// The per-thread slot. A thread_local object's destructor runs when its thread
// ends; the flag beside it is trivially destructible, so code that runs later in
// the thread's teardown (another thread_local's destructor) still reads it and
// finds the slot destroyed instead of touching a dead object.
struct AnswerSlot {
  std::optional<std::pair<std::string, CachedAnswer>> entry;
  ~AnswerSlot();
};

thread_local bool t_slot_destroyed = false;
thread_local AnswerSlot t_slot;

AnswerSlot::~AnswerSlot() {
  entry.reset();
  t_slot_destroyed = true;
}


std::string_view outcome_text(Outcome outcome) {
  switch (outcome) {
    case Outcome::Solved: return "SOLVED";
    case Outcome::NeedsInput: return "NEEDS_INPUT";
    case Outcome::InvalidInput: return "INVALID_INPUT";
    case Outcome::OutOfScope: return "OUT_OF_SCOPE";
    case Outcome::UnrecognizedFormat: return "UNRECOGNIZED_FORMAT";
    case Outcome::Ambiguous: return "AMBIGUOUS";
    case Outcome::InternalError: return "INTERNAL_ERROR";
  }
  return "INTERNAL_ERROR";
}

std::optional<Outcome> outcome_from_text(std::string_view text) {
  for (Outcome o : {Outcome::Solved, Outcome::NeedsInput, Outcome::InvalidInput, Outcome::OutOfScope,
                    Outcome::UnrecognizedFormat, Outcome::Ambiguous, Outcome::InternalError}) {
    if (outcome_text(o) == text) return o;
  }
  return std::nullopt;
}

StatedOutcome stated_outcome(std::string_view text) {
  if (const std::optional<Outcome> code = outcome_from_text(text)) return *code;
  return std::string(text);
}

std::string_view stated_outcome_text(const StatedOutcome& outcome) {
  if (const Outcome* code = std::get_if<Outcome>(&outcome)) return outcome_text(*code);
  return std::get<std::string>(outcome);
}

Answer outcome_answer(Outcome outcome, std::string_view message) {
  Answer answer;
  answer.outcome = outcome;
  answer.message = std::string(message);
  return answer;
}

Answer invalid_input_answer(const Capability& capability, const SiValues& si,
                            std::string_view reason) {
  std::string message = capability.name;
  message += ": ";
  message += reason;
  message += '.';
  Answer answer = outcome_answer(Outcome::InvalidInput, message);
  answer.si = si;
  answer.solved_for = capability.primary;
  return answer;
}

Answer internal_error_answer() { return outcome_answer(Outcome::InternalError, msg::internal_error); }

std::string default_unit_of_kind(const EngineModel& model, std::string_view kind) {
  // Plain numbers never show a unit, even where a pack gives "number" the unit "1".
  if (kind == "number") return "";
  const auto found = model.kinds.find(kind);
  if (found == model.kinds.end()) return "";
  return found->second.unit;
}

std::vector<AnswerValue> collect_outputs(std::vector<ProcedureOutput> outputs,
                                         const Capability& capability,
                                         const EngineModel& model) {
  std::vector<AnswerValue> values;
  values.reserve(outputs.size());
  for (ProcedureOutput& output : outputs) {
    const OutputSpec* spec = output_spec_of(capability, output.name);
    values.push_back(AnswerValue{std::move(output.name), std::move(output.value),
                                 spec ? default_unit_of_kind(model, spec->kind) : std::string()});
  }
  return values;
}

Answer finish_answer(const Capability& capability, std::vector<AnswerValue> values, SiValues si, const std::vector<std::string>& given_names,
                     const FormulaBindings& numbers, const TextInputs& texts, double residual,
                     const EngineModel& model) {
  // The primary output's spec and kind.
  const OutputSpec* primary_spec = output_spec_of(capability, capability.primary);
  const std::string_view primary_kind = primary_spec ? std::string_view(primary_spec->kind) : std::string_view();

  // The primary value: a number whose text reads as a finite double.
  std::optional<double> candidate;
  for (const AnswerValue& v : values) {
    if (v.name != capability.primary) continue;
    if (const std::optional<double> x = v.value.number_as_f64(); x && std::isfinite(*x)) {
      candidate = *x;
    }
    break;
  }

  // The check; written so that a NaN residual fails. A passed check vouches
  // only for values that can be shown: a number output beyond the floats
  // (its text reads as no finite double) is none, and neither is a primary
  // number that the dispatcher could only write as null.
  Answer answer;
  if (residual <= kResidualThreshold && values_showable(values, primary_kind == "text" ? nullptr : primary_spec)) {
    answer.outcome = Outcome::Solved;
    answer.value = candidate;
    answer.values = std::move(values);
  } else {
    answer.outcome = Outcome::InternalError;
    answer.message = std::string(msg::check_failed);
  }

  // The describing fields, kept whether or not the check passed.
  answer.unit = default_unit_of_kind(model, primary_kind);
  answer.solved_for = capability.primary;
  answer.target = capability.primary;
  answer.si = std::move(si);
  // The phrase is the first output's meaning even when the primary is another output.
  if (!capability.outputs.empty()) answer.phrase = capability.outputs.front().meaning;
  answer.name = capability.name;
  answer.equation = capability.method;
  answer.assumptions = capability.assumptions;

  // The number inputs in the order given, then the text inputs.
  answer.input_records.reserve(given_names.size() + texts.size());
  for (const std::string& name : given_names) {
    const InputSpec* spec = input_spec_of(capability, name);
    const auto number = numbers.find(name);
    answer.input_records.push_back(InputRecord{
        name, spec ? default_unit_of_kind(model, spec->kind) : std::string(),
        number != numbers.end() ? number->second : std::numeric_limits<double>::quiet_NaN(),
        std::string()});
  }
  for (const auto& [name, text] : texts) {
    answer.input_records.push_back(
        InputRecord{name, std::string(), std::numeric_limits<double>::quiet_NaN(), text});
  }
  return answer;
}

std::string request_key(const JsonValue& request) {
  std::vector<JsonValue> parts;
  parts.reserve(3);
  for (std::string_view member : {"key", "inputs", "target"}) {
    const JsonValue* found = request.get(member);
    parts.push_back(found ? *found : JsonValue::null());
  }
  JsonValue key = JsonValue::array(std::move(parts));
  if (!json_writable(key)) return "";
  return json_write(key);
}

void store_thread_answer(std::string key, Answer answer, std::uint64_t work) {
  if (t_slot_destroyed) return;
  t_slot.entry.emplace(std::move(key), CachedAnswer{std::move(answer), work});
}

std::optional<CachedAnswer> thread_answer_for(std::string_view key) {
  if (t_slot_destroyed || !t_slot.entry || t_slot.entry->first != key) return std::nullopt;
  return t_slot.entry->second;
}

void clear_thread_answer() {
  if (t_slot_destroyed) return;
  t_slot.entry.reset();
}

JsonValue reply_json(const Answer& answer) {
  JsonObject reply;
  reply.insert("outcome", JsonValue::string(std::string(outcome_text(answer.outcome))));
  reply.insert("message", JsonValue::string(answer.message));
  reply.insert("value", answer.value ? float_json(*answer.value) : JsonValue());
  reply.insert("unit", optional_text_json(answer.unit));
  if (answer.solved_for) reply.insert("solved_for", JsonValue::string(*answer.solved_for));
  if (!answer.si.empty()) {
    std::vector<JsonValue> pairs;
    for (const auto& [name, value] : answer.si) {
      pairs.push_back(JsonValue::array({JsonValue::string(name), float_json(value)}));
    }
    reply.insert("si", JsonValue::array(std::move(pairs)));
  }
  if (!answer.values.empty()) {
    std::vector<JsonValue> triples;
    for (const AnswerValue& v : answer.values) {
      triples.push_back(JsonValue::array({JsonValue::string(v.name), v.value, JsonValue::string(v.unit)}));
    }
    reply.insert("values", JsonValue::array(std::move(triples)));
  }
  if (answer.target) reply.insert("target", JsonValue::string(*answer.target));
  if (!answer.phrase.empty()) reply.insert("phrase", JsonValue::string(answer.phrase));
  if (!answer.assumptions.empty()) reply.insert("assumptions", string_list_json(answer.assumptions));
  if (!answer.name.empty()) reply.insert("name", JsonValue::string(answer.name));
  if (!answer.equation.empty()) reply.insert("equation", JsonValue::string(answer.equation));
  return JsonValue::object(std::move(reply));
}

namespace {

// `member` (the text ,"key": of the member) and the text as a JSON string;
// false, with nothing written, when the text cannot be written.
bool append_member(std::string& out, std::string_view member, std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  out += member;
  json_append_quoted(out, text);
  return true;
}

// The describing members, each only when not empty.
bool append_description(std::string& out, std::string_view phrase, const std::vector<std::string>& assumptions,
                        std::string_view name, std::string_view equation) {
  if (!phrase.empty() && !append_member(out, ",\"phrase\":", phrase)) return false;
  if (!assumptions.empty()) {
    out += ",\"assumptions\":[";
    for (std::size_t i = 0; i < assumptions.size(); ++i) {
      if (i > 0) out += ',';
      if (!append_text(out, assumptions[i])) return false;
    }
    out += ']';
  }
  if (!name.empty() && !append_member(out, ",\"name\":", name)) return false;
  return equation.empty() || append_member(out, ",\"equation\":", equation);
}

std::string_view first_meaning(const Capability& capability) {
  return capability.outputs.empty() ? std::string_view() : std::string_view(capability.outputs.front().meaning);
}

// Whether the answer's describing fields are the capability's, as
// finish_answer sets them, so that its written members stand for them.
bool described_by(const Answer& answer, const Capability& capability) {
  return !capability.reply_description.empty() && answer.name == capability.name &&
         answer.equation == capability.method && answer.phrase == first_meaning(capability) &&
         answer.assumptions == capability.assumptions;
}

}  // namespace

std::string describing_reply_text(const Capability& capability) {
  std::string out;
  if (!append_description(out, first_meaning(capability), capability.assumptions, capability.name,
                          capability.method)) {
    return "";
  }
  return out;
}

bool append_reply_text(std::string& out, const Answer& answer, const Capability* capability) {
  // Member for member what json_write(reply_json(answer)) writes, without the
  // tree: every text is checked as it is written, and a text that is not
  // valid UTF-8 takes back what was written.
  const std::size_t start = out.size();
  const auto refuse = [&] {
    out.resize(start);
    return false;
  };
  out += "{\"outcome\":\"";
  out += outcome_text(answer.outcome);
  out += '"';
  if (!append_member(out, ",\"message\":", answer.message)) return refuse();
  out += ",\"value\":";
  if (answer.value) {
    append_float(out, *answer.value);
  } else {
    out += "null";
  }
  if (answer.unit) {
    if (!append_member(out, ",\"unit\":", *answer.unit)) return refuse();
  } else {
    out += ",\"unit\":null";
  }
  if (answer.solved_for && !append_member(out, ",\"solved_for\":", *answer.solved_for)) return refuse();
  if (!answer.si.empty()) {
    out += ",\"si\":[";
    for (std::size_t i = 0; i < answer.si.size(); ++i) {
      out += i > 0 ? ",[" : "[";
      if (!append_text(out, answer.si[i].first)) return refuse();
      out += ',';
      append_float(out, answer.si[i].second);
      out += ']';
    }
    out += ']';
  }
  if (!answer.values.empty()) {
    out += ",\"values\":[";
    for (std::size_t i = 0; i < answer.values.size(); ++i) {
      const AnswerValue& v = answer.values[i];
      out += i > 0 ? ",[" : "[";
      if (!append_text(out, v.name) || !json_writable(v.value)) return refuse();
      out += ',';
      json_append(out, v.value);
      out += ',';
      if (!append_text(out, v.unit)) return refuse();
      out += ']';
    }
    out += ']';
  }
  if (answer.target && !append_member(out, ",\"target\":", *answer.target)) return refuse();
  if (capability != nullptr && described_by(answer, *capability)) {
    out += capability->reply_description;
  } else if (!append_description(out, answer.phrase, answer.assumptions, answer.name, answer.equation)) {
    return refuse();
  }
  out += '}';
  return true;
}

}  // namespace merido
