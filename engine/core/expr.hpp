// Formula expressions: the small numeric expression trees a model pack writes in
// JSON (procedure outputs, condition differences, the sides of equations, the
// solved forms of relations), read into an owned tree and evaluated for given
// real values of their symbols.
//
// Evaluation runs on complex numbers: a root, logarithm or inverse function of a
// value outside its real domain gives a complex result, and the caller decides
// what an imaginary part means. `eval_formula_with_bound` also carries an
// absolute error bound up the tree. Non-finite intermediate values are not
// errors; they flow into the result. Everything here is a pure function of its
// arguments: a tree and its bindings may be evaluated on many threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/base/result.hpp"

namespace merido {

// The functions of the expression language, in their fixed order. LambertW has
// one member per branch: principal (branch 0) and lower (branch -1).
enum class FormulaFunction : std::uint8_t {
  Sin, Cos, Tan, Asin, Acos, Atan, Exp, Expm1, Log, Log1p, Abs, Sinh, Cosh, Tanh,
  LambertW0, LambertWm1,
};

// The JSON name of a function ("LambertW" for both branches).
std::string_view formula_function_name(FormulaFunction function);

// An owned expression tree: every node owns its children, and a copy is deep.
struct FormulaExpr {
  struct Number {
    double value = 0.0;  // finite
  };
  // numerator / denominator, kept apart so that an exponent 1/3 is recognised.
  struct Quotient {
    double numerator = 0.0;
    double denominator = 1.0;
  };
  struct Complex {
    double re = 0.0;
    double im = 0.0;
  };
  struct Symbol {
    std::string name;
  };
  struct Sum {
    std::vector<FormulaExpr> terms;  // possibly empty
  };
  struct Product {
    std::vector<FormulaExpr> factors;  // possibly empty
  };
  // Base and exponent are always present: a move leaves the source holding
  // moved-from children rather than none.
  class Power {
   public:
    Power(FormulaExpr base, FormulaExpr exponent);
    Power(const Power& other);
    Power(Power&& other) noexcept;
    Power& operator=(const Power& other);
    Power& operator=(Power&& other) noexcept;
    ~Power();

    const FormulaExpr& base() const { return *base_; }
    const FormulaExpr& exponent() const { return *exponent_; }
    FormulaExpr& base() { return *base_; }
    FormulaExpr& exponent() { return *exponent_; }

   private:
    std::unique_ptr<FormulaExpr> base_;
    std::unique_ptr<FormulaExpr> exponent_;
  };
  // Only the first argument is evaluated; a LambertW node read from JSON keeps
  // its branch node as a second argument.
  struct Function {
    FormulaFunction function = FormulaFunction::Sin;
    std::vector<FormulaExpr> arguments;
  };

  using Node = std::variant<Number, Quotient, Complex, Symbol, Sum, Product, Power, Function>;

  Node node;
};

// Symbol values by name (compared byte for byte). Evaluation only reads them.
using FormulaBindings = std::map<std::string, double, std::less<>>;

struct ComplexValue {
  double re = 0.0;
  double im = 0.0;
};

// A complex value and an absolute error bound on it (0 or more; +infinity
// where no finite bound holds).
struct ValueWithBound {
  double re = 0.0;
  double im = 0.0;
  double bound = 0.0;
};

// Reads one expression node of a model pack (numbers keep their text). The
// error is the whole message, with no prefix. The recursion follows the JSON
// nesting, which the JSON reader limits to 512 levels.
Result<FormulaExpr, ErrorText> read_formula_expr(const JsonValue& node);

// The complex value of `expr`; children are evaluated left to right and the
// first error ends the evaluation.
Result<ComplexValue, ErrorText> eval_formula_expr(const FormulaExpr& expr,
                                                  const FormulaBindings& bindings);

// The value of `expr` by the same rules, except that a power is always the
// principal complex power (no real cube root), with an absolute error bound.
Result<ValueWithBound, ErrorText> eval_formula_with_bound(const FormulaExpr& expr,
                                                          const FormulaBindings& bindings);

// The real Lambert W of `x`: the principal branch, or the lower branch (-1)
// when `lower` is set.
Result<double, ErrorText> lambert_w(double x, bool lower);

// The decimal logarithm of the modulus of the value of `expr`, found where
// possible without forming the value, so that a value beyond the double range
// still has a magnitude. Nothing when no magnitude can be given.
std::optional<double> log10_magnitude(const FormulaExpr& expr, const FormulaBindings& bindings);

// log10 of the modulus of the evaluated value; nothing on an error, a
// non-finite part, or a modulus that is 0 or NaN.
std::optional<double> log10_abs_value(const FormulaExpr& expr, const FormulaBindings& bindings);

// The complex elementary functions the evaluator uses. Each keeps a real
// argument on the real functions of the platform. They never fail.
ComplexValue complex_pow(ComplexValue z, ComplexValue w);
ComplexValue complex_log(ComplexValue z);
ComplexValue complex_exp(ComplexValue z);
ComplexValue complex_sin(ComplexValue z);
ComplexValue complex_cos(ComplexValue z);
ComplexValue complex_asin(ComplexValue z);
ComplexValue complex_acos(ComplexValue z);

}  // namespace merido
