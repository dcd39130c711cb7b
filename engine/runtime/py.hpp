// The procedure runtime's dynamic values.
//
// There is no interpreter: each capability procedure is compiled code that builds
// `PyValue`s and calls the runtime's operations, each of which gives a value or a
// `PyError`. This module holds the value kinds and their payloads, construction,
// cloning and release, truth values, identity, iteration, function values and
// calls, keyword-argument lists, closure cells and the per-thread work limit.
#pragma once

#include <gmpxx.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/runtime/pyerror.hpp"
#include "engine/base/ref.hpp"
#include "engine/base/result.hpp"

namespace merido {

// The kinds in their declared order; the number of a kind is its position.
enum class PyKind : std::uint8_t {
  None,
  Bool,
  Int,
  BigInt,
  Float,
  Complex,
  Fraction,
  Str,
  List,
  Tuple,
  Dict,
  Set,
  Function,
  Pattern,
  Match,
  Sym,
  Poly,
  Mpf,
};

// The Python name of a kind, as messages write it ("NoneType", "int", "Expr", ...).
// Both integer kinds are "int".
std::string_view py_kind_name(PyKind kind);

// A shared block of one of the heap kinds.
using PyObject = RefCounted;

class PyValue;
struct FractionObject;
using PyResult = Result<PyValue, PyError>;
using PyPair = std::pair<PyValue, PyValue>;

// A kind tag and a payload: the small kinds inline, the others a reference to a
// shared block. Copying a value is the runtime's clone: it copies an inline
// payload and adds one reference to a block, so two copies of a list, dict or set
// see each other's changes (Python's aliasing).
class PyValue {
 public:
  PyValue() noexcept : kind_(PyKind::None) { u_.obj = nullptr; }
  PyValue(const PyValue& other) noexcept : kind_(other.kind_), u_(other.u_) {
    if (holds_object()) u_.obj->ref();
  }
  PyValue(PyValue&& other) noexcept : kind_(other.kind_), u_(other.u_) {
    other.kind_ = PyKind::None;
    other.u_.obj = nullptr;
  }
  PyValue& operator=(PyValue other) noexcept {
    std::swap(kind_, other.kind_);
    std::swap(u_, other.u_);
    return *this;
  }
  ~PyValue() {
    if (holds_object()) u_.obj->unref();
  }

  static PyValue none() { return PyValue(); }
  static PyValue from_bool(bool b) {
    PyValue v(PyKind::Bool);
    v.u_.b = b;
    return v;
  }
  static PyValue from_int(std::int64_t i) {
    PyValue v(PyKind::Int);
    v.u_.i = i;
    return v;
  }
  static PyValue from_float(double f) {
    PyValue v(PyKind::Float);
    v.u_.f = f;
    return v;
  }
  static PyValue from_complex(double re, double im) {
    PyValue v(PyKind::Complex);
    v.u_.c.re = re;
    v.u_.c.im = im;
    return v;
  }
  // Wraps a block of a heap kind, taking over the reference it holds; the kind
  // is the block type's own (T::kKind), so kind and type cannot disagree. New
  // blocks come from make_object<T>.
  template <class T>
  static PyValue adopt(T* block) {
    static_assert(std::is_base_of_v<PyObject, T>);
    PyValue v(T::kKind);
    v.u_.obj = block;
    return v;
  }

  PyKind kind() const { return kind_; }
  bool is_none() const { return kind_ == PyKind::None; }
  bool is_bool() const { return kind_ == PyKind::Bool; }
  bool is_int() const { return kind_ == PyKind::Int; }
  bool is_big_int() const { return kind_ == PyKind::BigInt; }
  bool is_float() const { return kind_ == PyKind::Float; }
  bool is_complex() const { return kind_ == PyKind::Complex; }
  bool is_fraction() const { return kind_ == PyKind::Fraction; }
  bool is_str() const { return kind_ == PyKind::Str; }
  bool is_list() const { return kind_ == PyKind::List; }
  bool is_tuple() const { return kind_ == PyKind::Tuple; }
  bool is_dict() const { return kind_ == PyKind::Dict; }
  bool is_set() const { return kind_ == PyKind::Set; }
  bool is_function() const { return kind_ == PyKind::Function; }
  bool is_pattern() const { return kind_ == PyKind::Pattern; }
  bool is_match() const { return kind_ == PyKind::Match; }
  bool is_sym() const { return kind_ == PyKind::Sym; }
  bool is_poly() const { return kind_ == PyKind::Poly; }
  bool is_mpf() const { return kind_ == PyKind::Mpf; }
  // True for the kinds whose payload is a shared block.
  bool holds_object() const { return kind_ == PyKind::BigInt || kind_ >= PyKind::Fraction; }

  bool as_bool() const { return check(PyKind::Bool), u_.b; }
  std::int64_t as_int() const { return check(PyKind::Int), u_.i; }
  double as_float() const { return check(PyKind::Float), u_.f; }
  double complex_real() const { return check(PyKind::Complex), u_.c.re; }
  double complex_imag() const { return check(PyKind::Complex), u_.c.im; }
  PyObject* object() const {
#ifndef NDEBUG
    if (!holds_object()) kind_mismatch(PyKind::List);
#endif
    return u_.obj;
  }

  // Typed access to the core heap kinds (defined below).
  const mpz_class& as_big_int() const;
  // The mpq of a Fraction; for a small one prefer as_fraction_object(), whose
  // parts are read without making it.
  const mpq_class& as_fraction() const;
  const FractionObject& as_fraction_object() const;
  const std::string& as_str() const;
  std::vector<PyValue>& list_items() const;
  const std::vector<PyValue>& tuple_items() const;
  std::vector<PyPair>& dict_pairs() const;
  std::vector<PyValue>& set_items() const;

 private:
  explicit PyValue(PyKind kind) : kind_(kind) { u_.obj = nullptr; }
  void check([[maybe_unused]] PyKind expected) const {
#ifndef NDEBUG
    if (kind_ != expected) kind_mismatch(expected);
#endif
  }
  [[noreturn]] void kind_mismatch(PyKind expected) const;

  PyKind kind_;
  union {
    bool b;
    std::int64_t i;
    double f;
    struct {
      double re, im;
    } c;
    PyObject* obj;
  } u_;
};

// ---- the core shared blocks ----

struct BigIntObject final : PyObject {
  static constexpr PyKind kKind = PyKind::BigInt;
  explicit BigIntObject(mpz_class v) : value(std::move(v)) {}
  const mpz_class value;
};

// An exact rational in one of two forms. A value whose numerator and
// denominator (lowest terms) both fit a signed 64-bit integer is kept as that
// pair, the small form; any other is kept as an mpq, the big form. Which form
// a value takes depends on the value only, so two small Fractions are equal
// exactly when their pairs are, and a small one never equals a big one.
// value() gives the mpq of either form; for a small value it is made on the
// first call and published with a compare-exchange, because a value may be
// read by several threads at once.
struct FractionObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Fraction;
  // A rational in lowest terms with a positive denominator.
  explicit FractionObject(mpq_class v);
  // The small form: `num` and `den` in lowest terms, 1 <= den <= INT64_MAX.
  FractionObject(std::int64_t num, std::int64_t den) noexcept : num_(num), den_(den) {}
  ~FractionObject() override;

  bool is_small() const { return den_ != 0; }
  // The parts of the small form; meaningful only when is_small().
  std::int64_t small_num() const { return num_; }
  std::int64_t small_den() const { return den_; }

  const mpq_class& value() const {
    if (den_ == 0) return big_;
    if (const mpq_class* made = made_.load(std::memory_order_acquire)) return *made;
    return make_value();
  }

 private:
  const mpq_class& make_value() const;

  std::int64_t num_ = 0;
  std::int64_t den_ = 0;  // 0 for the big form
  union {
    mpq_class big_;  // live in the big form only
  };
  mutable std::atomic<mpq_class*> made_{nullptr};  // the small form's mpq, once made
};

struct StrObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Str;
  explicit StrObject(std::string t);
  // Copies the text straight into the block.
  explicit StrObject(std::string_view t);
  const std::string text;  // UTF-8
  const std::size_t length;  // in characters (Unicode scalar values)
};

struct ListObject final : PyObject {
  static constexpr PyKind kKind = PyKind::List;
  explicit ListObject(std::vector<PyValue> v) : items(std::move(v)) {}
  std::vector<PyValue> items;
};

struct TupleObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Tuple;
  explicit TupleObject(std::vector<PyValue> v) : items(std::move(v)) {}
  const std::vector<PyValue> items;
};

struct DictObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Dict;
  explicit DictObject(std::vector<PyPair> p) : pairs(std::move(p)) {}
  std::vector<PyPair> pairs;  // insertion order; keys distinct under py_eq
};

struct SetObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Set;
  explicit SetObject(std::vector<PyValue> v) : items(std::move(v)) {}
  std::vector<PyValue> items;  // first-insertion order; items distinct under py_eq
};

// The call operation of a function value: the positional arguments arrive as a
// borrowed run (the caller keeps them). Arity checks are the closure's business.
using PyFunctionImpl = std::function<PyResult(std::span<const PyValue>)>;

// What a closure cell refers to: it outlives the function and forgets it when the
// function is freed, which is how the cell's reference stays weak.
struct FunctionAnchor final : RefCounted {
  struct FunctionObject* target = nullptr;
};

struct FunctionObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Function;
  explicit FunctionObject(PyFunctionImpl f) : call(std::move(f)) {}
  ~FunctionObject() override;
  PyFunctionImpl call;
  Ref<FunctionAnchor> anchor;  // made on the first py_cell_set
};

// A new block of type T holding `args`, as a value of T's kind.
template <class T, class... A>
PyValue make_object(A&&... args) {
  return PyValue::adopt(new T(std::forward<A>(args)...));
}

inline const mpz_class& PyValue::as_big_int() const {
  check(PyKind::BigInt);
  return static_cast<const BigIntObject*>(u_.obj)->value;
}
inline const mpq_class& PyValue::as_fraction() const {
  return as_fraction_object().value();
}
inline const FractionObject& PyValue::as_fraction_object() const {
  check(PyKind::Fraction);
  return *static_cast<const FractionObject*>(u_.obj);
}
inline const std::string& PyValue::as_str() const {
  check(PyKind::Str);
  return static_cast<const StrObject*>(u_.obj)->text;
}
inline std::vector<PyValue>& PyValue::list_items() const {
  check(PyKind::List);
  return static_cast<ListObject*>(u_.obj)->items;
}
inline const std::vector<PyValue>& PyValue::tuple_items() const {
  check(PyKind::Tuple);
  return static_cast<const TupleObject*>(u_.obj)->items;
}
inline std::vector<PyPair>& PyValue::dict_pairs() const {
  check(PyKind::Dict);
  return static_cast<DictObject*>(u_.obj)->pairs;
}
inline std::vector<PyValue>& PyValue::set_items() const {
  check(PyKind::Set);
  return static_cast<SetObject*>(u_.obj)->items;
}

// ---- construction ----

PyValue py_str_new(std::string_view utf8);
PyValue py_str_from_string(std::string&& utf8);  // takes the text without copying
PyValue py_list_new(std::vector<PyValue> items);
PyValue py_tuple_new(std::vector<PyValue> items);
PyValue py_dict_new(std::vector<PyPair> pairs);  // the caller supplies distinct keys
PyValue py_set_new(std::vector<PyValue> items);  // the caller supplies distinct items
PyValue py_list_from_floats(std::span<const double> values);
PyValue py_fraction_new(mpq_class value);  // already in lowest terms, denominator > 0
// The small form directly: lowest terms, 1 <= den <= INT64_MAX.
inline PyValue py_fraction_small(std::int64_t num, std::int64_t den) {
  return make_object<FractionObject>(num, den);
}
PyValue py_function_new(PyFunctionImpl call);

// An arbitrary-precision integer as an int when it lies within -2^63..2^63-1,
// otherwise as a big int: the integer kinds' invariant.
PyValue py_int_from_big(const mpz_class& value);
PyValue py_int_from_big(mpz_class&& value);
// As py_int_from_big, but a magnitude of more than 2^22 bits is refused.
PyResult py_int_from_big_checked(mpz_class&& value);
inline constexpr std::size_t kMaxBigIntBits = 4194304;  // 2^22

// The character length of a str value (Unicode scalar values, not bytes).
std::size_t py_str_length(const PyValue& str);

// ---- inspection ----

bool py_truthy(const PyValue& v);
// The `is` operator: small ints (-5..256) are shared as in Python; the text,
// container kinds compare their blocks; every other kind is never the same.
bool py_is(const PyValue& a, const PyValue& b);

// ---- iteration ----

// The items of an iterable as a new vector: a str gives its characters, a list,
// tuple or set clones of its items, a dict clones of its keys.
PyResultOf<std::vector<PyValue>> py_iter_collect(const PyValue& v);

// One iteration. A list is read afresh at every step, so items appended by the
// loop body are visited and a list that shrinks ends the loop early; a tuple,
// which cannot change, is read in place; anything else is collected at the
// start.
class PyIter {
 public:
  // A list or a tuple, read in place.
  static PyIter over_sequence(PyValue list_or_tuple) { return PyIter(std::move(list_or_tuple), {}); }
  static PyIter over_items(std::vector<PyValue> items) { return PyIter(PyValue(), std::move(items)); }

  std::optional<PyValue> next();

 private:
  PyIter(PyValue seq, std::vector<PyValue> items) : seq_(std::move(seq)), items_(std::move(items)) {}
  PyValue seq_;  // None when iterating collected items
  std::vector<PyValue> items_;
  std::size_t index_ = 0;
};

PyResultOf<PyIter> py_iter(const PyValue& v);
inline std::optional<PyValue> py_iter_next(PyIter& it) { return it.next(); }

// ---- calls and keyword arguments ----

PyResult py_call(const PyValue& callee, std::span<const PyValue> args);

// The keyword arguments of a call, in the order given.
using PyKwargs = std::vector<PyPair>;

// Removes and gives the value of the first pair whose key is a str equal to
// `name`; the other pairs keep their order. Keys of other kinds are skipped.
std::optional<PyValue> py_kwarg(PyKwargs& kwargs, std::string_view name);
// The ** spread of a mapping: a dict's pairs are appended in its order.
PyStatus py_kwargs_from_mapping(PyKwargs& kwargs, const PyValue& mapping);

// ---- closure cells ----

// Lets a local function call itself: its closure holds the cell, and the cell
// refers back to the function only weakly, so the two form no cycle.
struct PyCell final : RefCounted {
  Ref<FunctionAnchor> weak;
};
using PyCellRef = Ref<PyCell>;

PyCellRef py_cell_new();
// Stores a weak reference to a function value; any other kind leaves the cell.
void py_cell_set(const PyCellRef& cell, const PyValue& function);
PyResult py_cell_get(const PyCellRef& cell);

// ---- the per-thread work limit ----
//
// Exactly six operators take a work step (+ - * / < <=), before they look at
// their operands. The counter only grows; the budget is an absolute value of the
// counter; the first step past the budget fails, and so does every later one
// until the budget is raised. Only the figure planner sets the budget and
// clears the flag.

struct WorkState {
  std::uint64_t count = 0;
  std::uint64_t budget = UINT64_MAX;
  bool exceeded = false;
};
// Constant-initialised, so that reading it from other files needs no
// initialisation check on every step.
extern constinit thread_local WorkState work_state;

// One work step: false when it is past the budget, and the caller then
// returns work_limit_error(), which marks the limit as reached.
inline bool work_step() {
  WorkState& w = work_state;
  ++w.count;
  return w.count <= w.budget;
}
PyError work_limit_error();
// The work of one of those six operators: the unit that a native stretch
// counts the steps of its counted path in.
inline constexpr std::uint64_t kOperatorSteps = 1;
inline PyStatus work_tick() {
  if (!work_step()) [[unlikely]] return work_limit_error();
  return {};
}
std::uint64_t work_count();
std::uint64_t work_budget();
void set_work_budget(std::uint64_t budget);
inline constexpr std::uint64_t kNoWorkBudget = UINT64_MAX;
bool work_exceeded();
void clear_work_exceeded();

}  // namespace merido
