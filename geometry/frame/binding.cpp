#include "geometry/frame/binding.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {

void binding_detail::solve_arity_mismatch(std::size_t expected, std::size_t given) {
  std::fprintf(stderr, "a solve procedure of %zu parameters was given %zu values\n", expected, given);
  std::abort();
}

namespace {

// The solve's result as a new dict of the same keys in the same order, each
// top-level value rounded; the solve's own dict is left as it is.
PyResult round_result_items(const PyValue& result) {
  // A dict's items() are its pairs in insertion order: read them in place.
  if (result.is_dict()) {
    std::vector<PyPair> rounded;
    rounded.reserve(result.dict_pairs().size());
    for (const auto& [key, value] : result.dict_pairs()) rounded.emplace_back(key, TRY(round_outputs(value)));
    return py_dict_new(std::move(rounded));
  }
  const PyValue items = TRY(py_call_method(result, "items", {}));
  PyIter it = TRY(py_iter(items));
  std::vector<PyPair> rounded;
  while (std::optional<PyValue> item = py_iter_next(it)) {
    std::vector<PyValue> parts = TRY(py_iter_collect(*item));
    if (parts.size() != 2) return PyError::value(std::string(msg::unpack));
    PyValue value = TRY(round_outputs(std::move(parts[1])));
    rounded.emplace_back(std::move(parts[0]), std::move(value));
  }
  return py_dict_new(std::move(rounded));
}

}  // namespace

PyResult bind_call(std::span<const BinderParam> params, SolveFn solve, const PyValue& args,
                   const PyValue& kwargs) {
  std::vector<PyValue> positional = TRY(py_iter_collect(args));
  PyKwargs keywords;
  TRY(py_kwargs_from_mapping(keywords, kwargs));

  // Too many positional values is decided before any keyword is read, so it
  // wins over every keyword fault.
  if (positional.size() > params.size()) return PyError::type(std::string(msg::fn_takes_fewer_positional));

  std::vector<PyValue> values = std::move(positional);
  values.reserve(params.size());
  for (std::size_t i = values.size(); i < params.size(); ++i) {
    const BinderParam& param = params[i];
    if (std::optional<PyValue> given = py_kwarg(keywords, param.name)) {
      values.push_back(std::move(*given));
    } else if (param.default_value) {
      values.push_back(PyValue::from_float(*param.default_value));
    } else {
      return PyError::type(std::string(msg::fn_missing_argument) + std::string(param.name));
    }
  }
  // A keyword never consumed: an unknown name, or one whose parameter was
  // already bound by position.
  if (!keywords.empty()) return PyError::type(std::string(msg::fn_unexpected_keyword));

  const PyValue result = TRY(solve(std::move(values)));
  return round_result_items(result);
}

PyResult bind_given(std::span<const BinderParam> params, SolveFn solve, std::span<std::optional<PyValue>> given,
                    const ShownFormulas* shown, ShownSettlement* settlement) {
  std::vector<PyValue> values;
  values.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    const BinderParam& param = params[i];
    if (given[i]) {
      values.push_back(std::move(*given[i]));
    } else if (param.default_value) {
      values.push_back(PyValue::from_float(*param.default_value));
    } else {
      return PyError::type(std::string(msg::fn_missing_argument) + std::string(param.name));
    }
  }
  if (shown == nullptr) {
    const PyValue result = TRY(solve(std::move(values)));
    return round_result_items(result);
  }
  // The formulas read the arguments the solve was given (the same values,
  // shared, not copied).
  const std::vector<PyValue> args = values;
  PyValue result = TRY(solve(std::move(values)));
  result = settle_shown(*shown, ShownInputs(params, args), std::move(result), settlement);
  return round_result_items(result);
}

const PyValue& interned_name(std::string_view name) {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  thread_local std::unordered_map<std::string, PyValue, Hash, std::equal_to<>> names;
  auto found = names.find(name);
  if (found == names.end()) found = names.emplace(std::string(name), py_str_new(name)).first;
  return found->second;
}

}  // namespace merido
