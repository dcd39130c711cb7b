/*
 * Implements the runtime's value layer: names for value kinds, the fraction, str and function
 * payloads, constructors that wrap vectors and numbers into reference-counted objects, truthiness
 * and identity, iteration, calls with keyword arguments, closure cells and the per-thread work
 * limit. Ints that fit a long are stored inline, and only larger magnitudes become BigIntObject.
 * Small fractions keep a numerator and denominator pair and build their mpq on demand. A closure
 * cell reaches its function only through a shared anchor that the function clears when destroyed,
 * so a cell holds no reference to the function itself. The work counters are thread-local, so each
 * thread keeps its own count, budget and exceeded flag.
 */
#include "engine/runtime/py.hpp"

#include <mpfr.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/runtime/pympf.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "engine/sym/pysym.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

// Int and BigInt both report "int"; the final "object" is reached only for a kind value outside
// the listed enumerators.
std::string_view py_kind_name(PyKind kind) {
  switch (kind) {
    case PyKind::None: return "NoneType";
    case PyKind::Bool: return "bool";
    case PyKind::Int:
    case PyKind::BigInt: return "int";
    case PyKind::Float: return "float";
    case PyKind::Complex: return "complex";
    case PyKind::Fraction: return "Fraction";
    case PyKind::Str: return "str";
    case PyKind::List: return "list";
    case PyKind::Tuple: return "tuple";
    case PyKind::Dict: return "dict";
    case PyKind::Set: return "set";
    case PyKind::Function: return "function";
    case PyKind::Pattern: return "re.Pattern";
    case PyKind::Match: return "re.Match";
    case PyKind::Sym: return "Expr";
    case PyKind::Poly: return "Poly";
    case PyKind::Mpf: return "mpf";
  }
  return "object";
}

// A read of the wrong kind aborts the process rather than raising a Python error.
void PyValue::kind_mismatch(PyKind expected) const {
  std::fprintf(stderr, "runtime value of kind %s read as %s\n", std::string(py_kind_name(kind_)).c_str(),
               std::string(py_kind_name(expected)).c_str());
  std::abort();
}

// When the value fits a small fraction only num_ and den_ are set; otherwise the mpq is
// placement-constructed into big_, and the destructor tells the two forms apart by den_ being
// zero.
FractionObject::FractionObject(mpq_class v) {
  if (const std::optional<SmallFraction> q = small_fraction_of_mpq(v)) {
    num_ = q->num;
    den_ = q->den;
  } else {
    new (&big_) mpq_class(std::move(v));
  }
}

// The big form was placement-constructed, so its mpq is destroyed by hand; a small fraction
// instead frees the mpq that make_value may have cached.
FractionObject::~FractionObject() {
  if (den_ == 0) {
    big_.~mpq_class();
  } else {
    delete made_.load(std::memory_order_acquire);
  }
}

// The acq_rel exchange publishes the fully built mpq, so a thread that later loads made_ with
// acquire sees a complete value.
const mpq_class& FractionObject::make_value() const {
  auto* made = new mpq_class(small_fraction_to_mpq({num_, den_}));
  // Another thread may have made it meanwhile: the first one published is
  // kept and the loser frees its own.
  mpq_class* expected = nullptr;
  if (made_.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *made;
  }
  delete made;
  return *expected;
}

// length counts UTF-8 characters once at construction, so py_str_length does not walk the text.
StrObject::StrObject(std::string t) : text(std::move(t)), length(utf8_length(text)) {}
StrObject::StrObject(std::string_view t) : text(t), length(utf8_length(text)) {}

FunctionObject::~FunctionObject() {
  // A cell that still refers to this function must not reach it any more.
  if (anchor) anchor->target = nullptr;
}

// ---- construction ----

PyValue py_str_new(std::string_view utf8) {
  return make_object<StrObject>(utf8);
}

PyValue py_str_from_string(std::string&& utf8) {
  return make_object<StrObject>(std::move(utf8));
}

PyValue py_list_new(std::vector<PyValue> items) {
  return make_object<ListObject>(std::move(items));
}

PyValue py_tuple_new(std::vector<PyValue> items) {
  return make_object<TupleObject>(std::move(items));
}

PyValue py_dict_new(std::vector<PyPair> pairs) {
  return make_object<DictObject>(std::move(pairs));
}

PyValue py_set_new(std::vector<PyValue> items) {
  return make_object<SetObject>(std::move(items));
}

PyValue py_list_from_floats(std::span<const double> values) {
  std::vector<PyValue> items;
  items.reserve(values.size());
  for (double d : values) items.push_back(PyValue::from_float(d));
  return py_list_new(std::move(items));
}

PyValue py_fraction_new(mpq_class value) {
  return make_object<FractionObject>(std::move(value));
}

PyValue py_function_new(PyFunctionImpl call) {
  return make_object<FunctionObject>(std::move(call));
}

// Anything that fits a long becomes an inline int, so a BigIntObject never holds zero; py_truthy
// relies on that.
PyValue py_int_from_big(const mpz_class& value) {
  if (mpz_fits_slong_p(value.get_mpz_t())) return PyValue::from_int(mpz_get_si(value.get_mpz_t()));
  return make_object<BigIntObject>(value);
}

PyValue py_int_from_big(mpz_class&& value) {
  if (mpz_fits_slong_p(value.get_mpz_t())) return PyValue::from_int(mpz_get_si(value.get_mpz_t()));
  return make_object<BigIntObject>(std::move(value));
}

// A magnitude longer than kMaxBigIntBits fails as Unsupported before any object is made.
PyResult py_int_from_big_checked(mpz_class&& value) {
  // mpz_sizeinbase(.., 2) is the exact bit length of the magnitude (1 for zero).
  if (mpz_sizeinbase(value.get_mpz_t(), 2) > kMaxBigIntBits) {
    return PyError::unsupported(std::string(msg::int_beyond_64_bits));
  }
  return py_int_from_big(std::move(value));
}

// mpz_fits_slong_p and mpz_get_si convert through long, so 64-bit ints depend on long being eight
// bytes.
static_assert(sizeof(long) == 8, "ints are 64-bit longs for GMP's conversions");

// The argument must be a str; the cast is not checked.
std::size_t py_str_length(const PyValue& str) { return static_cast<const StrObject*>(str.object())->length; }

// ---- inspection ----

bool py_truthy(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::None: return false;
    case PyKind::Bool: return v.as_bool();
    case PyKind::Int: return v.as_int() != 0;
    case PyKind::BigInt: return true;  // never zero: zero is an int
    case PyKind::Float: return v.as_float() != 0.0;  // a NaN is true
    case PyKind::Complex: return v.complex_real() != 0.0 || v.complex_imag() != 0.0;
    case PyKind::Fraction: {
      const FractionObject& f = v.as_fraction_object();
      return f.is_small() ? f.small_num() != 0 : true;  // zero is always small
    }
    case PyKind::Str: return !v.as_str().empty();
    case PyKind::List: return !v.list_items().empty();
    case PyKind::Tuple: return !v.tuple_items().empty();
    case PyKind::Dict: return !v.dict_pairs().empty();
    case PyKind::Set: return !v.set_items().empty();
    case PyKind::Poly: return !py_poly_of(v).coeffs.empty();
    case PyKind::Sym: return !py_sym_of(v).is_zero();
    case PyKind::Mpf: return !mpfr_zero_p(py_mpf_of(v));
    case PyKind::Function:
    case PyKind::Pattern:
    case PyKind::Match: return true;
  }
  return true;
}

// Identity follows Python: None always, bools by value, ints only inside the cached range -5 to
// 256 (257 is 257 gives false), containers by object pointer, and every other kind, floats
// included, never.
bool py_is(const PyValue& a, const PyValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case PyKind::None: return true;
    case PyKind::Bool: return a.as_bool() == b.as_bool();
    case PyKind::Int:
      // Python keeps one object for each small int.
      return a.as_int() == b.as_int() && a.as_int() >= -5 && a.as_int() <= 256;
    case PyKind::Str:
    case PyKind::List:
    case PyKind::Tuple:
    case PyKind::Dict:
    case PyKind::Set: return a.object() == b.object();
    default: return false;
  }
}

// ---- iteration ----

PyResultOf<std::vector<PyValue>> py_iter_collect(const PyValue& v) {
  // A str splits into one-character strs by UTF-8 length, for example "aé" gives "a" and "é"; a
  // dict yields its keys in pair order; list, tuple and set items are copied.
  switch (v.kind()) {
    case PyKind::Str: {
      const std::string& s = v.as_str();
      std::vector<PyValue> chars;
      chars.reserve(py_str_length(v));
      for (std::size_t pos = 0; pos < s.size();) {
        std::size_t len = utf8_char_len(s, pos);
        chars.push_back(py_str_new(std::string_view(s).substr(pos, len)));
        pos += len;
      }
      return chars;
    }
    case PyKind::List: return std::vector<PyValue>(v.list_items());
    case PyKind::Tuple: return std::vector<PyValue>(v.tuple_items());
    case PyKind::Set: return std::vector<PyValue>(v.set_items());
    case PyKind::Dict: {
      std::vector<PyValue> keys;
      keys.reserve(v.dict_pairs().size());
      for (const PyPair& pair : v.dict_pairs()) keys.push_back(pair.first);
      return keys;
    }
    default: return PyError::type(std::string(msg::not_iterable));
  }
}

std::optional<PyValue> PyIter::next() {
  if (seq_.holds_object()) {
    // A list is read afresh at each step; the index moves on either way.
    const std::vector<PyValue>& items = seq_.is_list() ? seq_.list_items() : seq_.tuple_items();
    std::size_t at = index_++;
    if (at < items.size()) return items[at];
    return std::nullopt;
  }
  // The collected items are moved out, so each is handed out once.
  if (index_ < items_.size()) return std::move(items_[index_++]);
  return std::nullopt;
}

PyResultOf<PyIter> py_iter(const PyValue& v) {
  // Lists and tuples are walked in place, so items appended during the loop are reached; every
  // other kind is collected up front.
  if (v.is_list() || v.is_tuple()) return PyIter::over_sequence(v);
  return PyIter::over_items(TRY(py_iter_collect(v)));
}

// ---- calls and keyword arguments ----

PyResult py_call(const PyValue& callee, std::span<const PyValue> args) {
  if (!callee.is_function()) return PyError::type(std::string(msg::not_callable));
  // Hold a reference for the length of the call: the closure may drop the last
  // other reference to itself.
  PyValue keep = callee;
  return static_cast<FunctionObject*>(keep.object())->call(args);
}

// Only the first str key equal to name is taken and erased, so after all lookups the vector holds
// the unrecognized keywords; a duplicate key stays behind.
std::optional<PyValue> py_kwarg(PyKwargs& kwargs, std::string_view name) {
  for (auto it = kwargs.begin(); it != kwargs.end(); ++it) {
    if (it->first.is_str() && it->first.as_str() == name) {
      PyValue value = std::move(it->second);
      kwargs.erase(it);
      return value;
    }
  }
  return std::nullopt;
}

// The dict's pairs are appended as they are, with no check for non-str or repeated keys; py_kwarg
// passes over non-str keys.
PyStatus py_kwargs_from_mapping(PyKwargs& kwargs, const PyValue& mapping) {
  if (!mapping.is_dict()) return PyError::type(std::string(msg::kwargs_not_mapping));
  for (const PyPair& pair : mapping.dict_pairs()) kwargs.push_back(pair);
  return {};
}

// ---- closure cells ----

PyCellRef py_cell_new() { return make_ref<PyCell>(); }

// Non-function values are ignored. The anchor is made on first use and shared by every cell that
// points at the function.
void py_cell_set(const PyCellRef& cell, const PyValue& function) {
  if (!function.is_function()) return;
  auto* fn = static_cast<FunctionObject*>(function.object());
  if (!fn->anchor) {
    fn->anchor = make_ref<FunctionAnchor>();
    fn->anchor->target = fn;
  }
  cell->weak = fn->anchor;
}

// Once the function is destroyed its destructor has cleared target, so the read fails as
// Unsupported. ref() before adopt gives the returned value its own reference.
PyResult py_cell_get(const PyCellRef& cell) {
  if (!cell->weak || cell->weak->target == nullptr) {
    return PyError::unsupported(std::string(msg::cell_scope_ended));
  }
  FunctionObject* fn = cell->weak->target;
  fn->ref();
  return PyValue::adopt(fn);
}

// ---- the per-thread work limit ----

constinit thread_local WorkState work_state;

// The exceeded flag stays set until clear_work_exceeded, even after the returned error has been
// handled.
PyError work_limit_error() {
  work_state.exceeded = true;
  return PyError::unsupported(std::string(msg::work_limit));
}

std::uint64_t work_count() { return work_state.count; }
std::uint64_t work_budget() { return work_state.budget; }
// Only the budget changes; the count and the exceeded flag keep their values.
void set_work_budget(std::uint64_t budget) { work_state.budget = budget; }
bool work_exceeded() { return work_state.exceeded; }
void clear_work_exceeded() { work_state.exceeded = false; }

}  // namespace merido
