#include "engine/runtime/pympf.hpp"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

namespace merido {

MpfObject::MpfObject(mpfr_srcptr source, mpfr_prec_t precision) {
  mpfr_init2(value, precision);
  mpfr_set(value, source, MPFR_RNDN);
}

MpfObject::~MpfObject() { mpfr_clear(value); }

PyValue py_mpf_new(mpfr_srcptr source, mpfr_prec_t precision) {
  return make_object<MpfObject>(source, precision);
}

double mpf_to_f64(mpfr_srcptr a) {
  if (mpfr_nan_p(a)) return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
  if (mpfr_inf_p(a)) return mpfr_signbit(a) ? -INFINITY : INFINITY;
  if (mpfr_zero_p(a)) return 0.0;  // the sign of a zero is not kept

  static_assert(sizeof(mp_limb_t) == 8, "64-bit mantissa words");
  const std::size_t words = static_cast<std::size_t>((mpfr_get_prec(a) - 1) / 64 + 1);
  const mp_limb_t* mant = a->_mpfr_d;
  const std::uint64_t g = mant[words - 1];
  bool sticky = false;
  for (std::size_t k = 0; k + 1 < words; ++k) sticky = sticky || mant[k] != 0;

  std::uint64_t c = g >> 11;
  const std::uint64_t r = g & 0x7FF;
  if (r > 0x400 || (r == 0x400 && (sticky || (c & 1)))) ++c;  // may become 2^53

  // The value is c * 2^(e - 53); ldexp rounds a subnormal result once, ties to
  // even, and gives an infinity or zero beyond the range.
  const long e = mpfr_get_exp(a);
  long k = e - 53;
  if (k > INT_MAX / 2) k = INT_MAX / 2;
  if (k < INT_MIN / 2) k = INT_MIN / 2;
  const double magnitude = std::ldexp(static_cast<double>(c), static_cast<int>(k));
  return mpfr_signbit(a) ? -magnitude : magnitude;
}

}  // namespace merido

namespace merido {

namespace {

// An MPFR number owned by this scope.
struct Mpfr {
  explicit Mpfr(mpfr_prec_t prec) { mpfr_init2(v, prec); }
  ~Mpfr() { mpfr_clear(v); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_t v;
};

PyValue mpf_from_mpz(const mpz_class& z, mpfr_prec_t precision) {
  Mpfr r(precision);
  mpfr_set_z(r.v, z.get_mpz_t(), MPFR_RNDN);
  return py_mpf_new(r.v, precision);
}

}  // namespace

PyValue mpf_from_decimal(std::string_view text, mpfr_prec_t precision) {
  Mpfr r(precision);
  std::string owned(text);
  mpfr_strtofr(r.v, owned.c_str(), nullptr, 10, MPFR_RNDN);
  return py_mpf_new(r.v, precision);
}

std::optional<PyValue> py_to_mpf(const PyValue& v) {
  Mpfr r(kMpfConvertPrecision);
  switch (v.kind()) {
    case PyKind::Bool: mpfr_set_si(r.v, v.as_bool() ? 1 : 0, MPFR_RNDN); break;
    case PyKind::Int: mpfr_set_si(r.v, v.as_int(), MPFR_RNDN); break;  // 64 bits hold it exactly
    case PyKind::Float: mpfr_set_d(r.v, v.as_float(), MPFR_RNDN); break;
    // Rounding an integer to nearest at 64 bits is what reading its decimal
    // text at 64 bits gives.
    case PyKind::BigInt: return mpf_from_mpz(v.as_big_int(), kMpfConvertPrecision);
    case PyKind::Fraction: {
      // Numerator and denominator are each rounded to 64 bits, then divided.
      Mpfr num(kMpfConvertPrecision), den(kMpfConvertPrecision);
      mpfr_set_z(num.v, v.as_fraction().get_num_mpz_t(), MPFR_RNDN);
      mpfr_set_z(den.v, v.as_fraction().get_den_mpz_t(), MPFR_RNDN);
      mpfr_div(r.v, num.v, den.v, MPFR_RNDN);
      break;
    }
    case PyKind::Mpf: return v;
    default: return std::nullopt;
  }
  return py_mpf_new(r.v, kMpfConvertPrecision);
}

namespace {

// True when a finite mpf has no set bit below its binary point (zero included).
bool mpf_is_integer(mpfr_srcptr x) { return mpfr_integer_p(x) != 0; }

PyResult mpf_power(mpfr_srcptr a, mpfr_srcptr b, mpfr_ptr out) {
  const mpfr_prec_t prec = kMpfOperatorPrecision;
  if (mpfr_number_p(b) && mpf_is_integer(b) && std::fabs(mpfr_get_d(b, MPFR_RNDN)) < 1e9) {
    const long n = mpfr_get_si(b, MPFR_RNDN);
    if (mpfr_zero_p(a) && n < 0) return PyError::zero_division();
    if (n < 0) {
      Mpfr p(prec);
      mpfr_pow_ui(p.v, a, static_cast<unsigned long>(-n), MPFR_RNDN);
      mpfr_ui_div(out, 1, p.v, MPFR_RNDN);
    } else {
      mpfr_pow_ui(out, a, static_cast<unsigned long>(n), MPFR_RNDN);
    }
    return PyValue();
  }
  if (mpfr_nan_p(a) || (mpfr_inf_p(a) && !mpfr_signbit(a)) || (mpfr_number_p(a) && mpfr_sgn(a) > 0)) {
    mpfr_pow(out, a, b, MPFR_RNDN);
    return PyValue();
  }
  if (mpfr_zero_p(a)) {
    if (mpfr_inf_p(b)) {
      if (mpfr_signbit(b)) return PyError::zero_division();
      mpfr_set_zero(out, 1);
      return PyValue();
    }
    if (mpfr_nan_p(b)) {
      mpfr_set_zero(out, 1);
      return PyValue();
    }
    if (mpfr_sgn(b) < 0) return PyError::zero_division();
    mpfr_set_zero(out, 1);
    return PyValue();
  }
  return PyError::unsupported("a complex power (mpc) of a negative mpf");
}

}  // namespace

std::optional<PyResult> py_mpf_binop(const PyValue& a, const PyValue& b, BinaryOp op) {
  if (!a.is_mpf() && !b.is_mpf()) return std::nullopt;
  if (a.is_complex() || b.is_complex()) return std::nullopt;
  auto ma = py_to_mpf(a);
  auto mb = py_to_mpf(b);
  if (!ma || !mb) return PyResult(PyError::type("unsupported operand type(s) for " + std::string(binary_op_text(op))));
  mpfr_srcptr x = py_mpf_of(*ma);
  mpfr_srcptr y = py_mpf_of(*mb);

  Mpfr out(kMpfOperatorPrecision);
  mpfr_clear_flags();
  switch (op) {
    case BinaryOp::Add: mpfr_add(out.v, x, y, MPFR_RNDN); break;
    case BinaryOp::Sub: mpfr_sub(out.v, x, y, MPFR_RNDN); break;
    case BinaryOp::Mul: mpfr_mul(out.v, x, y, MPFR_RNDN); break;
    case BinaryOp::Div:
      if (mpfr_zero_p(y)) return PyResult(PyError::zero_division());
      mpfr_div(out.v, x, y, MPFR_RNDN);
      break;
    case BinaryOp::Pow: {
      PyResult done = mpf_power(x, y, out.v);
      if (done.is_error()) return done;
      break;
    }
  }
  // MPFR's exponent range is far wider than the double's, so an overflow of
  // the mpf itself gives the infinity of the true sign, which it already holds.
  return PyResult(PyValue::from_float(mpf_to_f64(out.v)));
}

}  // namespace merido
