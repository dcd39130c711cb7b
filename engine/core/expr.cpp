/*
 * Reads formula trees from JSON nodes, evaluates them over complex numbers with real symbol
 * bindings, and evaluates them again with a propagated absolute error bound. read_formula_expr
 * picks the node type by the first recognised key and recurses through read_list and
 * read_function. eval_node walks the tree to a ComplexValue, using real fast paths so that real
 * inputs keep an imaginary part of exactly zero; bound_node repeats the walk, pairing each value
 * with a bound built from its children's bounds plus one rounding, and asks eval_node for function
 * values. log10_magnitude gives the decimal exponent of a value even when it overflows a double,
 * and lambert_w supplies both real branches of W.
 */
#include "engine/core/expr.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <utility>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pymath.hpp"

namespace merido {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = 2.220446049250313e-16;       // 2^-52
constexpr double kTwoEps = 4.440892098500626e-16;    // 2^-51
constexpr double kTiny = 2.2250738585072014e-308;    // smallest normal double
constexpr double kHalfPi = 1.5707963267948966;

ErrorText error(std::string text) { return ErrorText{std::move(text)}; }

// ---------------------------------------------------------------------------
// Reading

struct FunctionName {
  std::string_view name;
  FormulaFunction function;
};

// LambertW stands once; its branch decides the member.
constexpr FunctionName kFunctionNames[] = {
    {"sin", FormulaFunction::Sin},     {"cos", FormulaFunction::Cos},
    {"tan", FormulaFunction::Tan},     {"asin", FormulaFunction::Asin},
    {"acos", FormulaFunction::Acos},   {"atan", FormulaFunction::Atan},
    {"exp", FormulaFunction::Exp},     {"expm1", FormulaFunction::Expm1},
    {"log", FormulaFunction::Log},     {"log1p", FormulaFunction::Log1p},
    {"Abs", FormulaFunction::Abs},     {"sinh", FormulaFunction::Sinh},
    {"cosh", FormulaFunction::Cosh},   {"tanh", FormulaFunction::Tanh},
    {"LambertW", FormulaFunction::LambertW0},
};

// The value of a JSON number whose text converts to a finite double.
std::optional<double> finite_number(const JsonValue* value) {
  // A null pointer, a non-number and a number too large for a double (read as infinite) all give
  // nothing, so the result of get() can be passed straight in.
  if (value == nullptr || !value->is_number()) return std::nullopt;
  std::optional<double> x = value->number_as_f64();
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

// An element of a "q" or "c" pair: its value, or `fallback` when it is not a
// finite number.
double pair_element(const std::vector<JsonValue>& items, std::size_t i, double fallback) {
  // The caller has checked that two elements exist; a non-number or non-finite element takes the
  // fallback, so a quotient [2, null] reads as 2/1 and ["x", 3] as 0/3.
  return finite_number(&items[i]).value_or(fallback);
}

// Plain decimal notation: the shortest round-trip digits, never an exponent
// (2 -> "2", 0.5 -> "0.5", -1e20 -> "-100000000000000000000"). `x` is finite.
std::string plain_decimal(double x) {
  if (x == 0.0) return "0";
  // The digits carry a scientific exponent, value = d.ddd × 10^exponent. Traces: 0.05 is "5", -2,
  // giving "0." + one zero + "5"; 1234.5 is "12345", 3, giving "1234" + "." + "5"; 1e20 is "1",
  // 20, giving "1" and twenty zeros.
  DecimalDigits d = shortest_digits(std::fabs(x));
  std::string out = x < 0 ? "-" : "";
  const int count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent >= count - 1) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent - (count - 1)), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
  }
  return out;
}

Result<std::vector<FormulaExpr>, ErrorText> read_list(const JsonValue& list) {
  // Elements are read in order and the first that fails stops the list with its error; an empty
  // array is an empty list.
  if (!list.is_array()) return error("bad list");
  const std::vector<JsonValue>& items = list.as_array();
  std::vector<FormulaExpr> out;
  out.reserve(items.size());
  for (const JsonValue& item : items) out.push_back(TRY(read_formula_expr(item)));
  return out;
}

// The function node, rule 9: the name and the LambertW branch are checked
// before the arguments are read.
Result<FormulaExpr, ErrorText> read_function(const JsonValue& f, const JsonValue& a) {
  const std::string empty;
  // A non-string name reads as empty and fails the lookup below with "unsupported function " and
  // nothing after it.
  const std::string& name = f.is_string() ? f.as_string() : empty;
  const FunctionName* found = nullptr;
  // The scan keeps the last match; the names in the table are distinct, so it is the only one.
  for (const FunctionName& entry : kFunctionNames) {
    if (entry.name == name) found = &entry;
  }
  if (found == nullptr) return error("unsupported function " + name);
  FormulaFunction function = found->function;
  if (function == FormulaFunction::LambertW0) {
    // LambertW takes one argument or two; the second is an object whose "n" holds the branch, 0
    // keeping W0 and -1 switching to Wm1.
    if (!a.is_array() || a.as_array().empty() || a.as_array().size() > 2) {
      return error("bad LambertW arguments");
    }
    if (a.as_array().size() == 2) {
      const JsonValue* n = a.as_array()[1].get("n");
      // A number beyond the double range is refused here as everywhere else.
      std::optional<double> branch = finite_number(n);
      if (!branch) return error("bad LambertW branch");
      if (*branch == -1.0) {
        function = FormulaFunction::LambertWm1;
      } else if (*branch != 0.0) {
        return error("unsupported LambertW branch " + plain_decimal(*branch));
      }
    }
  }
  // Every argument must read as an expression, the branch object included; that object becomes a
  // Number node kept in the list but never evaluated.
  std::vector<FormulaExpr> arguments = TRY(read_list(a));
  // Only the first argument is evaluated, so a node without one has no value.
  if (arguments.empty()) return error("function " + name + " has no argument");
  return FormulaExpr{FormulaExpr::Function{function, std::move(arguments)}};
}

// ---------------------------------------------------------------------------
// Complex evaluation

double modulus(double re, double im) { return std::hypot(re, im); }
double modulus(ComplexValue z) { return std::hypot(z.re, z.im); }

ComplexValue multiply(ComplexValue x, ComplexValue y) {
  // Two real factors multiply without cross terms, so an infinite factor times a finite one keeps
  // an imaginary part of 0: inf times 2 gives {inf, 0}, not {inf, inf·0 = NaN}.
  if (x.im == 0.0 && y.im == 0.0) return {x.re * y.re, 0.0};
  const double a = x.re, b = x.im, c = y.re, d = y.im;
  return {a * c - b * d, c * b + a * d};
}

ComplexValue product_of(const std::vector<ComplexValue>& values) {
  // Starts at 1, so an empty list gives 1 + 0i.
  ComplexValue p{1.0, 0.0};
  for (const ComplexValue& v : values) p = multiply(p, v);
  return p;
}

Result<ComplexValue, ErrorText> eval_node(const FormulaExpr& expr, const FormulaBindings& bindings);

ErrorText no_argument(const FormulaExpr::Function& fn) {
  return error("function " + std::string(formula_function_name(fn.function)) + " has no argument");
}

Result<ComplexValue, ErrorText> eval_lambert(ComplexValue z, bool lower) {
  // The argument counts as real when its imaginary part is within 1e-12 of max(1, |re|): an
  // imaginary part of 1e-14 on z = 5 is dropped, one of 1e-6 is refused.
  if (std::fabs(z.im) > 1e-12 * std::max(1.0, std::fabs(z.re))) {
    return error("LambertW of a complex number");
  }
  return ComplexValue{TRY(lambert_w(z.re, lower)), 0.0};
}

// log of a power: the logarithm of the base times the exponent, so that a
// power beyond the double range still has a logarithm.
Result<ComplexValue, ErrorText> eval_log_of_power(const FormulaExpr::Power& power,
                                                  const FormulaBindings& bindings) {
  const ComplexValue b = TRY(eval_node(power.base(), bindings));
  const ComplexValue x = TRY(eval_node(power.exponent(), bindings));
  // With a positive real base and a real exponent the logarithm is x·ln b: log(10^400) is 400·ln
  // 10 ≈ 921.03 although 10^400 overflows. Any other base or exponent takes the principal log of
  // the computed power.
  if (b.re > 0.0 && b.im == 0.0 && x.im == 0.0) return ComplexValue{x.re * std::log(b.re), 0.0};
  return complex_log(complex_pow(b, x));
}

Result<ComplexValue, ErrorText> eval_function(const FormulaExpr::Function& fn,
                                              const FormulaBindings& bindings) {
  // A node without arguments is refused here too, as read_function refuses it when reading.
  if (fn.arguments.empty()) return no_argument(fn);
  const FormulaExpr& argument = fn.arguments.front();
  // log of a power is intercepted before the argument is evaluated, so the power itself is never
  // rounded to infinity first.
  if (fn.function == FormulaFunction::Log) {
    if (const auto* power = std::get_if<FormulaExpr::Power>(&argument.node)) {
      return eval_log_of_power(*power, bindings);
    }
  }
  const ComplexValue z = TRY(eval_node(argument, bindings));
  const double a = z.re, b = z.im;
  switch (fn.function) {
    case FormulaFunction::Sin:
      return complex_sin(z);
    case FormulaFunction::Cos:
      return complex_cos(z);
    // The complex quotient sin/cos written out: sin times the conjugate of cos, over |cos|².
    case FormulaFunction::Tan: {
      const ComplexValue s = complex_sin(z);
      const ComplexValue c = complex_cos(z);
      const double m = c.re * c.re + c.im * c.im;
      return ComplexValue{(s.re * c.re + s.im * c.im) / m, (s.im * c.re - s.re * c.im) / m};
    }
    case FormulaFunction::Asin:
      return complex_asin(z);
    case FormulaFunction::Acos:
      return complex_acos(z);
    case FormulaFunction::Atan:
      // Only an argument with an imaginary part of exactly 0 has an arctangent here; a nonzero or
      // NaN imaginary part is an error.
      if (!(b == 0.0)) return error("complex atan");
      return ComplexValue{std::atan(a), 0.0};
    case FormulaFunction::Exp:
      return complex_exp(z);
    case FormulaFunction::Expm1: {
      // A real argument uses expm1, which keeps its digits near zero: expm1(1e-20) is 1e-20 where
      // exp(1e-20) - 1 is 0.
      if (b == 0.0) return ComplexValue{std::expm1(a), 0.0};
      const ComplexValue e = complex_exp(z);
      return ComplexValue{e.re - 1.0, e.im};
    }
    case FormulaFunction::Log:
      return complex_log(z);
    case FormulaFunction::Log1p:
      // log1p is used only on the real line right of -1; at or below -1, or off the real line, it
      // is log(1 + z), so a = -2 gives {0, π}.
      if (a > -1.0 && b == 0.0) return ComplexValue{std::log1p(a), 0.0};
      return complex_log({a + 1.0, b});
    case FormulaFunction::Abs:
      return ComplexValue{modulus(a, b), 0.0};
    // The hyperbolic functions read only the real part of the argument.
    case FormulaFunction::Sinh:
      return ComplexValue{std::sinh(a), 0.0};
    case FormulaFunction::Cosh:
      return ComplexValue{std::cosh(a), 0.0};
    case FormulaFunction::Tanh:
      return ComplexValue{std::tanh(a), 0.0};
    case FormulaFunction::LambertW0:
      return eval_lambert(z, false);
    case FormulaFunction::LambertWm1:
      return eval_lambert(z, true);
  }
  // Reached only for a FormulaFunction value outside the cases above.
  return error("unsupported function " + std::string(formula_function_name(fn.function)));
}

Result<ComplexValue, ErrorText> eval_symbol(const FormulaExpr::Symbol& symbol,
                                            const FormulaBindings& bindings) {
  // Symbols bind to real numbers; a name without a binding is an error naming it.
  auto it = bindings.find(symbol.name);
  if (it == bindings.end()) return error("no value for " + symbol.name);
  return ComplexValue{it->second, 0.0};
}

// The exponent 1/3 or -1/3, written as a quotient: its numerator, else 0.
double cube_root_numerator(const FormulaExpr& exponent) {
  // Only a Quotient node with denominator exactly 3 and numerator ±1 counts; a Number 0.333… or a
  // Quotient 2/6 does not.
  const auto* q = std::get_if<FormulaExpr::Quotient>(&exponent.node);
  if (q == nullptr || q->denominator != 3.0) return 0.0;
  if (q->numerator == 1.0 || q->numerator == -1.0) return q->numerator;
  return 0.0;
}

Result<ComplexValue, ErrorText> eval_node(const FormulaExpr& expr, const FormulaBindings& bindings) {
  const FormulaExpr::Node& node = expr.node;
  if (const auto* n = std::get_if<FormulaExpr::Number>(&node)) return ComplexValue{n->value, 0.0};
  if (const auto* q = std::get_if<FormulaExpr::Quotient>(&node)) {
    return ComplexValue{q->numerator / q->denominator, 0.0};
  }
  if (const auto* c = std::get_if<FormulaExpr::Complex>(&node)) return ComplexValue{c->re, c->im};
  if (const auto* s = std::get_if<FormulaExpr::Symbol>(&node)) return eval_symbol(*s, bindings);
  if (const auto* sum = std::get_if<FormulaExpr::Sum>(&node)) {
    ComplexValue total{0.0, 0.0};
    for (const FormulaExpr& term : sum->terms) {
      const ComplexValue v = TRY(eval_node(term, bindings));
      total = {total.re + v.re, total.im + v.im};
    }
    return total;
  }
  if (const auto* product = std::get_if<FormulaExpr::Product>(&node)) {
    ComplexValue p{1.0, 0.0};
    for (const FormulaExpr& factor : product->factors) {
      p = multiply(p, TRY(eval_node(factor, bindings)));
    }
    return p;
  }
  if (const auto* power = std::get_if<FormulaExpr::Power>(&node)) {
    // The exponent ±1/3 is recognised before the base is evaluated, and is then never evaluated
    // itself.
    const double numerator = cube_root_numerator(power->exponent());
    const ComplexValue b = TRY(eval_node(power->base(), bindings));
    if (numerator != 0.0) {
      // A nonnegative real base takes cbrt, exact on perfect cubes: 27^(1/3) is 3 and 27^(-1/3) is
      // 1/3; a zero base with -1/3 gives 1/0 = inf.
      if (b.re >= 0.0 && b.im == 0.0) {
        const double root = std::cbrt(b.re);
        return ComplexValue{numerator > 0 ? root : 1.0 / root, 0.0};
      }
      // Any other base takes the principal complex root: (-8)^(1/3) goes through log(-8) = ln 8 +
      // iπ to 2·e^(iπ/3) = 1 + 1.732i, not -2.
      return complex_pow(b, {numerator / 3.0, 0.0});
    }
    const ComplexValue x = TRY(eval_node(power->exponent(), bindings));
    return complex_pow(b, x);
  }
  return eval_function(std::get<FormulaExpr::Function>(node), bindings);
}

// ---------------------------------------------------------------------------
// Evaluation with an error bound

Result<ValueWithBound, ErrorText> bound_node(const FormulaExpr& expr,
                                             const FormulaBindings& bindings);

// A leaf is exact up to the rounding of its stored double, one kEps relative to its modulus: the
// number 2 gets 4.44e-16.
ValueWithBound exact_bound(double re, double im) {
  return {re, im, modulus(re, im) * kEps};
}

// The smaller of the linear estimate m·e and a square-root estimate, where a
// NaN in one leaves the other.
double smaller_estimate(double linear, double root) {
  if (std::isnan(root)) return linear;
  if (std::isnan(linear)) return root;
  return std::min(linear, root);
}

Result<ValueWithBound, ErrorText> bound_function(const FormulaExpr& expr,
                                                 const FormulaExpr::Function& fn,
                                                 const FormulaBindings& bindings) {
  if (fn.arguments.empty()) return no_argument(fn);
  // The argument's bound e comes from its own subtree; the function value is then evaluated from
  // scratch by eval_node, so the argument subtree is walked twice.
  const ValueWithBound y = TRY(bound_node(fn.arguments.front(), bindings));
  const double e = y.bound;
  const ComplexValue f = TRY(eval_node(expr, bindings));
  const double fmod = modulus(f);
  // m bounds the magnitude of the function's derivative at the argument, so m·e carries the
  // argument's error to first order.
  double m = 1.0;
  switch (fn.function) {
    case FormulaFunction::Sin:
    case FormulaFunction::Cos:
    case FormulaFunction::Abs:
    case FormulaFunction::Tanh:
      m = 1.0;
      break;
    case FormulaFunction::Tan:
      m = 1.0 + fmod * fmod;
      break;
    case FormulaFunction::Asin:
    case FormulaFunction::Acos:
      // At |y| = 1 the derivative of asin and acos is unbounded; kTiny keeps the divisor nonzero,
      // and the square-root estimate below takes over there.
      m = 1.0 / std::max(std::sqrt(std::fabs(1.0 - y.re * y.re)), kTiny);
      break;
    case FormulaFunction::Atan:
      m = 1.0 / (1.0 + y.re * y.re);
      break;
    case FormulaFunction::Exp:
      m = fmod;
      break;
    case FormulaFunction::Expm1: {
      const double ey = std::exp(y.re);
      // For real y, |e^y - 1| + 1 is at least e^y, so fmod + 1 already bounds the derivative; when
      // exp gives NaN that bound stands alone.
      m = std::isnan(ey) ? fmod + 1.0 : std::max(fmod + 1.0, ey);
      break;
    }
    case FormulaFunction::Log:
      // The derivative 1/|y|; an argument of exactly 0 makes m infinite.
      m = 1.0 / modulus(y.re, y.im);
      break;
    case FormulaFunction::Log1p:
      m = 1.0 / std::max(std::fabs(y.re + 1.0), kTiny);
      break;
    case FormulaFunction::Sinh:
    case FormulaFunction::Cosh:
      // cosh(y) equals |sinh'| and is at least |cosh'| = |sinh y|, so one factor serves both.
      m = std::cosh(y.re);
      break;
    case FormulaFunction::LambertW0:
    case FormulaFunction::LambertWm1:
      // W' = 1/((1 + W)·e^W), which blows up at the branch point W = -1; kTiny keeps the divisor
      // nonzero.
      m = 1.0 / std::max(std::fabs((f.re + 1.0) * std::exp(f.re)), kTiny);
      break;
  }
  double propagated = m * e;
  switch (fn.function) {
    case FormulaFunction::Asin:
    case FormulaFunction::Acos:
      // Near a square-root singularity the error grows like sqrt(e), not linearly, and the smaller
      // estimate is kept: at y = 1 with e = 1e-16, m·e is about 4.5e291 while sqrt(2e) is 1.41e-8.
      propagated = smaller_estimate(m * e, std::sqrt(2.0 * e));
      break;
    case FormulaFunction::LambertW0:
    case FormulaFunction::LambertWm1:
      propagated = smaller_estimate(m * e, std::sqrt(5.43656365691809 * e));
      break;
    default:
      break;
  }
  // fmod·kTwoEps adds the rounding of the function itself, allowed two units.
  return ValueWithBound{f.re, f.im, propagated + fmod * kTwoEps};
}

Result<ValueWithBound, ErrorText> bound_power(const FormulaExpr::Power& power,
                                              const FormulaBindings& bindings) {
  const ValueWithBound b = TRY(bound_node(power.base(), bindings));
  const ValueWithBound x = TRY(bound_node(power.exponent(), bindings));
  const ComplexValue p = complex_pow({b.re, b.im}, {x.re, x.im});
  const double bmod = modulus(b.re, b.im);
  // With a negative exponent and a base bound reaching the base's modulus, the base may be zero
  // and the power unbounded, so the bound is infinite.
  if (x.re < 0.0 && b.bound >= bmod) return ValueWithBound{p.re, p.im, kInf};
  const double pmod = modulus(p);
  double bound = pmod * kEps;
  if (bmod > 0.0) {
    // First-order relative error of b^x: x.bound·|ln|b|| from the exponent plus b.bound·|x|/|b|
    // from the base, times |p|. For 2^3 with leaf bounds 4.44e-16 and 6.66e-16: (4.62e-16 +
    // 6.66e-16)·8 ≈ 9.0e-15 before the rounding term.
    bound += (x.bound * std::fabs(std::log(bmod)) + b.bound * modulus(x.re, x.im) / bmod) * pmod;
  } else if (b.bound > 0.0) {
    // A zero base with an uncertain value: the power is at most bound^x, so a bound of 1e-20 with
    // x = 2 gives 1e-40; a non-positive exponent gives pow(bound, 0) = 1.
    bound += std::pow(b.bound, std::max(x.re, 0.0));
  }
  return ValueWithBound{p.re, p.im, bound};
}

Result<ValueWithBound, ErrorText> bound_product(const FormulaExpr::Product& product,
                                                const FormulaBindings& bindings) {
  std::vector<ComplexValue> values;
  std::vector<double> bounds;
  values.reserve(product.factors.size());
  bounds.reserve(product.factors.size());
  for (const FormulaExpr& factor : product.factors) {
    const ValueWithBound v = TRY(bound_node(factor, bindings));
    values.push_back({v.re, v.im});
    bounds.push_back(v.bound);
  }
  const ComplexValue p = product_of(values);
  std::vector<double> moduli;
  moduli.reserve(values.size());
  for (const ComplexValue& v : values) moduli.push_back(modulus(v));
  double relative = 0.0;  // S
  double absolute = 0.0;  // A
  // Nonzero factors add their relative bounds into S; a zero factor has no relative error, so its
  // bound times the product of the other moduli goes into A.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (moduli[i] > 0.0) {
      relative += bounds[i] / moduli[i];
    } else {
      // A zero factor: its bound scaled by the others, with no division by it.
      double others = 1.0;
      for (std::size_t j = 0; j < values.size(); ++j) {
        if (j != i) others *= moduli[j];
      }
      absolute += bounds[i] * others;
    }
  }
  // The bound is A + (S + kEps)·|p|. For 2 times 3 with leaf bounds, S = 4.44e-16, so the bound is
  // 6.66e-16·6 ≈ 4.0e-15; for a zero factor with bound 1e-20 times 5, |p| is 0 and only A = 5e-20
  // remains.
  return ValueWithBound{p.re, p.im, absolute + (relative + kEps) * modulus(p)};
}

Result<ValueWithBound, ErrorText> bound_node(const FormulaExpr& expr,
                                             const FormulaBindings& bindings) {
  const FormulaExpr::Node& node = expr.node;
  if (const auto* n = std::get_if<FormulaExpr::Number>(&node)) return exact_bound(n->value, 0.0);
  if (const auto* q = std::get_if<FormulaExpr::Quotient>(&node)) {
    return exact_bound(q->numerator / q->denominator, 0.0);
  }
  if (const auto* c = std::get_if<FormulaExpr::Complex>(&node)) return exact_bound(c->re, c->im);
  if (const auto* s = std::get_if<FormulaExpr::Symbol>(&node)) {
    // Symbols are real, so the bound starts from the stored value alone.
    const ComplexValue v = TRY(eval_symbol(*s, bindings));
    return exact_bound(v.re, 0.0);
  }
  if (const auto* sum = std::get_if<FormulaExpr::Sum>(&node)) {
    // Term bounds add up, and the additions may each round by kEps of the magnitudes involved,
    // covered by kEps·Σ|term|.
    ComplexValue total{0.0, 0.0};
    double bounds = 0.0;
    double moduli = 0.0;
    for (const FormulaExpr& term : sum->terms) {
      const ValueWithBound v = TRY(bound_node(term, bindings));
      total = {total.re + v.re, total.im + v.im};
      bounds += v.bound;
      moduli += modulus(v.re, v.im);
    }
    return ValueWithBound{total.re, total.im, bounds + moduli * kEps};
  }
  if (const auto* product = std::get_if<FormulaExpr::Product>(&node)) {
    return bound_product(*product, bindings);
  }
  if (const auto* power = std::get_if<FormulaExpr::Power>(&node)) return bound_power(*power, bindings);
  return bound_function(expr, std::get<FormulaExpr::Function>(node), bindings);
}

// ---------------------------------------------------------------------------
// Lambert W

// The series of W at the branch point in r = ±sqrt(2(1 + e·x)).
double branch_point_series(double r) {
  // Returned as it is within 0.001 of the branch point, and used as the start of Halley's
  // iteration while q < 0.5.
  return -1.0 + r - std::pow(r, 2.0) / 3.0 + 0.1527777777777778 * std::pow(r, 3.0) -
         0.07962962962962963 * std::pow(r, 4.0);
}

// The start of the iteration away from the branch point: the asymptotic
// L1 - L2 + L2/L1.
double asymptotic_start(double l1, double l2) { return l1 - l2 + l2 / l1; }

}  // namespace

// ---------------------------------------------------------------------------
// Public entry points

FormulaExpr::Power::Power(FormulaExpr base, FormulaExpr exponent)
    : base_(std::make_unique<FormulaExpr>(std::move(base))),
      exponent_(std::make_unique<FormulaExpr>(std::move(exponent))) {}

// Deep copy: each child is cloned, so the two powers share no node.
FormulaExpr::Power::Power(const Power& other)
    : base_(std::make_unique<FormulaExpr>(*other.base_)),
      exponent_(std::make_unique<FormulaExpr>(*other.exponent_)) {}

// The children move into new nodes, so that neither side is ever left without
// a base or an exponent.
FormulaExpr::Power::Power(Power&& other) noexcept
    : base_(std::make_unique<FormulaExpr>(std::move(*other.base_))),
      exponent_(std::make_unique<FormulaExpr>(std::move(*other.exponent_))) {}

FormulaExpr::Power& FormulaExpr::Power::operator=(const Power& other) {
  // Copied first: `other` may live inside this node's own children.
  Power copy(other);
  std::swap(base_, copy.base_);
  std::swap(exponent_, copy.exponent_);
  return *this;
}

// Moved into a local first; the old children land in `moved` and die only at return, after `other`
// has been read, even when `other` is one of them.
FormulaExpr::Power& FormulaExpr::Power::operator=(Power&& other) noexcept {
  Power moved(std::move(other));
  std::swap(base_, moved.base_);
  std::swap(exponent_, moved.exponent_);
  return *this;
}

FormulaExpr::Power::~Power() = default;

std::string_view formula_function_name(FormulaFunction function) {
  // LambertWm1 has no entry of its own in the table, so it is named here; a value without an entry
  // gives an empty name.
  if (function == FormulaFunction::LambertWm1) return "LambertW";
  for (const FunctionName& entry : kFunctionNames) {
    if (entry.function == function) return entry.name;
  }
  return "";
}

Result<FormulaExpr, ErrorText> read_formula_expr(const JsonValue& node) {
  // The keys are tried in a fixed order and the first one found decides the node, so {"n": 1, "s":
  // "x"} is the number 1.
  if (!node.is_object()) return error("an expression node must be an object");
  if (const JsonValue* n = node.get("n")) {
    std::optional<double> x = finite_number(n);
    if (!x) return error("bad number");
    return FormulaExpr{FormulaExpr::Number{*x}};
  }
  // "k" and "q" count only with a string or an array; with another type they are passed over and
  // later keys are tried, whereas "n", "c" and "s" with a wrong type are errors.
  if (const JsonValue* k = node.get("k"); k != nullptr && k->is_string()) {
    const std::string& name = k->as_string();
    if (name == "e") return FormulaExpr{FormulaExpr::Number{2.718281828459045}};
    if (name == "pi") return FormulaExpr{FormulaExpr::Number{3.141592653589793}};
    return error("unknown constant " + name);
  }
  if (const JsonValue* q = node.get("q"); q != nullptr && q->is_array()) {
    const std::vector<JsonValue>& items = q->as_array();
    if (items.size() < 2) return error("bad quotient");
    // The pair stays a Quotient rather than a Number, which lets cube_root_numerator see 1/3
    // exactly; elements past the second are ignored.
    return FormulaExpr{FormulaExpr::Quotient{pair_element(items, 0, 0.0), pair_element(items, 1, 1.0)}};
  }
  if (const JsonValue* c = node.get("c")) {
    if (!c->is_array() || c->as_array().size() < 2) return error("bad complex");
    const std::vector<JsonValue>& items = c->as_array();
    return FormulaExpr{FormulaExpr::Complex{pair_element(items, 0, 0.0), pair_element(items, 1, 0.0)}};
  }
  if (const JsonValue* s = node.get("s")) {
    if (!s->is_string()) return error("bad symbol");
    return FormulaExpr{FormulaExpr::Symbol{s->as_string()}};
  }
  if (const JsonValue* terms = node.get("+")) return FormulaExpr{FormulaExpr::Sum{TRY(read_list(*terms))}};
  if (const JsonValue* factors = node.get("*")) {
    return FormulaExpr{FormulaExpr::Product{TRY(read_list(*factors))}};
  }
  if (const JsonValue* operands = node.get("^")) {
    std::vector<FormulaExpr> items = TRY(read_list(*operands));
    const std::size_t count = items.size();
    if (count < 2) return error("bad power");
    // With more than two operands only the last two form the power: [a, b, c] is b^c, the earlier
    // ones read and dropped.
    return FormulaExpr{FormulaExpr::Power(std::move(items[count - 2]), std::move(items[count - 1]))};
  }
  const JsonValue* f = node.get("f");
  const JsonValue* a = node.get("a");
  // A node with none of the keys above must have both "f" and "a" to be a function.
  if (f == nullptr || a == nullptr) return error("unknown expression node");
  return read_function(*f, *a);
}

Result<ComplexValue, ErrorText> eval_formula_expr(const FormulaExpr& expr,
                                                  const FormulaBindings& bindings) {
  return eval_node(expr, bindings);
}

Result<ValueWithBound, ErrorText> eval_formula_with_bound(const FormulaExpr& expr,
                                                          const FormulaBindings& bindings) {
  return bound_node(expr, bindings);
}

Result<double, ErrorText> lambert_w(double x, bool lower) {
  if (std::isnan(x)) return error("LambertW of NaN");
  // 1 + e·x, with e carried in two parts so that the distance to -1/e keeps
  // its digits.
  const double p = (x * 2.718281828459045 + 1.0) + x * 1.4456468917292502e-16;
  if (p < 0.0) {
    // A p just below zero is taken as rounding at x = -1/e, where W is -1 on both branches;
    // anything lower has no real W.
    if (p >= -1.7763568394002505e-15) return -1.0;
    return error("LambertW below -1/e has no real value");
  }
  // The lower-branch check comes before the zero test, so Wm1(0) is an error while W0(0) is 0.
  if (lower && x >= 0.0) return error("the lower branch of LambertW is real only for -1/e <= x < 0");
  if (x == 0.0) return 0.0;
  if (x == kInf) return kInf;
  // q is the series variable's distance from the branch point; the lower branch takes the negative
  // root.
  const double q = std::sqrt(2.0 * p);
  const double r = lower ? -q : q;
  if (q < 0.001) return branch_point_series(r);
  double w;
  // Start values: the series near the branch point, the asymptotic form in ln(-x) on the lower
  // branch, log(1 + x) on the upper branch below 3, the asymptotic form in ln x above. For x = 1:
  // p ≈ 3.718, q ≈ 2.73, start ln 2 ≈ 0.693, which Halley takes to 0.567143.
  if (q < 0.5) {
    w = branch_point_series(r);
  } else if (lower) {
    // For x = -0.1: L1 = ln 0.1 ≈ -2.303, L2 = ln 2.303 ≈ 0.834, start ≈ -3.499 against the root
    // -3.577.
    const double l1 = std::log(-x);
    w = asymptotic_start(l1, std::log(-l1));
  } else if (x < 3.0) {
    w = std::log(1.0 + x);
  } else {
    const double l1 = std::log(x);
    w = asymptotic_start(l1, std::log(l1));
  }
  // Halley's iteration on w·e^w - x.
  for (int step = 0; step < 64; ++step) {
    const double e = std::exp(w);
    const double f = w * e - x;
    const double d = e * (w + 1.0) - (w + 2.0) * f / (2.0 * (w + 1.0));
    // A zero or non-finite denominator ends the loop early, leaving the residual check below to
    // decide.
    if (d == 0.0 || !std::isfinite(d)) break;
    const double delta = f / d;
    w = w - delta;
    // Converged once the step is within a few units of |w| + 1.
    if (std::fabs(delta) <= (std::fabs(w) + 1.0) * 8.881784197001252e-16) return w;
  }
  // After 64 steps or an early stop, w is still accepted when w·e^w is within 1e-13 of x
  // relatively, or within 1e-313 absolutely when x is near 0.
  if (std::isfinite(w) && std::fabs(w * std::exp(w) - x) <= std::max(std::fabs(x), 1e-300) * 1e-13) {
    return w;
  }
  return error("LambertW did not converge");
}

// Nothing for an evaluation error, a non-finite part or a zero modulus; otherwise log10 of
// |value|.
std::optional<double> log10_abs_value(const FormulaExpr& expr, const FormulaBindings& bindings) {
  Result<ComplexValue, ErrorText> value = eval_node(expr, bindings);
  if (value.is_error()) return std::nullopt;
  const ComplexValue v = value.value();
  if (!std::isfinite(v.re) || !std::isfinite(v.im)) return std::nullopt;
  const double m = modulus(v);
  if (m == 0.0 || std::isnan(m)) return std::nullopt;
  return log10_f64(m);
}

// The decimal exponent is built from the logarithms of the parts, so an overflowing value still
// has one: (10^200)^3 gives 600, exp(1000) gives 1000/ln 10 ≈ 434.29.
std::optional<double> log10_magnitude(const FormulaExpr& expr, const FormulaBindings& bindings) {
  const FormulaExpr::Node& node = expr.node;
  if (const auto* sum = std::get_if<FormulaExpr::Sum>(&node)) {
    // A sum that evaluates to a finite nonzero value is read directly; only an overflowing or zero
    // sum goes term by term.
    if (std::optional<double> direct = log10_abs_value(expr, bindings)) return direct;
    if (sum->terms.empty()) return std::nullopt;
    std::vector<double> magnitudes;
    magnitudes.reserve(sum->terms.size());
    for (const FormulaExpr& term : sum->terms) {
      std::optional<double> m = log10_magnitude(term, bindings);
      if (!m) return std::nullopt;
      magnitudes.push_back(*m);
    }
    // The sum has the magnitude of one term that outweighs all others by
    // more than the digits of a double.
    std::optional<double> largest;
    for (double m : magnitudes) {
      if (!std::isnan(m) && (!largest || m > *largest)) largest = m;
    }
    if (!largest) return std::nullopt;
    double second = -kInf;
    int at_largest = 0;
    for (double m : magnitudes) {
      if (m == *largest) ++at_largest;
      else if (m < *largest && m > second) second = m;
    }
    // Only a single term more than 17 decades above every other decides the sum: 10^400 + 10^-3
    // gives 400, while two terms tied at the top may cancel and give nothing. A lone term has
    // second = -inf and passes.
    if (*largest - second > 17.0 && at_largest == 1) return largest;
    return std::nullopt;
  }
  if (const auto* product = std::get_if<FormulaExpr::Product>(&node)) {
    // -0.0 is the exact additive identity, so a lone factor's value comes back unchanged, -0.0
    // included; an empty product gives -0.0, the magnitude of 1.
    double total = -0.0;
    for (const FormulaExpr& factor : product->factors) {
      std::optional<double> m = log10_magnitude(factor, bindings);
      if (!m) return std::nullopt;
      total += *m;
    }
    return total;
  }
  if (const auto* power = std::get_if<FormulaExpr::Power>(&node)) {
    Result<ComplexValue, ErrorText> x = eval_node(power->exponent(), bindings);
    // The exponent must evaluate to a finite real; it scales the base's magnitude.
    if (x.is_error() || !std::isfinite(x.value().re) || x.value().im != 0.0) return std::nullopt;
    std::optional<double> base = log10_magnitude(power->base(), bindings);
    if (!base) return std::nullopt;
    return x.value().re * *base;
  }
  if (const auto* fn = std::get_if<FormulaExpr::Function>(&node);
      fn != nullptr && fn->function == FormulaFunction::Exp) {
    if (fn->arguments.empty()) return std::nullopt;
    Result<ComplexValue, ErrorText> y = eval_node(fn->arguments.front(), bindings);
    if (y.is_error()) return std::nullopt;
    const ComplexValue v = y.value();
    if (!std::isfinite(v.re) || !std::isfinite(v.im) || v.im != 0.0) return std::nullopt;
    // exp(y) has magnitude y/ln 10, found without computing e^y.
    return v.re / std::numbers::ln10;
  }
  return log10_abs_value(expr, bindings);
}

// ---------------------------------------------------------------------------
// The complex elementary functions

ComplexValue complex_log(ComplexValue z) {
  // A positive real takes the real log with im exactly 0; otherwise ln|z| + i·atan2(im, re), so -1
  // gives {0, π}.
  if (z.re > 0.0 && z.im == 0.0) return {std::log(z.re), 0.0};
  return {std::log(modulus(z)), std::atan2(z.im, z.re)};
}

ComplexValue complex_exp(ComplexValue z) {
  // A real argument keeps an imaginary part of exactly 0: exp(1000) is {inf, 0} rather than {inf,
  // inf·sin 0 = NaN}.
  if (z.im == 0.0) return {std::exp(z.re), 0.0};
  const double m = std::exp(z.re);
  return {m * std::cos(z.im), m * std::sin(z.im)};
}

ComplexValue complex_sin(ComplexValue z) {
  // Real arguments stay real, as in complex_exp; the same holds for complex_cos below.
  if (z.im == 0.0) return {std::sin(z.re), 0.0};
  return {std::sin(z.re) * std::cosh(z.im), std::cos(z.re) * std::sinh(z.im)};
}

ComplexValue complex_cos(ComplexValue z) {
  if (z.im == 0.0) return {std::cos(z.re), 0.0};
  return {std::cos(z.re) * std::cosh(z.im), -(std::sin(z.re) * std::sinh(z.im))};
}

ComplexValue complex_pow(ComplexValue z, ComplexValue w) {
  const double a = z.re, b = z.im, c = w.re, d = w.im;
  if (b == 0.0 && d == 0.0) {
    // A positive real base or an integer exponent stays real through std::pow: (-2)^3 is -8.
    if (a > 0.0 || std::trunc(c) == c) return {std::pow(a, c), 0.0};
    // A zero base with a fractional exponent: 0 for a positive exponent, inf otherwise, as in
    // 0^-0.5.
    if (a == 0.0) return {c > 0.0 ? 0.0 : kInf, 0.0};
    // A negative base with a fractional exponent: the principal value below.
  } else if (b == 0.0 && a == 0.0) {
    // A zero base with a complex exponent gives 0 when the exponent's real part is positive, NaN
    // otherwise.
    return {c > 0.0 ? 0.0 : kNaN, 0.0};
  }
  const ComplexValue l = complex_log(z);
  // From here the power is exp(w·log z); a real exponent with a real log stays real.
  if (d == 0.0 && l.im == 0.0) return {std::exp(c * l.re), 0.0};
  const double t_re = c * l.re - d * l.im;
  const double t_im = c * l.im + d * l.re;
  const double m = std::exp(t_re);
  // A zero angle skips cos and sin, so an infinite m does not meet sin 0 and turn into NaN.
  if (t_im == 0.0) return {m, 0.0};
  return {m * std::cos(t_im), m * std::sin(t_im)};
}

namespace {

// log(i·z + sqrt(1 - z²)), shared by asin and acos.
ComplexValue asin_log(ComplexValue z) {
  const double a = z.re, b = z.im;
  const double two_ab = 2.0 * a * b;
  // u = 1 - z²; a zero cross term is stored as +0.0, never -0.0, so a negative real u has arg +π
  // through atan2 and its square root lies on +i.
  const ComplexValue u{1.0 - (a * a - b * b), two_ab == 0.0 ? 0.0 : -two_ab};
  const ComplexValue s = complex_pow(u, {0.5, 0.0});
  // i·z = -b + i·a is added to the root before the logarithm.
  return complex_log({s.re - b, s.im + a});
}

}  // namespace

ComplexValue complex_asin(ComplexValue z) {
  // Real arguments in [-1, 1] take std::asin; others use asin z = -i·log(iz + sqrt(1 - z²)), the
  // log's {im, -re}. asin(2): u = -3, root 1.732i, log(3.732i) = 1.317 + iπ/2, result π/2 -
  // 1.317i.
  if (z.im == 0.0 && std::fabs(z.re) <= 1.0) return {std::asin(z.re), 0.0};
  const ComplexValue l = asin_log(z);
  return {l.im, -l.re};
}

ComplexValue complex_acos(ComplexValue z) {
  // acos z = π/2 - asin z, so the same log gives π/2 - l.im with imaginary part l.re: acos(2) is 0
  // + 1.317i.
  if (z.im == 0.0 && std::fabs(z.re) <= 1.0) return {std::acos(z.re), 0.0};
  const ComplexValue l = asin_log(z);
  return {kHalfPi - l.im, l.re};
}

}  // namespace merido
