// The symbolic work allowance: a per-thread count of the steps of the
// symbolic algebra, apart from the runtime's work limit.
//
// An entry from the runtime (an operator on symbolic values, an Expr or Poly
// method, a function of the symbolic module) opens the allowance with a
// `SymWorkScope`; entries within it share the outermost one's. Sums and
// products take one step per element they take in, every node made one step
// and one per part it holds (what building it and every later walk over it
// cost: the time of a derivative or an expansion grows with what it has made,
// not only with what it takes in), every exact number made a step, polynomial
// products one per coefficient product, exact numbers steps by their size (a
// step per kLimbsPerStep 64-bit words of every number made beyond a one-word
// numerator and denominator), the search for perfect powers steps by the
// size of what it divides, and numeric evaluation beyond doubles steps by its
// precision and by the bits that reducing a trigonometric function's
// argument needs. An exact number beyond kMaxSymNumberBits
// bits in its numerator or denominator (the size of the runtime's integers)
// spends the whole allowance at once. The allowance is sized so that an
// entry that spends it ends within about a second and a few tens of
// megabytes.
//
// Once the allowance is spent every constructor gives Undefined at once and
// every loop stops, so that a runaway computation ends quickly; the entry then
// fails (pysym.hpp). Outside any entry nothing is counted.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>

namespace merido {

inline constexpr std::uint64_t kSymWorkAllowance = std::uint64_t{1} << 21;
inline constexpr std::size_t kLimbsPerStep = 2;
// The runtime's integers: a power of up to 2^22 bits of growth, so 2**(2**22)
// with its one bit more is among them.
inline constexpr std::size_t kMaxSymNumberBits = (std::size_t{1} << 22) + 1;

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
// The steps left; the largest count outside any entry.
std::uint64_t sym_work_remaining();

// The steps of an exact number that has just been made: false, with the
// allowance spent, when it is beyond the size limit or the steps are not left.
// A number of one word over one word takes none, and is decided in line.
bool sym_work_large_number(const mpq_class& q);
inline bool sym_work_number(const mpq_class& q) {
  if (mpz_size(q.get_num_mpz_t()) + mpz_size(q.get_den_mpz_t()) <= 2) return true;
  return sym_work_large_number(q);
}
bool sym_work_integer(const mpz_class& z);
// The steps of an operation that reads or writes this many 64-bit words.
std::uint64_t sym_work_for_limbs(std::size_t limbs);

}  // namespace merido
