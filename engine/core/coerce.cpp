/*
 * Turns the values of a request into bound inputs, chosen by each input spec's type. coerce_input
 * hands a value to one reader per type: text, choice, boolean, integer, vector, matrix or edges.
 * Each reader either returns a BoundValue or a CoerceFailure, which carries a filled msg template
 * or no message at all. Numbers everywhere go through coerce_number. Quantities are split into a
 * number and a unit by split_number_unit, then scaled to SI by read_quantity. Complaints show the
 * offending value through input_value_repr, which writes Python-style literals such as None, True
 * and quoted strings.
 */
#include "engine/core/coerce.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "engine/base/ascii.hpp"
#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/messages.hpp"
#include "engine/core/pack.hpp"
#include "engine/core/units.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/pyre.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {

namespace {

// Accepted wherever a minus is: coerce_number and coerce_integer replace it with "-" before
// parsing, and the edge weight pattern allows it as a sign.
constexpr std::string_view kMinusSign = "\u2212";

std::string count_text(std::uint64_t n) { return std::to_string(n); }

// Falls back to the text unchanged when text_lower reports an error, so a choice or boolean
// comparison still runs instead of failing.
std::string lower(std::string_view text) {
  auto lowered = text_lower(text);
  if (lowered.is_error()) return std::string(text);
  return lowered.release_value();
}

// Matches only a string held inside the JsonValue alternative; a plain std::string alternative is
// not seen here.
const std::string* json_string(const InputValue& v) {
  if (const auto* j = std::get_if<JsonValue>(&v.value); j && j->is_string()) return &j->as_string();
  return nullptr;
}

const JsonValue* json_of(const InputValue& v) { return std::get_if<JsonValue>(&v.value); }

// Folds a non-finite number into "absent", so callers treat it like a value that is not a number.
std::optional<double> json_number_value(const JsonValue& j) {
  auto d = j.number_as_f64();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// The list-text split: one pair of enclosing brackets dropped, then pieces
// between spaces, commas, semicolons and other white space.
std::vector<std::string> split_list_text(std::string_view text) {
  // Only one pair of brackets is dropped: "[[1,2]]" leaves "[1,2]" and splits into the pieces "[1"
  // and "2]".
  std::string_view t = trim_white_space(text);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t pos = 0; pos < t.size();) {
    const std::size_t at = pos;
    // utf8_next decodes one character and advances pos, so a white space character beyond ASCII
    // also separates.
    const char32_t c = utf8_next(t, pos);
    if (c == ',' || c == ';' || is_white_space(c)) {
      // Runs of separators make no empty pieces: "1,,2" gives "1" and "2".
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.append(t.substr(at, pos - at));
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

// Each piece stays a text item, so the number readers parse and complain about it as text.
std::vector<InputValue> text_items(const std::vector<std::string>& pieces) {
  std::vector<InputValue> items;
  items.reserve(pieces.size());
  for (const std::string& p : pieces) items.push_back(InputValue{p});
  return items;
}

// The single characters of a text, each as a Text item.
std::vector<InputValue> char_items(std::string_view text) {
  std::vector<InputValue> items;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    // Steps by the byte length of each UTF-8 character, so a multi-byte character stays one item.
    pos += utf8_char_len(text, pos);
    items.push_back(InputValue{std::string(text.substr(at, pos - at))});
  }
  return items;
}

// The items of a JSON array (each read as a request value) or the keys of an
// object, in order.
std::optional<std::vector<InputValue>> json_items(const InputValue& v) {
  // Values that are not JSON (plain text, int64, double) give none; the caller decides what that
  // means.
  const JsonValue* j = json_of(v);
  if (j == nullptr) return std::nullopt;
  std::vector<InputValue> items;
  if (j->is_array()) {
    for (const JsonValue& e : j->as_array()) items.push_back(input_from_json(e));
    return items;
  }
  if (j->is_object()) {
    // Only the keys are taken; the object's values are dropped.
    for (const auto& [key, value] : j->as_object()) items.push_back(InputValue{key});
    return items;
  }
  return std::nullopt;
}

// An item of a matrix or of an edge list: a text is its characters, an array its
// elements, an object its keys.
std::optional<std::vector<InputValue>> nested_items(const InputValue& item) {
  // A text row is read character by character: the JSON matrix ["12", "34"] gives the rows [1, 2]
  // and [3, 4], and the edge "AB" gives the nodes A and B.
  if (const auto* t = std::get_if<std::string>(&item.value)) return char_items(*t);
  if (const std::string* s = json_string(item)) return char_items(*s);
  return json_items(item);
}

// The items as messages show them, each in input_value_repr form, between brackets and joined by
// ", ".
std::string list_repr(const std::vector<InputValue>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += input_value_repr(items[i]);
  }
  out += "]";
  return out;
}

// A failure with a complaint; silent_failure carries none, and these readers write no message for
// it.
CoerceFailure failure(std::string message) { return CoerceFailure{std::move(message)}; }
CoerceFailure silent_failure() { return CoerceFailure{std::nullopt}; }

// Both bounds are inclusive; with min_length 2, a count of 1 fails with too_few_entries naming the
// symbol, the minimum and the count.
Result<BoundValue, CoerceFailure> length_checked(const InputSpec& spec, std::uint64_t count, BoundValue bound) {
  if (spec.min_length && count < *spec.min_length) {
    return failure(fill_format(msg::too_few_entries,
                        {spec.symbol, count_text(*spec.min_length), count_text(count)}));
  }
  if (spec.max_length && count > *spec.max_length) {
    return failure(fill_format(msg::too_many_entries,
                        {spec.symbol, count_text(*spec.max_length), count_text(count)}));
  }
  return bound;
}

Result<BoundValue, CoerceFailure> coerce_text(const InputSpec& spec, const InputValue& v) {
  if (const auto* t = std::get_if<std::string>(&v.value)) {
    // A plain text is measured in characters by utf8_length, not in bytes, before the length
    // bounds apply.
    return length_checked(spec, utf8_length(*t), BoundValue{*t});
  }
  // A JSON string is bound as it stands.
  if (const std::string* s = json_string(v)) return BoundValue{*s};
  return failure(fill_format(msg::expected_text, {spec.symbol, input_value_repr(v)}));
}

Result<BoundValue, CoerceFailure> coerce_choice(const InputSpec& spec, const InputValue& v) {
  // The comparison trims white space and ignores case, but the bound value is the choice as the
  // spec spells it. When several choices match, the first in spec order wins.
  const std::string wanted = lower(trim_white_space(input_plain_text(v)));
  for (const std::string& choice : spec.choices) {
    if (lower(choice) == wanted) return BoundValue{choice};
  }
  const std::string choices = join_texts(spec.choices, ", ");
  return failure(fill_format(msg::not_a_choice, {spec.symbol, choices, input_value_repr(v)}));
}

Result<BoundValue, CoerceFailure> coerce_boolean(const InputSpec& spec, const InputValue& v) {
  if (const JsonValue* j = json_of(v); j && j->is_bool()) return BoundValue{j->as_bool()};
  // Values that are not JSON go through their plain text. The integer 1, for example, shows as "1"
  // and reads as true.
  const std::string word = lower(trim_white_space(input_plain_text(v)));
  if (word == "0" || word == "no" || word == "false") return BoundValue{false};
  if (word == "1" || word == "yes" || word == "true") return BoundValue{true};
  return failure(fill_format(msg::expected_boolean, {spec.symbol, input_value_repr(v)}));
}

// A whole number written exactly: an optional sign ("+", "-" or U+2212), a digit,
// then only digits, "," and "_".
bool is_exact_whole_text(std::string_view t) {
  std::size_t pos = 0;
  if (t.substr(0, kMinusSign.size()) == kMinusSign) {
    pos = kMinusSign.size();
  } else if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    pos = 1;
  }
  if (pos >= t.size() || t[pos] < '0' || t[pos] > '9') return false;
  for (++pos; pos < t.size(); ++pos) {
    const char c = t[pos];
    if (!((c >= '0' && c <= '9') || c == ',' || c == '_')) return false;
  }
  return true;
}

// An integer comes from a JSON number that fits int64, an int64 value, or an exact whole text.
// Anything else is read as a number and accepted only when it is whole, so "1e3" gives 1000 but
// "2.5" is refused.
Result<BoundValue, CoerceFailure> coerce_integer(const InputSpec& spec, const InputValue& v) {
  const std::string not_exact = fill_format(msg::whole_number_not_exact,
                                     {spec.symbol, input_value_repr(v)});
  std::optional<std::int64_t> value;
  if (const JsonValue* j = json_of(v)) {
    // A JSON boolean is refused outright rather than read as 0 or 1.
    if (j->is_bool()) return failure(fill_format(msg::expected_whole_number, {spec.symbol, input_value_repr(v)}));
    if (j->is_number()) value = j->number_as_i64();
  } else if (const auto* n = std::get_if<std::int64_t>(&v.value)) {
    value = *n;
  } else if (const auto* t = std::get_if<std::string>(&v.value)) {
    const std::string_view trimmed = trim_white_space(*t);
    if (is_exact_whole_text(trimmed)) {
      std::string digits = remove_chars(replace_all(trimmed, kMinusSign, "-"), ",_");
      const char* begin = digits.data();
      // std::from_chars for integers does not accept a leading "+", so it is skipped here.
      if (*begin == '+') ++begin;
      std::int64_t parsed = 0;
      const auto [end, ec] = std::from_chars(begin, digits.data() + digits.size(), parsed);
      // A whole text too large for int64 fails here with the not-exact complaint; it never reaches
      // the number path.
      if (ec != std::errc() || end != digits.data() + digits.size()) return failure(not_exact);
      value = parsed;
    }
  }
  if (!value) {
    auto number = coerce_number(spec.symbol, v);
    if (number.is_error()) return failure(number.release_error().text);
    const double x = number.value();
    // 2^53 bounds the range in which every whole number is an exact double, so larger doubles are
    // refused as not exact.
    constexpr double kTwo53 = 9007199254740992.0;
    if (std::isnan(x) || x != std::trunc(x) || std::fabs(x) > kTwo53) return failure(not_exact);
    value = static_cast<std::int64_t>(x);
  }
  // The bounds are compared as doubles; the message shows the spec's own text for the bound and
  // the value to 6 significant digits.
  const auto as_double = static_cast<double>(*value);
  if (spec.min && as_double < spec.min->value) {
    return failure(fill_format(msg::below_minimum,
                        {spec.symbol, spec.min->text, format_significant(as_double, 6)}));
  }
  if (spec.max && as_double > spec.max->value) {
    return failure(fill_format(msg::above_maximum,
                        {spec.symbol, spec.max->text, format_significant(as_double, 6)}));
  }
  return BoundValue{*value};
}

// Stops at the first item that fails, carrying that item's complaint.
Result<std::vector<double>, CoerceFailure> coerce_numbers(std::string_view name, const std::vector<InputValue>& items) {
  std::vector<double> out;
  out.reserve(items.size());
  for (const InputValue& item : items) {
    auto x = coerce_number(name, item);
    if (x.is_error()) return failure(x.release_error().text);
    out.push_back(x.value());
  }
  return out;
}

// The list text without surrounding white space and one pair of enclosing
// brackets, as the vector reader reads it.
std::string_view list_text_body(std::string_view text) {
  // The same trimming and single bracket pair that split_list_text drops, so both readers see the
  // same body.
  std::string_view t = trim_white_space(text);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
  return t;
}

// Calls `take` with each piece of a list body, in order, between the
// separators "," ";" and white space, until `take` fails.
template <class Take>
Result<bool, CoerceFailure> for_each_list_piece(std::string_view t, Take take) {
  std::size_t start = 0;
  bool in_piece = false;
  for (std::size_t pos = 0; pos < t.size();) {
    const std::size_t at = pos;
    // An ASCII byte is its own character; only the others are decoded.
    const auto byte = static_cast<unsigned char>(t[pos]);
    const char32_t c = byte < 0x80 ? t[pos++] : utf8_next(t, pos);
    if (c == ',' || c == ';' || is_white_space(c)) {
      if (in_piece) TRY(take(t.substr(start, at - start)));
      in_piece = false;
    } else if (!in_piece) {
      start = at;
      in_piece = true;
    }
  }
  if (in_piece) TRY(take(t.substr(start)));
  return true;
}

// The separators of a list among the ASCII bytes: "," ";" and the ASCII white
// space (every other white space character is not ASCII).
constexpr bool is_ascii_list_separator(char c) {
  // '\t' through '\r' covers tab, line feed, vertical tab, form feed and carriage return.
  return c == ',' || c == ';' || c == ' ' || (c >= '\t' && c <= '\r');
}

// The pieces of a list body as far as its ASCII separators tell: the exact
// count unless a non-ASCII space splits a piece, so that the numbers of a
// long list are read into their place without the vector growing by halves.
// A piece starts at each byte that is no separator after one that is (or at
// the start). The pairs of neighbours are judged sixteen at a time, as the
// lanes of byte vectors; a lane counts at most 255 starts before the lanes are
// added up.
std::size_t ascii_piece_count(std::string_view t) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  // Each comparison sets a lane to all ones or to zero. Subtracting '\t' wraps bytes below it to
  // large values, so one unsigned compare tests the range '\t'..'\r'.
  auto separators = [](Bytes b) {
    return (b == ',') | (b == ';') | (b == ' ') | (static_cast<Bytes>(b - '\t') <= '\r' - '\t');
  };
  const std::size_t n = t.size();
  if (n == 0) return 0;
  // The first byte starts a piece unless it is a separator; the loops below only look at positions
  // with a byte before them.
  std::size_t count = is_ascii_list_separator(t[0]) ? 0 : 1;
  std::size_t i = 1;
  constexpr std::size_t kLanes = sizeof(Bytes);
  while (i + kLanes <= n) {
    Bytes starts = {};
    // Each lane adds at most 1 per round, so 255 rounds keep an unsigned char lane from
    // overflowing before it is summed.
    for (int round = 0; round < 255 && i + kLanes <= n; ++round, i += kLanes) {
      Bytes before;
      Bytes here;
      // memcpy loads the bytes without an alignment need. before is shifted one byte back, so lane
      // k pairs t[i+k-1] with t[i+k].
      std::memcpy(&before, t.data() + i - 1, kLanes);
      std::memcpy(&here, t.data() + i, kLanes);
      // A start is a separator followed by a non-separator; masking the all-ones lane with 1
      // counts it once. For "1, 2  3" the starts are at "1", "2" and "3", giving 3.
      starts += reinterpret_cast<Bytes>(separators(before) & ~separators(here)) & 1;
    }
    for (std::size_t lane = 0; lane < kLanes; ++lane) count += starts[lane];
  }
  // The bytes left after the last full group of sixteen are judged one at a time.
  for (; i < n; ++i) {
    count += static_cast<std::size_t>(is_ascii_list_separator(t[i - 1]) && !is_ascii_list_separator(t[i]));
  }
  return count;
}

// The numbers of a list text, read piece by piece as coerce_numbers reads the
// pieces of split_list_text, without a string per piece. A plain number
// (read_plain_decimal) followed by a separator or the end is read where it
// stands. Any other piece that holds no minus sign U+2212 (and never a comma:
// commas split) is parse_decimal's text as it stands; the rest, and a piece
// that does not read as a finite number, go through coerce_number, so the
// value and the complaint are its. While the pieces are ASCII they are cut at
// the ASCII separators; from the first piece with another byte on,
// for_each_list_piece cuts the rest, since a white space character beyond
// ASCII also separates.
Result<std::vector<double>, CoerceFailure> list_text_numbers(std::string_view name, std::string_view text) {
  const std::string_view t = list_text_body(text);
  std::vector<double> out;
  out.reserve(ascii_piece_count(t));
  auto take = [&](std::string_view run) -> Result<bool, CoerceFailure> {
    // 0xE2 is the first byte of U+2212 in UTF-8. A piece without it cannot hold that minus; a
    // piece with it, from any character, takes the slower coerce_number path.
    if (run.find('\xE2') == std::string_view::npos) {
      // parse_decimal can take the piece as it stands: a comma never reaches a piece, since commas
      // split.
      if (const auto x = parse_decimal(run); x && std::isfinite(*x)) {
        out.push_back(*x);
        return true;
      }
    }
    // coerce_number normalizes U+2212, rejects non-finite values and writes the complaint for this
    // piece.
    auto x = coerce_number(name, InputValue{std::string(run)});
    if (x.is_error()) return failure(x.release_error().text);
    out.push_back(x.value());
    return true;
  };
  const std::size_t n = t.size();
  std::size_t pos = 0;
  while (pos < n) {
    if (is_ascii_list_separator(t[pos])) {
      ++pos;
      continue;
    }
    double plain = 0.0;
    const std::size_t read = read_plain_decimal(t.substr(pos), plain);
    // The plain number counts only when it ends at a separator or the end. "3kg" reads one byte,
    // then falls through so the whole piece "3kg" is judged and refused.
    if (read > 0 && (pos + read == n || is_ascii_list_separator(t[pos + read]))) {
      out.push_back(plain);
      pos += read;
      continue;
    }
    std::size_t end = pos;
    while (end < n && !is_ascii_list_separator(t[end]) && static_cast<unsigned char>(t[end]) < 0x80) ++end;
    // A byte beyond ASCII may belong to a white space character, so the rest of the body from this
    // piece on is cut by for_each_list_piece, which decodes characters; the loop then ends.
    if (end < n && static_cast<unsigned char>(t[end]) >= 0x80) {
      TRY(for_each_list_piece(t.substr(pos), take));
      break;
    }
    TRY(take(t.substr(pos, end - pos)));
    pos = end;
  }
  return out;
}

Result<BoundValue, CoerceFailure> coerce_vector(const InputSpec& spec, const InputValue& v) {
  std::vector<double> numbers;
  // A text is a list; a JSON array gives its elements; any other JSON held by json_items (an
  // object) gives its keys as the entries; anything else fails silently.
  if (const auto* t = std::get_if<std::string>(&v.value)) {
    numbers = TRY(list_text_numbers(spec.symbol, *t));
  } else if (const JsonValue* j = json_of(v); j != nullptr && j->is_array()) {
    // Each element read as a request value and coerced in turn, as the
    // items of json_items would be, without holding them all at once.
    const std::vector<JsonValue>& elements = j->as_array();
    numbers.reserve(elements.size());
    for (const JsonValue& e : elements) {
      auto x = coerce_number(spec.symbol, input_from_json(e));
      if (x.is_error()) return failure(x.release_error().text);
      numbers.push_back(x.value());
    }
  } else if (auto listed = json_items(v)) {
    numbers = TRY(coerce_numbers(spec.symbol, *listed));
  } else {
    return silent_failure();
  }
  const std::size_t count = numbers.size();
  // The length bounds apply to the count of numbers read.
  return length_checked(spec, count, BoundValue{std::move(numbers)});
}

// The rows of a matrix text: "[[1, 2], [3, 4]]" cut at each "]" followed by an
// optional comma and "[", or "1 2; 3 4" cut at each ";".
std::vector<std::string> matrix_row_texts(std::string_view text) {
  std::string_view t = trim_white_space(text);
  std::vector<std::string> rows;
  auto keep = [&rows](std::string_view row) {
    if (!trim_white_space(row).empty()) rows.emplace_back(row);
  };
  // With "[[", every bracket at both ends is stripped. "[[1, 2], [3, 4]]" becomes "1, 2], [3, 4",
  // which is cut into "1, 2" and "3, 4".
  if (t.substr(0, 2) == "[[") {
    while (!t.empty() && (t.front() == '[' || t.front() == ']')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == '[' || t.back() == ']')) t.remove_suffix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] != ']') continue;
      std::size_t j = i + 1;
      auto skip_space = [&t, &j] {
        while (j < t.size()) {
          std::size_t next = j;
          if (!is_white_space(utf8_next(t, next))) break;
          j = next;
        }
      };
      skip_space();
      // Between "]" and "[" are allowed white space, at most one comma, and white space again; any
      // other character means this "]" does not end a row.
      if (j < t.size() && t[j] == ',') ++j;
      skip_space();
      if (j < t.size() && t[j] == '[') {
        keep(t.substr(start, i - start));
        start = j + 1;
        // i moves to the "[" so the loop goes on after it, and the next row starts just past it.
        i = j;
      }
    }
    keep(t.substr(start));
  } else {
    std::size_t start = 0;
    // Using <= lets the text after a final ";" be visited; that empty text is dropped by keep.
    while (start <= t.size()) {
      const std::size_t at = t.find(';', start);
      const std::size_t end = at == std::string_view::npos ? t.size() : at;
      keep(t.substr(start, end - start));
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
  }
  return rows;
}

Result<BoundValue, CoerceFailure> coerce_matrix(const InputSpec& spec, const InputValue& v) {
  std::vector<std::vector<InputValue>> rows;
  if (const auto* t = std::get_if<std::string>(&v.value)) {
    // Each row text is split like a list; a text without "[[" or ";" is a single row, and
    // split_list_text drops its one pair of brackets.
    for (const std::string& row : matrix_row_texts(*t)) rows.push_back(text_items(split_list_text(row)));
  } else if (auto listed = json_items(v)) {
    for (const InputValue& item : *listed) {
      auto row = nested_items(item);
      if (!row) return silent_failure();
      rows.push_back(std::move(*row));
    }
  } else {
    return silent_failure();
  }
  std::vector<std::vector<double>> matrix;
  matrix.reserve(rows.size());
  // Every entry must read as a number; the first one that fails gives the complaint.
  for (const auto& row : rows) matrix.push_back(TRY(coerce_numbers(spec.symbol, row)));
  // An empty matrix or an empty first row is refused. Rows of different lengths, as in "1 2; 3"
  // with lengths 2 and 1, are refused with the same matrix_not_rectangular message.
  bool rectangular = !matrix.empty() && !matrix[0].empty();
  for (const auto& row : matrix) rectangular = rectangular && row.size() == matrix[0].size();
  if (!rectangular) return failure(fill_format(msg::matrix_not_rectangular, {spec.symbol}));
  return BoundValue{std::move(matrix)};
}

// The edge lists of an edge text, each piece read as "A-B 4" or "A B 4".
Result<std::vector<std::vector<InputValue>>, CoerceFailure> edge_text_lists(const InputSpec& spec,
                                                                              std::string_view text) {
  // Pieces are cut at ";" or "," and the white space after them.
  auto separator = re_compile("[;,]\\s*");
  // The dash form allows a hyphen or U+2013 between two node names that hold no white space,
  // hyphen or U+2013. An optional weight may follow, signed with "+", "-" or U+2212 and possibly
  // with an exponent.
  auto dash = re_compile(
      "\\s*([^\\s\\-\u2013]+)\\s*[-\u2013]\\s*([^\\s\\-\u2013]+)(?:\\s+([-+\u2212]?[\\d.]+(?:[eE][-+]?\\d+)?))?\\s*");
  auto space = re_compile("\\s*(\\S+)\\s+(\\S+)(?:\\s+([-+\u2212]?[\\d.]+(?:[eE][-+]?\\d+)?))?\\s*");
  // A pattern that fails to compile, or a split or match error, ends the read with a silent
  // failure.
  if (separator.is_error() || dash.is_error() || space.is_error()) return silent_failure();
  auto pieces = re_split(*separator.value(), py_str_new(trim_white_space(text)), 0);
  if (pieces.is_error()) return silent_failure();
  std::vector<std::vector<InputValue>> lists;
  for (const PyValue& piece_value : pieces.value().list_items()) {
    if (!piece_value.is_str()) continue;
    const std::string_view piece = trim_white_space(piece_value.as_str());
    if (piece.empty()) continue;
    const PyValue piece_text = py_str_new(piece);
    PyValue match;
    // The dash form is tried first, each as a full match of the piece. "A-B 4" gives A, B and 4;
    // "A B" only fits the space form; "A B C" fits neither, since C is no weight.
    for (const auto* form : {&dash, &space}) {
      auto m = py_re_search(*form->value(), "fullmatch", piece_text, 0);
      if (m.is_error()) return silent_failure();
      if (m.value().is_match()) {
        match = m.release_value();
        break;
      }
    }
    if (!match.is_match()) {
      return failure(fill_format(msg::edge_text_unreadable, {spec.symbol, py_str_repr(piece)}));
    }
    auto groups = re_match_groups(py_match_of(match));
    if (groups.is_error()) return silent_failure();
    std::vector<InputValue> items;
    for (const PyValue& g : groups.value().tuple_items()) {
      // A group that did not take part in the match is not a string and is skipped, so "A-B" gives
      // a list of two items.
      if (g.is_str()) items.push_back(InputValue{std::string(g.as_str())});
    }
    lists.push_back(std::move(items));
  }
  return lists;
}

Result<BoundValue, CoerceFailure> coerce_edges(const InputSpec& spec, const InputValue& v) {
  std::vector<std::vector<InputValue>> lists;
  if (const auto* t = std::get_if<std::string>(&v.value)) {
    lists = TRY(edge_text_lists(spec, *t));
  } else if (auto listed = json_items(v)) {
    for (const InputValue& item : *listed) {
      auto edge = nested_items(item);
      if (!edge) return silent_failure();
      lists.push_back(std::move(*edge));
    }
  } else {
    return silent_failure();
  }
  // Nodes are trimmed plain texts and must be non-empty; a third item is the weight and must read
  // as a number.
  std::vector<Edge> edges;
  std::size_t weighted = 0;
  for (const auto& list : lists) {
    if (list.size() != 2 && list.size() != 3) {
      return failure(fill_format(msg::edge_shape, {spec.symbol, list_repr(list)}));
    }
    Edge edge;
    edge.u = std::string(trim_white_space(input_plain_text(list[0])));
    edge.v = std::string(trim_white_space(input_plain_text(list[1])));
    if (edge.u.empty() || edge.v.empty()) {
      return failure(fill_format(msg::edge_needs_two_nodes, {spec.symbol, list_repr(list)}));
    }
    if (list.size() == 3) {
      auto w = coerce_number(spec.symbol, list[2]);
      if (w.is_error()) return failure(w.release_error().text);
      edge.weight = w.value();
      ++weighted;
    }
    edges.push_back(std::move(edge));
  }
  // Either every edge has a weight or none does: [["A","B",1],["B","C"]] is refused as mixed.
  if (weighted != 0 && weighted != edges.size()) {
    return failure(fill_format(msg::edge_weights_mixed, {spec.symbol}));
  }
  const std::size_t count = edges.size();
  return length_checked(spec, count, BoundValue{std::move(edges)});
}

}  // namespace

// A number becomes an int64 when it fits and a finite double otherwise. A non-finite number
// becomes NaN, which coerce_number later refuses as not finite. A string becomes plain text, and
// every other JSON kind stays JSON.
InputValue input_from_json(const JsonValue& json) {
  if (json.is_number()) {
    if (auto n = json.number_as_i64()) return InputValue{*n};
    if (auto d = json_number_value(json)) return InputValue{*d};
    return InputValue{std::nan("")};
  }
  if (json.is_string()) return InputValue{json.as_string()};
  return InputValue{json};
}

// Writes a JSON value as a Python-style literal for messages: None, True and False, quoted
// strings, and arrays and objects written recursively.
std::string json_value_text(const JsonValue& json) {
  switch (json.kind()) {
    case JsonKind::Null: return "None";
    case JsonKind::Bool: return json.as_bool() ? "True" : "False";
    case JsonKind::Number: {
      if (auto n = json.number_as_i64()) return py_int_text(*n);
      if (auto d = json_number_value(json)) return py_float_repr(*d);
      return "nan";
    }
    case JsonKind::String: return py_str_repr(json.as_string());
    case JsonKind::Array: {
      std::string out = "[";
      const auto& items = json.as_array();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += json_value_text(items[i]);
      }
      return out + "]";
    }
    case JsonKind::Object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, value] : json.as_object()) {
        if (!first) out += ", ";
        first = false;
        out += py_str_repr(key);
        out += ": ";
        out += json_value_text(value);
      }
      return out + "}";
    }
  }
  return "None";
}

std::string input_value_repr(const InputValue& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v.value)) return py_int_text(*n);
  if (const auto* d = std::get_if<double>(&v.value)) return py_float_repr(*d);
  if (const auto* t = std::get_if<std::string>(&v.value)) return py_str_repr(*t);
  return json_value_text(std::get<JsonValue>(v.value));
}

// Plain text is returned bare; every other value is returned as its repr, so the number 1 becomes
// "1".
std::string input_plain_text(const InputValue& v) {
  if (const auto* t = std::get_if<std::string>(&v.value)) return *t;
  return input_value_repr(v);
}

Result<double, ErrorText> coerce_number(std::string_view name, const InputValue& v) {
  // The value as messages show it, written only for a complaint.
  auto not_a_number = [&] { return ErrorText{fill_format(msg::entry_not_a_number, {name, input_value_repr(v)})}; };
  auto not_finite = [&] { return ErrorText{fill_format(msg::entry_not_finite, {name, input_value_repr(v)})}; };
  // An int64 is converted directly; beyond 2^53 the double holds the nearest value.
  if (const auto* n = std::get_if<std::int64_t>(&v.value)) return static_cast<double>(*n);
  if (const auto* d = std::get_if<double>(&v.value)) {
    if (!std::isfinite(*d)) return not_finite();
    return *d;
  }
  const std::string* text = std::get_if<std::string>(&v.value);
  if (text == nullptr) text = json_string(v);
  if (text != nullptr) {
    // U+2212 becomes "-" and commas are removed before parsing, so "1,234.5" reads as 1234.5.
    const std::string cleaned = remove_chars(replace_all(*text, kMinusSign, "-"), ",");
    const auto x = parse_decimal(cleaned);
    if (!x) return not_a_number();
    if (!std::isfinite(*x)) return not_finite();
    return *x;
  }
  const JsonValue& j = std::get<JsonValue>(v.value);
  // A JSON boolean gets expected_number; null, arrays, objects and non-finite numbers get
  // entry_not_a_number.
  if (j.is_bool()) return ErrorText{fill_format(msg::expected_number, {name, input_value_repr(v)})};
  if (j.is_number()) {
    if (auto x = json_number_value(j)) return *x;
  }
  return not_a_number();
}

// Counts the entries coerce_vector would read, without reading any number. A text is counted with
// the same separators as list_text_numbers; a JSON array counts elements and an object counts
// keys.
std::optional<std::size_t> vector_entry_count(const InputValue& v) {
  if (const auto* t = std::get_if<std::string>(&v.value)) {
    const std::string_view body = list_text_body(*t);
    // Without a byte beyond ASCII every separator is an ASCII one.
    if (std::all_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      // With only ASCII bytes there is no other white space character, so ascii_piece_count is
      // exact here.
      return ascii_piece_count(body);
    }
    std::size_t count = 0;
    (void)for_each_list_piece(body, [&count](std::string_view) -> Result<bool, CoerceFailure> {
      ++count;
      return true;
    });
    return count;
  }
  if (const JsonValue* j = json_of(v); j != nullptr && (j->is_array() || j->is_object())) {
    return j->is_array() ? j->as_array().size() : j->as_object().size();
  }
  return std::nullopt;
}

Result<BoundValue, CoerceFailure> coerce_input(const InputSpec& spec, const InputValue& v) {
  switch (spec.type) {
    case InputType::Text: return coerce_text(spec, v);
    case InputType::Edges: return coerce_edges(spec, v);
    case InputType::Vector: return coerce_vector(spec, v);
    case InputType::Matrix: return coerce_matrix(spec, v);
    case InputType::Choice: return coerce_choice(spec, v);
    case InputType::Integer: return coerce_integer(spec, v);
    case InputType::Boolean: return coerce_boolean(spec, v);
    // Number, Unstated and Other have no reader here and end in the unknown_input_type complaint.
    case InputType::Unstated:
    case InputType::Number:
    case InputType::Other: break;
  }
  return failure(fill_format(msg::unknown_input_type, {spec.symbol, py_str_repr(input_type_text(spec))}));
}

// Splits a value into a number and its unit text. An int64 or double takes default_unit, and any
// JSON value gives none.
std::optional<std::pair<double, std::string>> split_number_unit(const InputValue& v,
                                                                std::string_view default_unit) {
  if (const auto* n = std::get_if<std::int64_t>(&v.value)) {
    return std::pair{static_cast<double>(*n), std::string(default_unit)};
  }
  if (const auto* d = std::get_if<double>(&v.value)) return std::pair{*d, std::string(default_unit)};
  const auto* text = std::get_if<std::string>(&v.value);
  if (text == nullptr) return std::nullopt;
  const std::string_view t = *text;
  // Leading white space, including characters beyond ASCII, is skipped.
  std::size_t pos = 0;
  while (pos < t.size()) {
    std::size_t next = pos;
    if (!is_white_space(utf8_next(t, next))) break;
    pos = next;
  }
  if (pos >= t.size()) return std::nullopt;
  const std::size_t start = pos;
  auto is_digit = [&t](std::size_t i) { return i < t.size() && is_ascii_digit(t[i]); };
  // The number part is an optional "+" or "-", then digits with an optional fraction, or "."
  // followed by digits. "-.5" is accepted, but "+" alone or U+2212 gives none.
  if (t[pos] == '+' || t[pos] == '-') ++pos;
  if (is_digit(pos)) {
    while (is_digit(pos)) ++pos;
    if (pos < t.size() && t[pos] == '.') {
      ++pos;
      while (is_digit(pos)) ++pos;
    }
  } else if (pos < t.size() && t[pos] == '.' && is_digit(pos + 1)) {
    ++pos;
    while (is_digit(pos)) ++pos;
  } else {
    return std::nullopt;
  }
  // The exponent is taken only when digits follow: in "2e kg", the number is 2 and the unit text
  // is "e kg".
  if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
    std::size_t e = pos + 1;
    if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
    if (is_digit(e)) {
      while (is_digit(e)) ++e;
      pos = e;
    }
  }
  const auto number = parse_decimal(t.substr(start, pos - start));
  if (!number) return std::nullopt;
  const std::string_view unit = trim_white_space(t.substr(pos));
  // The rest, trimmed, is the unit: "9.81 m/s^2" gives (9.81, "m/s^2"), and "5" gives (5,
  // default_unit).
  return std::pair{*number, std::string(unit.empty() ? default_unit : unit)};
}

// An INVALID_INPUT answer naming the input, the value as shown, the kind in words and the kind's
// unit.
Answer unit_error_message(std::string_view name, const InputValue& v, const QuantityKind& kind) {
  return outcome_answer(Outcome::InvalidInput,
                        fill_format(msg::quantity_unreadable,
                             {name, input_value_repr(v), kind_words(kind.name), kind.unit}));
}

// Reads a quantity of `kind`: number and unit are split, the unit is parsed and must have the
// kind's dimension, and then the number is scaled to SI.
Result<QuantityReading, Answer> read_quantity(std::string_view name, const InputValue& v, const QuantityKind& kind) {
  auto split = split_number_unit(v, kind.unit);
  if (!split) return unit_error_message(name, v, kind);
  QuantityReading reading{split->first, std::move(split->second), 0.0};
  const auto unit = parse_unit(reading.unit_text);
  if (unit.is_error()) return unit_error_message(name, v, kind);
  if (!(unit.value().dimension == kind.dimension)) {
    return outcome_answer(Outcome::InvalidInput, fill_format(msg::unit_of_other_dimension,
                                                            {name, kind_words(kind.name), kind.unit, reading.unit_text}));
  }
  // A difference of temperatures in degrees Celsius is the same number of
  // kelvins: the unit's offset applies to a temperature, not to a difference.
  reading.si = reading.number * unit.value().scale + (kind.difference ? 0.0 : unit.value().offset);
  return reading;
}

}  // namespace merido
