// The symbolic work allowance: a per-thread count of the steps of the
// symbolic algebra, apart from the runtime's work limit.
//
// An entry from the runtime (an operator on symbolic values, an Expr or Poly
// method, a function of the symbolic module) opens the allowance with a
// `SymWorkScope`; entries within it share the outermost one's. Sums and
// products take one step per element they take in, polynomial products one
// per coefficient product. Once the allowance is spent every constructor gives
// Undefined at once and every loop stops, so that a runaway computation ends
// quickly; the entry then fails (pysym.hpp). Outside any entry nothing is
// counted.
#pragma once

#include <cstdint>

namespace merido {

inline constexpr std::uint64_t kSymWorkAllowance = std::uint64_t{1} << 22;

class SymWorkScope {
 public:
  SymWorkScope();
  ~SymWorkScope();
  SymWorkScope(const SymWorkScope&) = delete;
  SymWorkScope& operator=(const SymWorkScope&) = delete;
};

// Takes n steps; false when they are not left (the allowance is then spent,
// and stays spent until the outermost entry closes).
bool sym_work_spend(std::uint64_t n);
bool sym_work_spent();

}  // namespace merido
