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
#include "engine/base/unicode.hpp"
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
      first_upper = is_uppercase(c);
    } else if (!is_lowercase(c)) {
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

namespace {

// The quantity named in words by an output's meaning, or none when the
// meaning is a formula: the meaning without its trailing bracketed part, or
// its first clause.
std::optional<std::string> meaning_words(const std::vector<OutputEntry>& outputs, const std::string& name) {
  for (const OutputEntry& entry : outputs) {
    if (entry.name != name) continue;
    if (entry.description.empty()) return std::nullopt;
    const std::string meaning = strip_parenthetical(entry.description);
    if (reads_as_words(meaning)) return meaning;
    if (reads_as_words(first_clause(meaning))) return std::string(first_clause(meaning));
    return std::nullopt;
  }
  return std::nullopt;
}

std::string title_of(std::string_view base, const OutputRef& ref) {
  const std::string entry = ref.is_entry() ? fill_format(", entry {}", {std::to_string(ref.index + 1)}) : "";
  return capitalize_first(base) + entry;
}

// The runs of ASCII letters of a text, as [begin, end) byte positions.
std::vector<std::pair<std::size_t, std::size_t>> letter_runs(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!is_ascii_letter(text[pos])) {
      ++pos;
      continue;
    }
    const std::size_t begin = pos;
    while (pos < text.size() && is_ascii_letter(text[pos])) ++pos;
    runs.emplace_back(begin, pos);
  }
  return runs;
}

// Words that join a name to the next one rather than finish it.
constexpr std::string_view kJoiningWords[] = {"and", "for", "from", "into", "per", "than", "the", "with"};

// The output's name (its words split at "_") as one of the questions writes
// it, with the word that follows it there when the capability's name has that
// word: "Gaussian curvature" for "gaussian" in "Find the Gaussian curvature of
// a torus" of "Curvature of a torus at a point".
std::optional<std::string> name_as_asked(const Capability& procedure, std::string_view name) {
  const std::string lower_name = ascii_lower(replace_all(name, "_", " "));
  const auto name_words = letter_runs(lower_name);
  if (name_words.empty()) return std::nullopt;
  std::vector<std::string> capability_words;
  const std::string lower_capability = ascii_lower(procedure.name);
  for (const auto& [begin, end] : letter_runs(lower_capability)) {
    capability_words.push_back(lower_capability.substr(begin, end - begin));
  }
  for (const std::string& question : procedure.questions) {
    const std::string lower = ascii_lower(question);
    const auto words = letter_runs(lower);
    for (std::size_t i = 0; i + name_words.size() < words.size(); ++i) {
      bool match = true;
      for (std::size_t k = 0; k < name_words.size() && match; ++k) {
        const auto [begin, end] = words[i + k];
        const auto [name_begin, name_end] = name_words[k];
        match = lower.compare(begin, end - begin, lower_name, name_begin, name_end - name_begin) == 0 &&
                (k == 0 || words[i + k - 1].second + 1 == begin);
      }
      if (!match) continue;
      const std::size_t last_end = words[i + name_words.size() - 1].second;
      const auto [next_begin, next_end] = words[i + name_words.size()];
      const std::string next = lower.substr(next_begin, next_end - next_begin);
      if (next_begin != last_end + 1 || next.size() < 3) continue;
      if (std::find(std::begin(kJoiningWords), std::end(kJoiningWords), next) != std::end(kJoiningWords)) continue;
      if (std::find(capability_words.begin(), capability_words.end(), next) == capability_words.end()) continue;
      return question.substr(words[i].first, next_end - words[i].first);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string output_title_label(const std::vector<OutputEntry>& outputs, const OutputRef& ref) {
  return title_of(meaning_words(outputs, ref.name).value_or(replace_all(ref.name, "_", " ")), ref);
}

std::string output_title_label(const PlanContext& context, const OutputRef& ref) {
  if (const std::optional<std::string> words = meaning_words(context.outputs, ref.name)) return title_of(*words, ref);
  if (context.procedure != nullptr) {
    if (const std::optional<std::string> asked = name_as_asked(*context.procedure, ref.name)) return title_of(*asked, ref);
  }
  return title_of(replace_all(ref.name, "_", " "), ref);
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
    if (entry && tail_length + 4 <= n) return shorten_title(label.substr(0, comma), n - tail_length) + std::string(tail);
  }
  return shorten_title(label, n);
}

std::string element_label(const OutputRef& ref) {
  if (!ref.is_entry()) return ref.name;
  return ref.name + "[" + std::to_string(ref.index + 1) + "]";
}

std::string quantity_label(const SweepInput& candidate, std::size_t width) {
  std::string label = title_input_label(capitalize_first(candidate.label), width);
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
