// One input of a request as the caller gives it, and after binding by its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/json.hpp"

namespace merido {

// An input as supplied: an integer, a float (NaN allowed), a text (a number with
// a unit arrives as text) or any other JSON value.
struct InputValue {
  std::variant<std::int64_t, double, std::string, JsonValue> value;
};

// A request's input: the symbol as the caller wrote it and its value. A
// request's inputs keep the caller's order, which is the binding order.
struct RequestInput {
  std::string name;
  InputValue value;
};

struct Edge {
  std::string u;
  std::string v;
  std::optional<double> weight;
};

// An input after binding and coercion by its kind. The order of the variants
// is their index: Float, Int, Text, Bool, Vector, Matrix, Edges.
struct BoundValue {
  enum Kind : std::size_t { Float, Int, Text, Bool, Vector, Matrix, Edges };
  std::variant<double, std::int64_t, std::string, bool, std::vector<double>, std::vector<std::vector<double>>,
               std::vector<Edge>>
      value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
};

}  // namespace merido
