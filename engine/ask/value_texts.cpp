#include "engine/ask/value_texts.hpp"

#include <algorithm>
#include <cmath>

#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pyjson.hpp"

namespace merido {
namespace {

constexpr std::size_t kUnitTokenLimit = 7;
constexpr std::size_t kListLevels = 3;
constexpr std::size_t kListElements = 2000;

bool ends_incomplete(std::string_view text) {
  return !text.empty() && std::string_view("(*-/^").find(text.back()) != std::string_view::npos;
}

// A list value: an array of at most 2000 numbers and arrays, `levels` array
// levels at most.
bool is_list_value(const JsonValue& value, std::size_t levels) {
  if (!value.is_array() || levels == 0) return false;
  const std::vector<JsonValue>& items = value.as_array();
  if (items.size() > kListElements) return false;
  return std::all_of(items.begin(), items.end(), [&](const JsonValue& item) {
    return item.is_number() || is_list_value(item, levels - 1);
  });
}

bool is_number_char(char32_t c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The lenient list reader: "[" items "]", items separated by "," (one more
// "," before "]" allowed), each a nested list or a finite number written with
// the characters 0-9 + - . e E; white space anywhere between items.
class LenientList {
 public:
  explicit LenientList(std::string_view text) : text_(text) {}

  std::optional<JsonValue> read() {
    std::optional<JsonValue> list = read_list(0);
    if (!list || pos_ != text_.size()) return std::nullopt;
    return list;
  }

 private:
  char32_t peek() const {
    std::size_t at = pos_;
    return utf8_next(text_, at);
  }

  void skip_white() {
    while (pos_ < text_.size()) {
      std::size_t at = pos_;
      if (!is_white_space(utf8_next(text_, at))) return;
      pos_ = at;
    }
  }

  std::optional<JsonValue> read_list(std::size_t depth) {
    if (pos_ >= text_.size() || text_[pos_] != '[' || depth > kListLevels) return std::nullopt;
    ++pos_;
    std::vector<JsonValue> items;
    for (;;) {
      skip_white();
      if (pos_ >= text_.size()) return std::nullopt;
      if (text_[pos_] == ']') break;
      std::optional<JsonValue> item = text_[pos_] == '[' ? read_list(depth + 1) : read_number();
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      if (items.size() > kListElements) return std::nullopt;
      skip_white();
      if (pos_ >= text_.size()) return std::nullopt;
      if (text_[pos_] == ',') {
        ++pos_;
      } else if (text_[pos_] != ']') {
        return std::nullopt;
      }
    }
    ++pos_;
    return JsonValue::array(std::move(items));
  }

  std::optional<JsonValue> read_number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_number_char(peek())) ++pos_;
    const std::optional<double> value = parse_decimal(text_.substr(start, pos_ - start));
    if (pos_ == start || !value || !std::isfinite(*value)) return std::nullopt;
    return JsonValue::number_from_text(json_float_text(*value));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<double> number_of(const JsonValue& value) {
  if (!value.is_number()) return std::nullopt;
  return value.number_as_f64();
}

}  // namespace

std::optional<UnitReading> read_unit_text(const TokenList& tokens, std::size_t number_at) {
  std::optional<UnitReading> best;
  std::string text;
  for (std::size_t i = 1; i <= kUnitTokenLimit && number_at + i < tokens.size(); ++i) {
    const Token& token = tokens[number_at + i];
    // Only the first unit token may stand apart from the number.
    if (i >= 2 && token.space_before) break;
    bool accepted = false;
    switch (token.kind) {
      case TokenKind::Group: break;
      case TokenKind::Symbol:
        accepted = i == 1 ? token.raw == "%" || token.raw == "\u00b0"
                          : std::string_view("/^*()\u00b0%-").find(token.raw) != std::string_view::npos;
        break;
      case TokenKind::Number: accepted = i >= 2; break;
      case TokenKind::Word: accepted = true; break;
    }
    if (!accepted) break;
    text += token.raw;
    if (ends_incomplete(text)) continue;
    auto unit = parse_unit(text);
    if (unit.has_value()) best = UnitReading{text, i, unit.release_value()};
  }
  return best;
}

std::optional<JsonValue> read_number_text(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  std::string bracketed;
  if (trimmed.size() >= 2 && trimmed.front() == '(' && trimmed.back() == ')') {
    bracketed = "[" + std::string(trimmed.substr(1, trimmed.size() - 2)) + "]";
    trimmed = bracketed;
  }
  auto parsed = json_parse(trimmed);
  std::optional<JsonValue> value;
  if (parsed.has_value()) {
    value = parsed.release_value();
  } else {
    value = LenientList(trimmed).read();
  }
  if (!value || !is_list_value(*value, kListLevels)) return std::nullopt;
  return value;
}

bool numbers_close(double a, double b, double tolerance) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  return std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), 1e-300});
}

bool json_numbers_equal(const JsonValue& a, const JsonValue& b) {
  if (a.is_array()) {
    if (!b.is_array() || a.as_array().size() != b.as_array().size()) return false;
    for (std::size_t k = 0; k < a.as_array().size(); ++k) {
      if (!json_numbers_equal(a.as_array()[k], b.as_array()[k])) return false;
    }
    return true;
  }
  const std::optional<double> x = number_of(a);
  const std::optional<double> y = number_of(b);
  return x && y && numbers_close(*x, *y);
}

bool same_dimension(const Dimension& a, const Dimension& b) { return a == b; }

JsonValue input_value_json(const InputValue& value) {
  if (const auto* text = std::get_if<std::string>(&value.value)) return JsonValue::string(*text);
  if (const auto* n = std::get_if<std::int64_t>(&value.value)) return JsonValue::number_from_i64(*n);
  if (const auto* x = std::get_if<double>(&value.value)) {
    if (!std::isfinite(*x)) return JsonValue::null();
    return *JsonValue::number_from_text(json_float_text(*x));
  }
  return std::get<JsonValue>(value.value);
}

}  // namespace merido
