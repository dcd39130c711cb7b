#include "engine/runtime/pyjson.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {

namespace {

// 10^i for i from 0 to 19, each exact in 64 bits and, up to 10^19, as a double.
constexpr std::uint64_t kPow10[20] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL,
                                      1000000000000000ULL,
                                      10000000000000000ULL,
                                      100000000000000000ULL,
                                      1000000000000000000ULL,
                                      10000000000000000000ULL};

// The shortest digits of `magnitude` when they number at most 15, found
// without the general search: the exact value rounded to 15 digits is the
// only decimal of at most 15 digits that can read back to the same double
// (such decimals lie further apart than one unit in the last place), so when
// it reads back it is the shortest text, its trailing zeros dropped. False
// when it does not read back or lies outside the computed range; the caller
// then takes the general search.
bool short_digits(double magnitude, char* digits, int& count, int& exponent) {
  constexpr int kDigits = 15;
  std::uint64_t n = 0;
  int e = 0;
  if (!round_to_digits(magnitude, kDigits, n, e)) return false;
  // The decimal read back: n and the power of ten are exact doubles, so one
  // correctly rounded division gives the double nearest to n x 10^-s.
  // round_to_digits succeeds only with a scale s from 0 to 19.
  const int s = kDigits - 1 - e;
  if (static_cast<double>(n) / static_cast<double>(kPow10[s]) != magnitude) return false;
  if (n == kPow10[kDigits]) {
    n = kPow10[kDigits - 1];
    ++e;
  }
  // The 15 digits (n lies from 10^14 to below 10^15) in two 32-bit halves,
  // then the trailing zeros dropped; the first digit is never zero.
  auto low = static_cast<std::uint32_t>(n % 100000000);
  auto high = static_cast<std::uint32_t>(n / 100000000);
  for (int i = kDigits - 1; i >= kDigits - 8; --i) {
    digits[i] = static_cast<char>('0' + low % 10);
    low /= 10;
  }
  for (int i = kDigits - 9; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + high % 10);
    high /= 10;
  }
  int k = kDigits;
  while (digits[k - 1] == '0') --k;
  count = k;
  exponent = e;
  return true;
}

}  // namespace

bool round_to_digits(double magnitude, int digits, std::uint64_t& n, int& exponent) {
  if (!(magnitude >= 1e-8) || digits < 1 || digits > 15 || !(magnitude < static_cast<double>(kPow10[digits]))) {
    return false;
  }
  // magnitude = m x 2^-q exactly, read from its bits (the range holds no
  // subnormal): m below 2^53, q from about 3 to 80.
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased = static_cast<int>(bits >> 52);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int q = 1075 - biased;
  if (q <= 0 || q >= 120) return false;
  // The decimal exponent e of the leading digit, first estimated from the
  // binary one as floor((b - 1) log10 2) for magnitude in [2^(b-1), 2^b) (the
  // estimate or one above), then settled exactly: m x 10^s / 2^q must have
  // `digits` digits before rounding, with s = digits - 1 - e.
  const int binary = biased - 1022;
  int e = ((binary - 1) * 78913) >> 18;
  for (int attempt = 0; attempt < 2; ++attempt, ++e) {
    const int s = digits - 1 - e;
    if (s < 0) return false;
    if (s > 19) continue;  // an estimate one below a magnitude near the bottom of the range
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPow10[s];
    const auto whole = static_cast<std::uint64_t>(scaled >> q);
    if (whole >= kPow10[digits]) continue;
    if (whole < kPow10[digits - 1]) return false;
    // Round half to even on the exact remainder.
    const unsigned __int128 remainder = scaled & ((static_cast<unsigned __int128>(1) << q) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (q - 1);
    const bool up = remainder > half || (remainder == half && (whole & 1) != 0);
    n = whole + (up ? 1 : 0);
    exponent = e;
    return true;
  }
  return false;
}

void append_json_float(std::string& out, double d) {
  d += 0.0;  // -0.0 becomes +0.0
  if (d == 0.0) {
    out += "0.0";
    return;
  }
  // An integer below 2^53 is its own shortest text: any other decimal of as
  // few digits is another integer, and so another double.
  constexpr double kExactIntegers = 9007199254740992.0;
  if (std::fabs(d) < kExactIntegers && static_cast<double>(static_cast<std::int64_t>(d)) == d) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(d));
    out.append(text, r.ptr);
    out += ".0";
    return;
  }
  char digits[32];
  int e = 0;
  int k = 0;
  if (!short_digits(std::fabs(d), digits, k, e)) k = static_cast<int>(shortest_digits_into(std::fabs(d), digits, e));
  // At most 25 characters: "-0.0000" and 17 digits, or "-d.dddddddddddddddde-308".
  char text[40];
  char* p = text;
  if (d < 0) *p++ = '-';
  if (e >= -5 && e <= 15) {
    p = put_positional(p, digits, k, e);
    out.append(text, p);
    return;
  }
  *p++ = digits[0];
  if (k > 1) {
    *p++ = '.';
    std::memcpy(p, digits + 1, static_cast<std::size_t>(k - 1));
    p += k - 1;
  }
  *p++ = 'e';
  *p++ = e < 0 ? '-' : '+';
  const auto r = std::to_chars(p, text + sizeof text, e < 0 ? -e : e);
  out.append(text, r.ptr);
}

std::string json_float_text(double d) {
  std::string out;
  append_json_float(out, d);
  return out;
}

namespace {

JsonValue float_json(double d) {
  if (!std::isfinite(d)) return JsonValue::null();
  return *JsonValue::number_from_text(json_float_text(d));
}

}  // namespace

JsonValue py_to_json(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::None: return JsonValue::null();
    case PyKind::Bool: return JsonValue::boolean(v.as_bool());
    case PyKind::Int: return JsonValue::number_from_i64(v.as_int());
    case PyKind::BigInt: {
      auto text = py_bigint_text(v.as_big_int());
      if (text.is_error()) return JsonValue::null();
      return *JsonValue::number_from_text(text.release_value());
    }
    case PyKind::Float: return float_json(v.as_float());
    case PyKind::Complex: {
      JsonObject parts;
      parts.insert("re", float_json(v.complex_real()));
      parts.insert("im", float_json(v.complex_imag()));
      return JsonValue::object(std::move(parts));
    }
    case PyKind::Fraction: return float_json(MUST(py_as_f64(v)));
    case PyKind::Mpf: return float_json(mpf_to_f64(py_mpf_of(v)));
    case PyKind::Str: return JsonValue::string(v.as_str());
    case PyKind::List:
    case PyKind::Tuple:
    case PyKind::Set: {
      const auto& items = v.is_list() ? v.list_items() : v.is_tuple() ? v.tuple_items() : v.set_items();
      std::vector<JsonValue> out;
      out.reserve(items.size());
      for (const PyValue& item : items) out.push_back(py_to_json(item));
      return JsonValue::array(std::move(out));
    }
    case PyKind::Dict: {
      // Keys that share a text: the later value takes the earlier key's place.
      JsonObject out;
      for (const PyPair& pair : v.dict_pairs()) out.insert(py_to_str(pair.first), py_to_json(pair.second));
      return JsonValue::object(std::move(out));
    }
    case PyKind::Sym: {
      const SymExpr& e = py_sym_of(v);
      if (sym_free_symbols(e).empty()) {
        if (auto d = sym_eval_float(e, SymLookup())) return float_json(*d);
      }
      return JsonValue::string(sym_to_string(e));
    }
    case PyKind::Poly: return JsonValue::string(sym_to_string(poly_as_expr(py_poly_of(v))));
    case PyKind::Function:
    case PyKind::Pattern:
    case PyKind::Match: return JsonValue::null();
  }
  return JsonValue::null();
}

PyValue py_from_bound(const BoundValue& bound) {
  switch (bound.kind()) {
    case BoundValue::Float: return PyValue::from_float(std::get<double>(bound.value));
    case BoundValue::Int: return PyValue::from_int(std::get<std::int64_t>(bound.value));
    case BoundValue::Text: return py_str_new(std::get<std::string>(bound.value));
    case BoundValue::Bool: return PyValue::from_bool(std::get<bool>(bound.value));
    case BoundValue::Vector: return py_list_from_floats(std::get<std::vector<double>>(bound.value));
    case BoundValue::Matrix: {
      std::vector<PyValue> rows;
      for (const auto& row : std::get<std::vector<std::vector<double>>>(bound.value)) {
        rows.push_back(py_list_from_floats(row));
      }
      return py_list_new(std::move(rows));
    }
    case BoundValue::Edges: {
      std::vector<PyValue> edges;
      for (const Edge& e : std::get<std::vector<Edge>>(bound.value)) {
        std::vector<PyValue> parts = {py_str_new(e.u), py_str_new(e.v)};
        if (e.weight) parts.push_back(PyValue::from_float(*e.weight));
        edges.push_back(py_tuple_new(std::move(parts)));
      }
      return py_list_new(std::move(edges));
    }
  }
  return PyValue();
}

}  // namespace merido
