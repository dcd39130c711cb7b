#include "engine/figures/figure_labels.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

#include "engine/base/ascii.hpp"
#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/runtime/num.hpp"
#include "engine/figures/figure_kinds.hpp"

namespace merido {

namespace {

constexpr std::size_t kShortTextChars = 48;
constexpr std::size_t kSummaryListMax = 400;
constexpr std::size_t kSummaryListShown = 4;
constexpr std::size_t kOutputLabelWidth = 48;

std::string format4(double x) { return format_significant(x, 4); }

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

// The full default case mapping of one character (root locale, so no
// language's rules): ß upper-cases to SS, İ lower-cases to i and a combining
// dot above. A character ICU cannot map stays as it is.
std::string map_char(char32_t c, bool upper) {
  std::string out;
  if (c < 0x80) {
    char ch = static_cast<char>(c);
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    out += ch;
    return out;
  }
  UChar src[2];
  int32_t src_len = 0;
  UBool error = false;
  U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), error);
  UChar mapped[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t mapped_len = upper ? u_strToUpper(mapped, 8, src, src_len, "", &status)
                                   : u_strToLower(mapped, 8, src, src_len, "", &status);
  if (error || U_FAILURE(status)) {
    utf8_append(out, c);
    return out;
  }
  for (int32_t i = 0; i < mapped_len;) {
    UChar32 cp;
    U16_NEXT(mapped, i, mapped_len, cp);
    utf8_append(out, static_cast<char32_t>(cp));
  }
  return out;
}

// The text with its first character replaced by its case mapping.
std::string map_first(std::string_view text, bool upper) {
  if (text.empty()) return "";
  std::size_t pos = 0;
  const char32_t first = utf8_next(text, pos);
  return map_char(first, upper) + std::string(text.substr(pos));
}

}  // namespace

bool unit_absent(std::string_view unit) { return unit.empty() || unit == "1"; }

std::string label_unit_suffix(std::string_view unit) {
  return unit_absent(unit) ? std::string() : fill_format(" ({})", {unit});
}

std::string value_unit_suffix(std::string_view unit) {
  return unit_absent(unit) ? std::string() : fill_format(" {}", {unit});
}

std::optional<std::string> short_text_value(const JsonValue& value) {
  if (value.is_bool()) return std::string(value.as_bool() ? "yes" : "no");
  if (value.is_string()) {
    const std::size_t chars = utf8_length(value.as_string());
    if (chars >= 1 && chars <= kShortTextChars) return value.as_string();
  }
  return std::nullopt;
}

std::optional<std::string> input_value_text(const InputValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value.value)) return py_int_text(*i);
  if (const auto* f = std::get_if<double>(&value.value)) return py_float_repr(*f);
  if (const auto* s = std::get_if<std::string>(&value.value)) return *s;
  const JsonValue& json = std::get<JsonValue>(value.value);
  if (json.is_bool()) return std::string(json.as_bool() ? "true" : "false");
  if (json.is_string()) return json.as_string();
  return std::nullopt;
}

std::optional<std::string> output_summary(const OutputEntry& entry) {
  const JsonValue& value = entry.value;
  // 1. A finite number, with its unit.
  if (value.is_number()) {
    if (const std::optional<double> x = value.number_as_f64(); x && std::isfinite(*x)) {
      return fill_format("{} = {}{}", {entry.name, format4(*x), value_unit_suffix(entry.unit)});
    }
  }
  // 2. A complex number (an object with finite "re" and "im"), without unit.
  if (const auto z = json_complex(value)) return fill_format("{} = {}", {entry.name, format_complex(z->first, z->second)});
  // 3. A list of 1 to 400 finite numbers: the first four, then ", ...".
  if (value.is_array() && !value.as_array().empty() && value.as_array().size() <= kSummaryListMax) {
    if (const auto numbers = json_numbers(value.as_array())) {
      std::string shown;
      for (std::size_t i = 0; i < numbers->size() && i < kSummaryListShown; ++i) {
        if (i > 0) shown += ", ";
        shown += format4((*numbers)[i]);
      }
      const std::string_view tail = numbers->size() > kSummaryListShown ? ", ..." : "";
      return fill_format("{} = [{}{}]{}", {entry.name, shown, tail, value_unit_suffix(entry.unit)});
    }
  }
  // 4. A short text, without unit.
  if (const std::optional<std::string> text = short_text_value(value)) {
    return fill_format("{} = {}", {entry.name, *text});
  }
  return std::nullopt;
}

std::string capitalize_first(std::string_view text) { return map_first(text, true); }

std::string lowercase_first(std::string_view text) {
  // The first word: the run of non-white-space characters at the start. A text
  // that begins with white space has its first character blank, which no case
  // mapping changes, so it comes back as it is.
  std::size_t pos = 0;
  std::size_t chars = 0;
  bool first_upper = false;
  bool rest_lower = true;
  while (pos < text.size()) {
    const char32_t c = utf8_next(text, pos);
    if (is_white_space(c)) break;
    if (chars == 0) {
      first_upper = is_upper(c);
    } else if (!is_lower(c)) {
      rest_lower = false;
    }
    ++chars;
  }
  if (chars >= 2 && first_upper && rest_lower) return map_first(text, false);
  return std::string(text);
}

std::string strip_parenthetical(std::string_view text) {
  const std::size_t open = text.rfind(" (");
  if (open == std::string_view::npos || !text.ends_with(')')) return std::string(text);
  return std::string(text.substr(0, open));
}

std::string output_label(const std::vector<OutputEntry>& outputs, const OutputRef& ref) {
  const OutputEntry* match = nullptr;
  for (const OutputEntry& entry : outputs) {
    if (entry.name == ref.name) {
      match = &entry;
      break;
    }
  }
  const std::string& base = match && !match->description.empty() ? match->description : ref.name;
  const std::string unit = match ? label_unit_suffix(match->unit) : std::string();
  const std::string entry = ref.is_entry() ? fill_format(", entry {}", {std::to_string(ref.index + 1)}) : "";
  return shorten_label(capitalize_first(base), kOutputLabelWidth) + entry + unit;
}

namespace {

// Names that only formulas use as words.
constexpr std::string_view kFormulaWords[] = {"pi", "sqrt", "sin", "cos", "tan", "exp", "log", "ln", "det", "theta"};

// The first clause of a text: what stands before its first ", ".
std::string_view first_clause(std::string_view text) { return text.substr(0, text.find(", ")); }

// The characters of `text` as positions of their first bytes, and the end.
std::vector<std::size_t> char_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8_char_len(text, pos)) starts.push_back(pos);
  starts.push_back(text.size());
  return starts;
}

// Whether the "/" at `at` stands between two words, as in "inside / outside",
// rather than dividing ("1 / curvature", "l w h / 3").
bool slash_between_words(std::string_view text, std::size_t at) {
  return at >= 2 && at + 2 < text.size() && text[at - 1] == ' ' && text[at + 1] == ' ' &&
         is_ascii_letter(text[at - 2]) && is_ascii_letter(text[at + 2]);
}

}  // namespace

bool reads_as_words(std::string_view text) {
  if (text.find_first_of("^=*|+'(){}<>") != std::string_view::npos) return false;
  for (std::size_t at = text.find('/'); at != std::string_view::npos; at = text.find('/', at + 1)) {
    if (!slash_between_words(text, at)) return false;
  }
  if (text.find(" - ") != std::string_view::npos || text.starts_with("-")) return false;
  bool long_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    // A token: a run of letters and digits (bytes beyond ASCII count as letters).
    if (!is_ascii_letter(text[pos]) && !is_ascii_digit(text[pos]) && static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    bool letters = false, digits = false;
    while (end < text.size() && (is_ascii_letter(text[end]) || is_ascii_digit(text[end]) ||
                                 static_cast<unsigned char>(text[end]) >= 0x80)) {
      (is_ascii_digit(text[end]) ? digits : letters) = true;
      ++end;
    }
    const std::string token = ascii_lower(text.substr(pos, end - pos));
    pos = end;
    if (letters && digits) return false;  // 2r, x0, d1: a product or an index
    if (std::find(std::begin(kFormulaWords), std::end(kFormulaWords), token) != std::end(kFormulaWords)) return false;
    if (letters && utf8_length(token) >= 3) long_word = true;
  }
  return long_word;
}

std::string output_title_label(const std::vector<OutputEntry>& outputs, const OutputRef& ref) {
  const OutputEntry* match = nullptr;
  for (const OutputEntry& entry : outputs) {
    if (entry.name == ref.name) {
      match = &entry;
      break;
    }
  }
  std::string base;
  if (match != nullptr && !match->description.empty()) {
    const std::string meaning = strip_parenthetical(match->description);
    if (reads_as_words(meaning)) {
      base = meaning;
    } else if (reads_as_words(first_clause(meaning))) {
      base = std::string(first_clause(meaning));
    }
  }
  if (base.empty()) base = replace_all(ref.name, "_", " ");
  const std::string entry = ref.is_entry() ? fill_format(", entry {}", {std::to_string(ref.index + 1)}) : "";
  return capitalize_first(base) + entry;
}

std::string shorten_words(std::string_view text, std::size_t n) {
  const std::vector<std::size_t> starts = char_starts(text);
  const std::size_t length = starts.size() - 1;
  if (length <= n) return std::string(text);
  const std::size_t keep = n >= 3 ? n - 3 : 0;
  // The kept part ends at a word's end: before the blank at or after the cut.
  std::size_t end = starts[keep];
  if (text[end] != ' ') {
    const std::size_t blank = text.substr(0, end).rfind(' ');
    if (blank == std::string_view::npos) return shorten_label(text, n);
    end = blank;
  }
  // An opening bracket that the cut leaves unclosed goes, with what follows.
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '(' || text[i] == '[') open.push_back(i);
    if ((text[i] == ')' || text[i] == ']') && !open.empty()) open.pop_back();
  }
  if (!open.empty()) end = open.front();
  // Blanks, separators and dots of its own (", ...") go before the dots of the cut.
  while (end > 0 && std::string_view(" ,;:.").find(text[end - 1]) != std::string_view::npos) --end;
  if (end == 0) return shorten_label(text, n);
  return std::string(text.substr(0, end)) + "...";
}

std::string title_input_label(std::string_view label, std::size_t n) {
  const std::size_t comma = label.rfind(", ");
  if (comma != std::string_view::npos && utf8_length(label) > n) {
    const std::string_view tail = label.substr(comma);
    const auto digits = [](std::string_view t) {
      return !t.empty() && std::all_of(t.begin(), t.end(), is_ascii_digit);
    };
    bool entry = false;
    if (tail.starts_with(", entry ")) entry = digits(tail.substr(8));
    if (tail.starts_with(", row ")) {
      const std::size_t column = tail.find(" column ");
      entry = column != std::string_view::npos && digits(tail.substr(6, column - 6)) && digits(tail.substr(column + 8));
    }
    const std::size_t tail_length = utf8_length(tail);
    if (entry && tail_length + 4 <= n) return shorten_words(label.substr(0, comma), n - tail_length) + std::string(tail);
  }
  return shorten_words(label, n);
}

std::string element_label(const OutputRef& ref) {
  if (!ref.is_entry()) return ref.name;
  return ref.name + "[" + std::to_string(ref.index + 1) + "]";
}

std::string quantity_label(const SweepInput& candidate) {
  std::string label = title_input_label(capitalize_first(candidate.label), 52);
  if (!candidate.unit.empty() && candidate.unit != "1") label += " (" + candidate.unit + ")";
  return label;
}

std::string output_display_name(const std::vector<OutputEntry>& outputs, std::string_view name) {
  for (const OutputEntry& e : outputs) {
    if (e.name == name) return e.description.empty() ? e.name : e.description;
  }
  return std::string(name);
}

std::string input_entry_label(const SweepInput& candidate) {
  if (candidate.in_text()) return "the number in " + candidate.input_name;
  if (!candidate.is_list_entry()) return candidate.input_name;
  const std::size_t i = candidate.entry_index;
  if (!candidate.row_length) return candidate.input_name + "[" + std::to_string(i + 1) + "]";
  const std::size_t r = *candidate.row_length == 0 ? 1 : *candidate.row_length;
  return candidate.input_name + "[" + std::to_string(i / r + 1) + "," + std::to_string(i % r + 1) + "]";
}

}  // namespace merido
