// An input after binding and coercion by its kind, as the dispatcher and the
// runtime receive it: plain data, owned, with no behaviour of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace merido {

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
