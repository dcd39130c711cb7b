// Keyword binding of capability calls.
//
// Every geometry capability is called like a Python function with keyword
// arguments: the dispatcher passes an empty positional tuple and a dict of the
// inputs that the request holds. `bind_call` is the one binder of the frame: it
// takes a parameter list and a solve function, binds the arguments by Python's
// call rules with the fixed function name "fn()", runs the solve and rounds each
// top-level value of the solve's result dict. A capability's binder is this
// function over its table row.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"

namespace merido {

struct ShownFormulas;
struct ShownSettlement;

namespace msg {
inline constexpr std::string_view fn_takes_fewer_positional = "fn() takes fewer positional arguments";
// Followed by the name of the first parameter that has neither value nor default.
inline constexpr std::string_view fn_missing_argument = "fn() missing argument ";
inline constexpr std::string_view fn_unexpected_keyword = "fn() got an unexpected keyword argument";
inline constexpr std::string_view unpack = "unpack";
}  // namespace msg

// One parameter of a binder: its name (a capability's input symbol) and, for an
// optional input, its default. Every default of the geometry model is a float,
// made into a runtime float when it is bound.
struct BinderParam {
  std::string_view name;
  std::optional<double> default_value;

  constexpr BinderParam(const char* required_name) : name(required_name) {}
  constexpr BinderParam(std::string_view optional_name, double fallback)
      : name(optional_name), default_value(fallback) {}

  constexpr bool optional() const { return default_value.has_value(); }
};

// A solve procedure: the bound parameter values, owned, in parameter order; it
// gives the dict of its outputs or an error.
using SolveFn = PyResult (*)(std::vector<PyValue> args);

// Binds (args, kwargs) to `params`, calls `solve` and rounds its outputs:
//  1. the positional items (py_iter_collect) and the keyword pairs
//     (py_kwargs_from_mapping), in the dict's order;
//  2. more positional items than parameters: Type "fn() takes fewer positional
//     arguments", before any keyword is looked at;
//  3. each parameter not given positionally takes its keyword, else its
//     default, else Type "fn() missing argument <name>" (the first one only);
//  4. a keyword left over: Type "fn() got an unexpected keyword argument";
//  5. the solve's error is returned unchanged;
//  6. the solve's items() become a new dict in the same order, each value
//     through round_outputs; an item that is not a pair is Value "unpack".
// The kinds and values of the arguments are the solve's business.
PyResult bind_call(std::span<const BinderParam> params, SolveFn solve, const PyValue& args,
                   const PyValue& kwargs);

// bind_call of an empty tuple and a keyword dict that holds, for each
// parameter, its value in `given` when there is one: the same values, the
// same first missing argument and the same rounded result, without the tuple
// and the dict. `given` has one slot per parameter. With `shown`, the solve's
// result has its values settled by the capability's formulas (settle_shown)
// before they are rounded, what was found kept in `settlement` where given.
PyResult bind_given(std::span<const BinderParam> params, SolveFn solve, std::span<std::optional<PyValue>> given,
                    const ShownFormulas* shown = nullptr, ShownSettlement* settlement = nullptr);

// The str of a name of the model (an input symbol, an output key), made once
// per thread and shared after: runtime values never leave their thread. The
// names come from the model and the procedures' tables, so the set stays
// small.
const PyValue& interned_name(std::string_view name);

namespace binding_detail {
// Stops the program: a table row whose parameters disagree with its procedure.
[[noreturn]] void solve_arity_mismatch(std::size_t expected, std::size_t given);

template <class R, class... A>
constexpr std::size_t arity(R (*)(A...)) {
  return sizeof...(A);
}
template <auto F, std::size_t... I>
PyResult call_unpacked(std::vector<PyValue>& args, std::index_sequence<I...>) {
  return F(std::move(args[I])...);
}
}  // namespace binding_detail

// A SolveFn over a procedure with one PyValue parameter per binder parameter,
// so that a table row can name the procedure itself: solve_with<annulus_area>.
template <auto F>
PyResult solve_with(std::vector<PyValue> args) {
  constexpr std::size_t n = binding_detail::arity(F);
  if (args.size() != n) [[unlikely]]
    binding_detail::solve_arity_mismatch(n, args.size());
  return binding_detail::call_unpacked<F>(args, std::make_index_sequence<n>{});
}

}  // namespace merido
