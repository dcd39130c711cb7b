// Powers, exact roots and the elementary functions. The printed forms are the
// algebra's own tables; the rest is its rules worked by hand.
#include "engine/sym/sympow.hpp"

#include <gtest/gtest.h>

#include "tests/support/sym_support.hpp"

namespace merido {
namespace {

using namespace sym_test;
using F = FunctionKind;

// Rational bases with integer or rational exponents come out exact where a rational root exists.
// Otherwise the largest perfect power leaves the radicand: 12**(3/2) = 12 * sqrt(4 * 3) =
// 24*sqrt(3). A negative base with a fractional exponent keeps its plain form, and 0 to a negative
// power is zoo.
TEST(SymPow, ExactPowersOfRationals) {
  const TextRow rows[] = {
      {"2**10", pw(2, 10), "1024"},
      {"(2/3)**-2", pw(q(2, 3), -2), "9/4"},
      {"0**-1", pw(0, -1), "zoo"},
      {"4**(1/2)", pw(4, q(1, 2)), "2"},
      {"8**(1/2): a square out of the root", pw(8, q(1, 2)), "2*sqrt(2)"},
      {"12**(3/2)", pw(12, q(3, 2)), "24*sqrt(3)"},
      {"(1/8)**(1/2)", pw(q(1, 8), q(1, 2)), "1/(2*sqrt(2))"},
      {"(3/2)**(1/2): both radicals", pw(q(3, 2), q(1, 2)), "sqrt(3)/sqrt(2)"},
      {"2**(1/3)", pw(2, q(1, 3)), "2**(1/3)"},
      {"(27/8)**(-1/3)", pw(q(27, 8), q(-1, 3)), "2/3"},
      {"(-8)**(1/3): no real exact form", pw(-8, q(1, 3)), "(-8)**(1/3)"},
      {"(-2)**3", pw(-2, 3), "-8"},
      {"(-1)**(1/2)", pw(-1, q(1, 2)), "sqrt(-1)"},
      {"sqrt(8)", sqrt_of(8), "2*sqrt(2)"},
      {"sqrt(2)", sqrt_of(2), "sqrt(2)"},
      {"sqrt(9/4)", sqrt_of(q(9, 4)), "3/2"},
      // 100003 is a prime above the trial divisors: its square comes out only
      // when the whole rest is a perfect square.
      {"sqrt(100003**2)", sqrt_of(big("10000600009")), "100003"},
      {"sqrt(2 * 100003**2)", sqrt_of(big("20001200018")), "sqrt(20001200018)"},
  };
  check_texts(rows);
  // The radicals of one exact root stand as built: numerator's, then the
  // denominator's, not in canonical order.
  EXPECT_EQ(structure(pw(q(3, 2), q(1, 2))), "Mul[Pow[3, 1/2], Pow[2, -1/2]]");
  // Only the denominator 8 = 2**2 * 2 leaves a radical: (1/8)**(1/2) = 1/(2*sqrt(2)), held as the
  // rational 1/2 times 2**(-1/2).
  EXPECT_EQ(structure(pw(q(1, 8), q(1, 2))), "Mul[1/2, Pow[2, -1/2]]");
}

// The special bases and exponents decide first. Anything to the power 0 is 1, except nan. zoo
// stays zoo under positive integer powers, goes to 0 under negative ones and to nan under a
// symbolic one.
TEST(SymPow, Rules) {
  // (x**2)**(1/2) gives Abs(x), but an odd inner exponent or a constant base keeps the nested
  // form. Integer outer exponents multiply through, so (x**y)**2 = x**(2*y), and they distribute
  // over a numeric factor: (2*x)**2 = 4*x**2.
  const TextRow rows[] = {
      {"x**0", pw(x, 0), "1"},
      {"zoo**0", pw(zoo(), 0), "1"},
      {"x**1", pw(x, 1), "x"},
      {"1**x", pw(1, x), "1"},
      {"E**x is exp", pw(euler(), x), "exp(x)"},
      {"E**1", pw(euler(), 1), "E"},
      {"E**0", pw(euler(), 0), "1"},
      {"zoo**2", pw(zoo(), 2), "zoo"},
      {"zoo**-1", pw(zoo(), -1), "0"},
      {"zoo**x", pw(zoo(), x), "nan"},
      {"nan**0", pw(nan(), 0), "nan"},
      {"0**-2", pw(0, -2), "zoo"},
      {"0**(1/2)", pw(0, q(1, 2)), "0"},
      {"0**x stays", pw(0, x), "0**x"},
      {"Abs(x)**2", pw(fn(F::Abs, x), 2), "x**2"},
      {"Abs(x)**3 stays", pw(fn(F::Abs, x), 3), "Abs(x)**3"},
      {"(x**2)**(1/2)", pw(pw(x, 2), q(1, 2)), "Abs(x)"},
      {"(x**4)**(1/2)", pw(pw(x, 4), q(1, 2)), "x**2"},
      {"(pi**2)**(1/2): a constant base stays", pw(pw(pi(), 2), q(1, 2)), "sqrt(pi**2)"},
      {"(x**3)**(1/2) stays nested", pw(pw(x, 3), q(1, 2)), "sqrt(x**3)"},
      {"(x**(1/2))**2", pw(sqrt_of(x), 2), "x"},
      {"(x**y)**2", pw(pw(x, y), 2), "x**(2*y)"},
      {"(2*x)**2", pw(2 * x, 2), "4*x**2"},
      {"(2*x)**(1/2) stays whole", pw(2 * x, q(1, 2)), "sqrt(2*x)"},
      {"exp(x)**2", pw(fn(F::Exp, x), 2), "exp(2*x)"},
      {"exp(x)**(1/2) stays", pw(fn(F::Exp, x), q(1, 2)), "sqrt(exp(x))"},
  };
  check_texts(rows);
}

// perfect_power_split(n, q) gives a and m with n = a**q * m, and in each row a is the largest such
// a: 72 = 6**2 * 2, 250 = 5**3 * 2, and 1024 = 4**5 with m = 1.
TEST(SymPow, PerfectPowerSplit) {
  struct Row {
    const char* n;
    unsigned long q;
    const char* a;
    const char* m;
  };
  // For q = 4294967295, no integer above 1 raised that high stays below 10**20, so a = 1 and m
  // keeps the whole n.
  const Row rows[] = {
      {"72", 2, "6", "2"},
      {"1", 2, "1", "1"},
      {"250", 3, "5", "2"},
      {"1024", 5, "4", "1"},
      {"10000600009", 2, "100003", "1"},
      {"20001200018", 2, "1", "20001200018"},
      {"100000000000000000000", 4294967295ul, "1", "100000000000000000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.n) + " q=" + std::to_string(r.q));
    // Comparing the decimal strings keeps the expected big integers exact.
    auto [a, m] = perfect_power_split(mpz_class(r.n), r.q);
    EXPECT_EQ(a.get_str(), r.a);
    EXPECT_EQ(m.get_str(), r.m);
  }
}

// Exponents whose exact power would need unbounded memory or time leave the
// plain power at once.
TEST(SymPow, HugeExponentsStayPlain) {
  // Each exponent here is past anything exact arithmetic could build, so the power stays
  // unevaluated. -1 to an odd power is the exception: its value is -1 whatever the size.
  const TextRow rows[] = {
      {"2**(10**18)", pw(2, big("1000000000000000000")), "2**1000000000000000000"},
      {"(10**20)**(1/4294967295)", pw(big("100000000000000000000"), SymExpr::rational(mpq_class(1, 4294967295ul))),
       "100000000000000000000**(1/4294967295)"},
      {"(2**64)**(1/4294967295)", pw(pw(2, 64), SymExpr::rational(mpq_class(1, 4294967295ul))),
       "18446744073709551616**(1/4294967295)"},
      {"2**(2**63): beyond 64 bits", pw(2, big("9223372036854775808")), "2**9223372036854775808"},
      {"2**(1/2**32): a root degree of 2**32", pw(2, SymExpr::rational(mpq_class(mpz_class(1), mpz_class("4294967296")))),
       "2**(1/4294967296)"},
      {"-1 to a huge odd power", pw(-1, big("1000000000000000001")), "-1"},
  };
  check_texts(rows);
  // ((((2**64)**64)**64)**64)**64: the third power would pass 2**22 bits, so
  // from there on the powers fold into one plain power of 2**262144.
  E p = pw(2, 64);
  // The loop's first two steps stay exact, giving 2**4096 and then 2**262144. The next step would
  // need 2**24 bits, so it stays a plain power with exponent 64, and the last step multiplies the
  // exponents: 64 * 64 = 4096.
  for (int k = 0; k < 4; ++k) p = pw(p, 64);
  ASSERT_EQ(p.e.kind(), SymKind::Pow);
  // 2**262144 in base 2 is a one followed by 262144 zeros, so it has 262145 digits.
  EXPECT_EQ(mpz_sizeinbase(p.e.base().rational_value().get_num_mpz_t(), 2), 262145u);
  EXPECT_EQ(text(E(p.e.exponent())), "4096");
  // The same power asked for directly is refused, while 3**1000, about 1585 bits, is computed.
  EXPECT_FALSE(rational_pow_exact(mpq_class(mpz_class(1) << 262144), mpq_class(64)).has_value());
  EXPECT_TRUE(rational_pow_exact(mpq_class(3), mpq_class(1000)).has_value());
}

// Rational multiples of pi reduce modulo 2 first: 13*pi/6 leaves pi/6, so sin gives 1/2.
// Reciprocal functions invert the table value, cot(pi/3) = (1/2)/(sqrt(3)/2) = sqrt(3)/3, and a
// zero sine or cosine in the denominator gives zoo.
TEST(SymFunc, ExactValuesAndSymmetries) {
  // Odd functions pull a minus out of their argument and even ones drop it, while acos has neither
  // rule. A nan argument gives nan. A zoo argument gives nan to sin and exp, but zoo to log and
  // Abs.
  const TextRow rows[] = {
      {"sin(pi/6)", fn(F::Sin, pi() / 6), "1/2"},
      {"sin(pi/3)", fn(F::Sin, pi() / 3), "sqrt(3)/2"},
      {"sin(5*pi/4)", fn(F::Sin, 5 * pi() / 4), "-sqrt(2)/2"},
      {"cos(pi)", fn(F::Cos, pi()), "-1"},
      {"cos(pi/3)", fn(F::Cos, pi() / 3), "1/2"},
      {"tan(pi/4)", fn(F::Tan, pi() / 4), "1"},
      {"tan(pi/2)", fn(F::Tan, pi() / 2), "zoo"},
      {"cot(0)", fn(F::Cot, 0), "zoo"},
      {"sin(pi/5) stays", fn(F::Sin, pi() / 5), "sin(pi/5)"},
      {"sin(-x)", fn(F::Sin, -x), "-sin(x)"},
      {"cos(-x)", fn(F::Cos, -x), "cos(x)"},
      {"asin(-1)", fn(F::Asin, -1), "-pi/2"},
      {"acos(0)", fn(F::Acos, 0), "pi/2"},
      {"exp(log(y))", fn(F::Exp, fn(F::Log, y)), "y"},
      {"log(exp(y))", fn(F::Log, fn(F::Exp, y)), "y"},
      {"Abs(-3/4)", fn(F::Abs, q(-3, 4)), "3/4"},
      {"Abs(-x)", fn(F::Abs, -x), "Abs(x)"},
      {"Abs(x**2)", fn(F::Abs, pw(x, 2)), "x**2"},
      {"sin(0)", fn(F::Sin, 0), "0"},
      {"cos(0)", fn(F::Cos, 0), "1"},
      {"tan(0)", fn(F::Tan, 0), "0"},
      {"sec(0)", fn(F::Sec, 0), "1"},
      {"csc(0)", fn(F::Csc, 0), "zoo"},
      {"sec(pi/2)", fn(F::Sec, pi() / 2), "zoo"},
      {"csc(pi/4)", fn(F::Csc, pi() / 4), "sqrt(2)"},
      {"cot(pi/3)", fn(F::Cot, pi() / 3), "sqrt(3)/3"},
      {"sin(2*pi)", fn(F::Sin, 2 * pi()), "0"},
      {"sin(-pi/6)", fn(F::Sin, -pi() / 6), "-1/2"},
      {"sin(13*pi/6): 13/6 modulo 2", fn(F::Sin, 13 * pi() / 6), "1/2"},
      {"cos(7*pi/4)", fn(F::Cos, 7 * pi() / 4), "sqrt(2)/2"},
      {"sin(pi*x) stays", fn(F::Sin, pi() * x), "sin(pi*x)"},
      {"sin(2*pi*x) stays", fn(F::Sin, 2 * pi() * x), "sin(2*pi*x)"},
      {"atan(1)", fn(F::Atan, 1), "pi/4"},
      {"atan(-1)", fn(F::Atan, -1), "-pi/4"},
      {"asin(1/2) stays", fn(F::Asin, q(1, 2)), "asin(1/2)"},
      {"asin(-1/2)", fn(F::Asin, q(-1, 2)), "-asin(1/2)"},
      {"acos(1/2) stays", fn(F::Acos, q(1, 2)), "acos(1/2)"},
      {"acos(-1)", fn(F::Acos, -1), "pi"},
      {"acos(-x): no symmetry", fn(F::Acos, -x), "acos(-x)"},
      {"sinh(-x)", fn(F::Sinh, -x), "-sinh(x)"},
      {"cosh(-x)", fn(F::Cosh, -x), "cosh(x)"},
      {"tanh(0)", fn(F::Tanh, 0), "0"},
      {"cosh(0)", fn(F::Cosh, 0), "1"},
      {"exp(0)", fn(F::Exp, 0), "1"},
      {"exp(1)", fn(F::Exp, 1), "E"},
      {"exp(2) stays", fn(F::Exp, 2), "exp(2)"},
      {"exp(-x) stays", fn(F::Exp, -x), "exp(-x)"},
      {"log(1)", fn(F::Log, 1), "0"},
      {"log(0)", fn(F::Log, 0), "zoo"},
      {"log(E)", fn(F::Log, euler()), "1"},
      {"log(-1) stays", fn(F::Log, -1), "log(-1)"},
      {"Abs(0)", fn(F::Abs, 0), "0"},
      {"Abs(Abs(x))", fn(F::Abs, fn(F::Abs, x)), "Abs(x)"},
      {"Abs(x**3) stays", fn(F::Abs, pw(x, 3)), "Abs(x**3)"},
      {"Abs(x**-2)", fn(F::Abs, pw(x, -2)), "x**(-2)"},
      {"sin(nan)", fn(F::Sin, nan()), "nan"},
      {"log(nan)", fn(F::Log, nan()), "nan"},
      {"sin(zoo)", fn(F::Sin, zoo()), "nan"},
      {"exp(zoo)", fn(F::Exp, zoo()), "nan"},
      {"log(zoo)", fn(F::Log, zoo()), "zoo"},
      {"Abs(zoo)", fn(F::Abs, zoo()), "zoo"},
  };
  check_texts(rows);
}

TEST(SymFunc, OddRuleMovesTheSignOneWayOnly) {
  // sin of [-x*z, x*y] gives -sin([-x*y, x*z]); sin of [-x*y, x*z] stays.
  const E first = -x * y + x * z;
  // Negating second gives the stored form of first, Add[Mul[-1, x, y], Mul[x, z]], so only second
  // meets the rule. Were the rule applied to both, each form would keep rewriting into the other.
  const E second = -x * z + x * y;
  EXPECT_EQ(structure(fn(F::Sin, second)), "Mul[-1, sin[Add[Mul[-1, x, y], Mul[x, z]]]]");
  EXPECT_EQ(structure(fn(F::Sin, first)), "sin[Add[Mul[-1, x, y], Mul[x, z]]]");
  // cos is even, so second's sign is simply dropped and its argument prints as first's.
  EXPECT_EQ(structure(fn(F::Cos, second)), "cos[Add[Mul[-1, x, y], Mul[x, z]]]");
}

// sin_pi_exact(r) gives sin(r*pi) where a table value exists. r is taken modulo 2: 201/2 leaves
// 1/2 and gives 1, and -7/4 leaves 1/4 and gives sqrt(2)/2. Multiples such as 1/5 and 1/12 fall
// outside the table and give no value.
TEST(SymFunc, SinOfRationalMultiplesOfPi) {
  struct Row {
    mpq_class r;
    const char* text;  // nullptr: no exact value
  };
  const Row rows[] = {
      {mpq_class(0), "0"},           {mpq_class(1, 6), "1/2"},     {mpq_class(1, 4), "sqrt(2)/2"},
      {mpq_class(1, 3), "sqrt(3)/2"}, {mpq_class(1, 2), "1"},       {mpq_class(2, 3), "sqrt(3)/2"},
      {mpq_class(7, 6), "-1/2"},      {mpq_class(-1, 2), "-1"},     {mpq_class(-7, 4), "sqrt(2)/2"},
      {mpq_class(1, 5), nullptr},     {mpq_class(201, 2), "1"},     {mpq_class(1, 12), nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.r.get_str());
    auto v = sin_pi_exact(r.r);
    if (r.text) {
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(sym_to_string(*v), r.text);
    } else {
      EXPECT_FALSE(v.has_value());
    }
  }
  // rational_abs changes only a negative rational and leaves 5 as it is.
  EXPECT_EQ(rational_abs(mpq_class(-3, 4)), mpq_class(3, 4));
  EXPECT_EQ(rational_abs(mpq_class(5)), mpq_class(5));
}

}  // namespace
}  // namespace merido
