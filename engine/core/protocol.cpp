#include "engine/core/protocol.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "engine/core/solve.hpp"

namespace merido {

EngineRequest read_engine_request(const JsonValue& request) {
  EngineRequest out;
  if (!request.is_object()) return out;
  if (const JsonValue* key = request.get("key"); key && key->is_string()) out.key = key->as_string();
  if (const JsonValue* target = request.get("target"); target && target->is_string()) {
    out.target = target->as_string();
  }
  const JsonValue* inputs = request.get("inputs");
  if (inputs == nullptr) return out;
  if (inputs->is_object()) {
    for (const auto& [name, value] : inputs->as_object()) out.inputs.push_back({name, input_from_json(value)});
  } else if (inputs->is_array()) {
    for (const JsonValue& element : inputs->as_array()) {
      RequestInput input{"", input_from_json(JsonValue())};
      if (element.is_array()) {
        const auto& pair = element.as_array();
        if (!pair.empty() && pair[0].is_string()) input.name = pair[0].as_string();
        if (pair.size() > 1) input.value = input_from_json(pair[1]);
      }
      out.inputs.push_back(std::move(input));
    }
  }
  return out;
}

namespace {

// The reply text of an answer, or of the internal error when the answer's
// texts cannot be written.
void append_answer_reply(std::string& out, const Answer& answer, const Capability* capability = nullptr) {
  if (append_reply_text(out, answer, capability)) return;
  // The internal error's texts are the engine's own ASCII: always written.
  [[maybe_unused]] const bool written = append_reply_text(out, internal_error_answer());
  assert(written);
}

}  // namespace

std::string write_reply(const Answer& answer) {
  std::string out;
  append_answer_reply(out, answer);
  return out;
}

std::string unrecognized_request_reply(std::string_view reader_error) {
  JsonObject reply;
  reply.insert("outcome", JsonValue::string(std::string(outcome_text(Outcome::UnrecognizedFormat))));
  std::string message = "not a JSON request: ";
  message += reader_error;
  reply.insert("message", JsonValue::string(std::move(message)));
  return json_write(JsonValue::object(std::move(reply)));
}

Answer solve_engine_request(const EngineModel& model, const JsonValue& request) {
  const EngineRequest read = read_engine_request(request);
  std::optional<std::string_view> target;
  if (read.target) target = *read.target;
  return solve(model, read.key, read.inputs, target);
}

namespace {

// A reader of the common request shape straight into the flat request,
// without the JSON tree: one object of distinct members "key" (a string),
// "target" (a string or null) and "inputs" (an object of distinct names whose
// values are strings or numbers), with JSON white space between the tokens.
// Strings must be printable ASCII without escapes, so that their text is their
// bytes. Anything else, valid JSON or not, is left to the full reader, which
// also words every error: the two read the same request alike.
class FlatRequestReader {
  // Up to this many input names, a repeat is found by scanning them.
  static constexpr std::size_t kScannedNames = 16;

 public:
  explicit FlatRequestReader(std::string_view text) : text_(text) {}

  std::optional<EngineRequest> read() {
    EngineRequest out;
    if (!read_into(out)) return std::nullopt;
    return out;
  }

 private:
  bool read_into(EngineRequest& out) {
    bool seen_key = false;
    bool seen_inputs = false;
    bool seen_target = false;
    if (!take('{')) return false;
    if (take('}')) return at_end();
    do {
      std::string_view name;
      if (!string(name) || !take(':')) return false;
      if (name == "key") {
        if (seen_key || !string(name)) return false;
        out.key = name;
        seen_key = true;
      } else if (name == "target") {
        if (seen_target) return false;
        seen_target = true;
        if (word("null")) continue;
        std::string_view target;
        if (!string(target)) return false;
        out.target = std::string(target);
      } else if (name == "inputs") {
        if (seen_inputs || !inputs(out.inputs)) return false;
        seen_inputs = true;
      } else {
        return false;
      }
    } while (take(','));
    return take('}') && at_end();
  }

  bool inputs(std::vector<RequestInput>& out) {
    if (!take('{')) return false;
    if (take('}')) return true;
    // Room for the inputs of most capabilities at once.
    out.reserve(8);
    // The names read so far, as views of the request text. A repeated name
    // is left to the full reader; it is found by a scan among the few names
    // a capability takes, and by hashing among many, so that a request of
    // 100,000 names stays linear.
    std::array<std::string_view, kScannedNames> first_names;
    std::size_t count = 0;
    std::unordered_set<std::string_view> distinct;
    do {
      std::string_view name;
      if (!string(name) || !take(':')) return false;
      if (count < kScannedNames) {
        if (std::find(first_names.begin(), first_names.begin() + count, name) != first_names.begin() + count) {
          return false;
        }
        first_names[count++] = name;
        if (count == kScannedNames) distinct.insert(first_names.begin(), first_names.end());
      } else if (!distinct.insert(name).second) {
        return false;
      }
      std::string_view text;
      if (string(text)) {
        out.push_back(RequestInput{std::string(name), InputValue{std::string(text)}});
        continue;
      }
      std::optional<JsonValue> number = this->number();
      if (!number) return false;
      out.push_back(RequestInput{std::string(name), input_from_json(*number)});
    } while (take(','));
    return take('}');
  }

  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool take(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool word(std::string_view w) {
    skip_space();
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  bool string(std::string_view& out) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    const std::size_t start = pos_ + 1;
    const void* quote = std::memchr(text_.data() + start, '"', text_.size() - start);
    if (quote == nullptr) return false;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
    // Every byte before the closing quote judged without a branch, so that a
    // string of megabytes is read at the speed of memory.
    unsigned outside = 0;
    for (std::size_t i = start; i < end; ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      outside |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c > 0x7E) | static_cast<unsigned>(c == '\\');
    }
    if (outside != 0) return false;
    out = text_.substr(start, end - start);
    pos_ = end + 1;
    return true;
  }

  std::optional<JsonValue> number() {
    skip_space();
    std::size_t end = pos_;
    while (end < text_.size() && ((text_[end] >= '0' && text_[end] <= '9') || text_[end] == '-' ||
                                  text_[end] == '+' || text_[end] == '.' || text_[end] == 'e' ||
                                  text_[end] == 'E')) {
      ++end;
    }
    std::optional<JsonValue> number = JsonValue::number_from_text(std::string(text_.substr(pos_, end - pos_)));
    if (number) pos_ = end;
    return number;
  }

  bool at_end() {
    skip_space();
    return pos_ == text_.size();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<EngineRequest> read_common_request(std::string_view request_text) {
  return FlatRequestReader(request_text).read();
}

std::uint64_t append_request_reply(std::string& out, const EngineModel& model, std::string_view request_text) {
  std::optional<EngineRequest> common = read_common_request(request_text);
  EngineRequest request;
  if (common) {
    request = std::move(*common);
  } else {
    // The parsed text goes before the request is solved: for a long point
    // list it is a copy of the whole request.
    auto parsed = json_parse(request_text);
    if (parsed.is_error()) {
      out += unrecognized_request_reply(parsed.error().text);
      return 0;
    }
    request = read_engine_request(parsed.value());
  }
  // A procedure's answer writes the texts its capability wrote at load; the
  // capability is looked up once, for the solve and for the reply.
  const Capability* capability = find_procedure_by_key(model, request.key);
  if (capability != nullptr) {
    const Answer answer = solve_found_procedure(model, *capability, request.inputs);
    append_answer_reply(out, answer, answer.name.empty() ? nullptr : capability);
    return answer.work;
  }
  std::optional<std::string_view> target;
  if (request.target) target = *request.target;
  const Answer answer = solve(model, request.key, request.inputs, target);
  append_answer_reply(out, answer);
  return answer.work;
}

std::string answer_request_text(const EngineModel& model, std::string_view request_text) {
  std::string out;
  (void)append_request_reply(out, model, request_text);
  return out;
}

}  // namespace merido
