/*
 * Builds new strings from string views: fills "{}" slots in order, cuts text to a character count
 * using utf8_char_len steps, joins, replaces, drops bytes and lowers ASCII. The functions share no
 * state and never change their input.
 */
#include "engine/base/text.hpp"

#include "engine/base/utf8.hpp"

namespace merido {

std::string fill_format(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(format.size() + 16);
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // An argument is used only when both braces are there; once the arguments run out, each "{}"
    // is copied byte by byte, so "{}+{}" with {"a"} gives "a+{}".
    if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string cut_for_message(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  // A malformed byte counts as one character, so the cut never falls inside a sequence; reaching
  // the end means the text fits whole.
  for (std::size_t k = 0; k < max_chars && pos < text.size(); ++k) pos += utf8_char_len(text, pos);
  if (pos >= text.size()) return std::string(text);
  std::string out(text.substr(0, pos));
  out += "...";
  return out;
}

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // An empty `from` would match everywhere without advancing.
  if (from.empty()) return std::string(text);
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(to);
    // The search resumes past the match, so "aa" in "aaa" is replaced once.
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string remove_chars(std::string_view text, std::string_view chars) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (chars.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_lower_equals(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace merido
