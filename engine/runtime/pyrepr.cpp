/*
 * Writes the repr of each runtime value kind into one growing string through a ReprWriter made
 * fresh for each repr call. Containers recurse through write, and the writer's stack of open
 * containers turns a list, dict or set met inside itself into "[...]" or "{...}". py_to_str builds
 * on repr, giving a str its own text and a Fraction its n/d form. py_str_repr quotes and escapes
 * raw text for str values, Pattern texts and the matched text of a Match.
 */
#include "engine/runtime/pyrepr.hpp"

#include <algorithm>
#include <cmath>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyre.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "engine/sym/pysym.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

// The containers whose text is being written on this call path. A container
// met again inside itself is written as Python writes it, "[...]" or "{...}",
// instead of recursing for ever.
class ReprWriter {
 public:
  void write(const PyValue& v, std::string& out);

 private:
  // Pushes the container's object unless it is already open. A false result means the caller
  // writes the ellipsis form and must not call leave, since nothing was pushed.
  bool enter(const PyValue& v) {
    if (std::find(open_.begin(), open_.end(), v.object()) != open_.end()) return false;
    open_.push_back(v.object());
    return true;
  }
  void leave() { open_.pop_back(); }
  void write_items(std::span<const PyValue> items, std::string& out) {
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k) out += ", ";
      write(items[k], out);
    }
  }

  // Objects of the containers being written, innermost last; each enter that returns true is
  // paired with exactly one leave.
  std::vector<const PyObject*> open_;
};

// A real part of +0.0 is left out, giving only the imaginary text and "j"; -0.0 keeps the
// parenthesised form. The '+' is added only when the imaginary text does not already begin with a
// minus sign.
std::string complex_text(double re, double im) {
  const std::string i = py_complex_part_text(im);
  if (re == 0.0 && !std::signbit(re)) return i + "j";
  std::string out = "(";
  out += py_complex_part_text(re);
  if (!i.starts_with("-")) out += '+';
  out += i;
  out += "j)";
  return out;
}

std::string bigint_text(const mpz_class& z) {
  auto text = py_bigint_text(z);
  // When py_bigint_text fails, the text gives only the bit count, so repr still never fails.
  if (!text.is_error()) return text.release_value();
  return "<int of " + std::to_string(mpz_sizeinbase(z.get_mpz_t(), 2)) + " bits>";
}

// Spans hold byte offsets, so the character span comes from counting the characters before the
// match and inside it. For example, the text "éa" with a match of "a" at bytes 2..3 gives span=(1,
// 2). A Match with no spans is written as the empty span at 0.
std::string match_text(const PyMatch& m) {
  const std::string& text = m.text.as_str();
  const GroupSpan whole = m.spans.empty() ? GroupSpan{} : m.spans[0];
  const std::size_t start = utf8_length(std::string_view(text).substr(0, whole.start));
  const std::size_t end = start + utf8_length(std::string_view(text).substr(whole.start, whole.end - whole.start));
  return "<re.Match object; span=(" + std::to_string(start) + ", " + std::to_string(end) +
         "), match=" + py_str_repr(std::string_view(text).substr(whole.start, whole.end - whole.start)) + ">";
}

void ReprWriter::write(const PyValue& v, std::string& out) {
  switch (v.kind()) {
    case PyKind::None: out += "None"; return;
    case PyKind::Bool: out += v.as_bool() ? "True" : "False"; return;
    case PyKind::Int: out += py_int_text(v.as_int()); return;
    case PyKind::BigInt: out += bigint_text(v.as_big_int()); return;
    case PyKind::Float: out += py_float_repr(v.as_float()); return;
    case PyKind::Complex: out += complex_text(v.complex_real(), v.complex_imag()); return;
    case PyKind::Fraction:
      // Both parts in plain decimal, without the digit limit.
      out += "Fraction(" + py_fraction_num_text(v) + ", " + py_fraction_den_text(v) + ")";
      return;
    case PyKind::Str: out += py_str_repr(v.as_str()); return;
    case PyKind::List:
      if (!enter(v)) {
        out += "[...]";
        return;
      }
      out += "[";
      write_items(v.list_items(), out);
      out += "]";
      leave();
      return;
    case PyKind::Tuple: {
      // A tuple is immutable, so it can only contain itself through a list.
      const auto& items = v.tuple_items();
      out += "(";
      write_items(items, out);
      // A one-element tuple needs the trailing comma, "(1,)", to differ from a bracketed value;
      // the empty tuple gives "()".
      out += items.size() == 1 ? ",)" : ")";
      return;
    }
    case PyKind::Dict: {
      if (!enter(v)) {
        out += "{...}";
        return;
      }
      out += "{";
      const auto& pairs = v.dict_pairs();
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (k) out += ", ";
        write(pairs[k].first, out);
        out += ": ";
        write(pairs[k].second, out);
      }
      out += "}";
      leave();
      return;
    }
    case PyKind::Set:
      // An empty set is "set()" because "{}" would read as a dict; it is handled before enter, so
      // it never touches the stack.
      if (v.set_items().empty()) {
        out += "set()";
        return;
      }
      if (!enter(v)) {
        out += "{...}";
        return;
      }
      out += "{";
      write_items(v.set_items(), out);
      out += "}";
      leave();
      return;
    case PyKind::Function: out += "<function>"; return;
    case PyKind::Pattern: out += "re.compile(" + py_str_repr(py_pattern_of(v).text) + ")"; return;
    case PyKind::Match: out += match_text(py_match_of(v)); return;
    case PyKind::Sym: out += sym_to_string(py_sym_of(v)); return;
    case PyKind::Poly: {
      const Poly& p = py_poly_of(v);
      out += "Poly(" + sym_to_string(poly_as_expr(p)) + ", " + p.gen + ", domain='QQ')";
      return;
    }
    // The mpf is written through its nearest double, so no digits beyond double precision appear.
    case PyKind::Mpf: out += "mpf('" + py_float_repr(mpf_to_f64(py_mpf_of(v))) + "')"; return;
  }
}

}  // namespace

std::string repr(const PyValue& v) {
  std::string out;
  // A new writer per call, so the open stack always starts empty.
  ReprWriter().write(v, out);
  return out;
}

std::string py_to_str(const PyValue& v) {
  if (v.is_str()) return v.as_str();
  if (v.is_fraction()) {
    if (py_fraction_is_integer(v)) return py_fraction_num_text(v);
    return py_fraction_num_text(v) + "/" + py_fraction_den_text(v);
  }
  return repr(v);
}

std::string py_str_repr(std::string_view text) {
  const bool has_apostrophe = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // Double quotes are chosen only when that avoids an escape: for example, it's becomes "it's".
  const char quote = has_apostrophe && !has_double ? '"' : '\'';
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  static constexpr char hex[] = "0123456789abcdef";
  // Bytes at or above 0x80 belong to multi-byte characters and pass unchanged.
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else if (c == static_cast<unsigned char>(quote)) (out += '\\') += quote;
    else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += ch;
    }
  }
  out += quote;
  return out;
}

std::vector<std::string> py_repr_each(std::span<const PyValue> values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const PyValue& v : values) out.push_back(repr(v));
  return out;
}

std::string py_str_text(const PyValue& v) { return v.is_str() ? v.as_str() : std::string(); }

}  // namespace merido
