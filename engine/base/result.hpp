// The project's result type: a value or an error, carried up with TRY.
//
// Every fallible operation returns `Result<T, E>`; one that cannot fail returns a
// plain type. `TRY(expr)` and `MUST(expr)` use a GCC/Clang statement expression so
// that they can stand inside an expression and still return from the caller.
#pragma once

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace merido {

// An error that is only a text (the JSON reader, the pack loader, ...).
struct ErrorText {
  std::string text;
};

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using ValueType = T;
  using ErrorType = E;

  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool is_error() const { return data_.index() == 1; }
  bool has_value() const { return data_.index() == 0; }

  T& value() {
    assert(has_value());
    return std::get<0>(data_);
  }
  const T& value() const {
    assert(has_value());
    return std::get<0>(data_);
  }
  const E& error() const {
    assert(is_error());
    return std::get<1>(data_);
  }
  T release_value() {
    assert(has_value());
    return std::move(std::get<0>(data_));
  }
  E release_error() {
    assert(is_error());
    return std::move(std::get<1>(data_));
  }

 private:
  std::variant<T, E> data_;
};

// A result without a value: success, or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using ValueType = void;
  using ErrorType = E;

  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}

  bool is_error() const { return failed_; }
  bool has_value() const { return !failed_; }
  void release_value() {}
  const E& error() const {
    assert(failed_);
    return error_;
  }
  E release_error() {
    assert(failed_);
    return std::move(error_);
  }

 private:
  E error_{};
  bool failed_ = false;
};

[[noreturn]] inline void must_failed(const char* expr, const char* file, int line) {
  std::fprintf(stderr, "MUST(%s) failed at %s:%d\n", expr, file, line);
  std::abort();
}

}  // namespace merido

// Evaluates `expr`; on an error returns that error from the enclosing function,
// otherwise the whole macro has the value (moved out of the result).
//
// `expr` must be a temporary or an explicit std::move: TRY on a named result
// would empty it behind the reader's back, so an lvalue does not compile.
//
// Inside a braced list (a std::initializer_list or a std::array built from
// steps) an early return leaves the items already built unreleased, a
// behaviour of the statement expression; build such values through a type
// with a constructor taking the items instead (geometry/frame/frame.hpp has
// Values and Entries for the procedures).
#define TRY(expr)                                                                                   \
  ({                                                                                                \
    auto&& _merido_try_result = (expr);                                                             \
    static_assert(!std::is_lvalue_reference_v<decltype(_merido_try_result)>,                        \
                  "TRY takes a temporary result or std::move of one, never a named result");        \
    if (_merido_try_result.is_error()) [[unlikely]]                                                 \
      return _merido_try_result.release_error();                                                    \
    _merido_try_result.release_value();                                                             \
  })

// Evaluates `expr`, which must not fail: a failure is a broken invariant. The
// same rule on lvalues as TRY.
#define MUST(expr)                                                                                  \
  ({                                                                                                \
    auto&& _merido_must_result = (expr);                                                            \
    static_assert(!std::is_lvalue_reference_v<decltype(_merido_must_result)>,                       \
                  "MUST takes a temporary result or std::move of one, never a named result");       \
    if (_merido_must_result.is_error()) [[unlikely]]                                                \
      ::merido::must_failed(#expr, __FILE__, __LINE__);                                             \
    _merido_must_result.release_value();                                                            \
  })
