// Reading back the SVG text the figure code writes: the elements in document
// order with their attributes and their text content, so that tests can ask
// for "every text of class mdp-t" instead of matching whole strings.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace merido::svg_test {

struct Element {
  std::string tag;  // "rect", "/g" for an end tag
  std::map<std::string, std::string> attrs;
  std::string content;  // the text up to the next tag, still escaped

  std::string attr(const std::string& name) const {
    const auto it = attrs.find(name);
    return it == attrs.end() ? std::string() : it->second;
  }
  double num(const std::string& name) const { return std::stod(attr(name)); }
};

// Every start, empty and end tag of `svg` in order. The figure code writes no
// comments, no white space between tags and every value in double quotes.
inline std::vector<Element> elements(std::string_view svg) {
  std::vector<Element> out;
  std::size_t pos = 0;
  while ((pos = svg.find('<', pos)) != std::string_view::npos) {
    const std::size_t close = svg.find('>', pos);
    if (close == std::string_view::npos) break;
    std::string_view tag_text = svg.substr(pos + 1, close - pos - 1);
    if (!tag_text.empty() && tag_text.back() == '/') tag_text.remove_suffix(1);
    Element e;
    std::size_t i = 0;
    while (i < tag_text.size() && tag_text[i] != ' ') ++i;
    e.tag = std::string(tag_text.substr(0, i));
    while (i < tag_text.size()) {
      while (i < tag_text.size() && tag_text[i] == ' ') ++i;
      const std::size_t eq = tag_text.find("=\"", i);
      if (eq == std::string_view::npos) break;
      const std::size_t end = tag_text.find('"', eq + 2);
      e.attrs[std::string(tag_text.substr(i, eq - i))] = std::string(tag_text.substr(eq + 2, end - eq - 2));
      i = end + 1;
    }
    const std::size_t next = svg.find('<', close);
    e.content = std::string(svg.substr(close + 1, (next == std::string_view::npos ? svg.size() : next) - close - 1));
    out.push_back(std::move(e));
    pos = close + 1;
  }
  return out;
}

// The elements of one tag, and of one class when `css` is not empty.
inline std::vector<Element> elements_of(std::string_view svg, std::string_view tag, std::string_view css = {}) {
  std::vector<Element> out;
  for (Element& e : elements(svg)) {
    if (e.tag == tag && (css.empty() || e.attr("class") == css)) out.push_back(std::move(e));
  }
  return out;
}

// The contents of the text elements of one class.
inline std::vector<std::string> texts_of(std::string_view svg, std::string_view css) {
  std::vector<std::string> out;
  for (const Element& e : elements_of(svg, "text", css)) out.push_back(e.content);
  return out;
}

inline std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace merido::svg_test
