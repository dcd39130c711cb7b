#include "engine/sym/symwork.hpp"

#include <limits>

namespace merido {

namespace {

struct SymWorkState {
  std::uint64_t remaining = 0;
  std::uint32_t open = 0;
  bool spent = false;
};
constinit thread_local SymWorkState state;

// Past the size limit; the bits are counted only for a number of that many
// words.
bool too_large(const mpz_class& z) {
  if (mpz_size(z.get_mpz_t()) * 64 < kMaxSymNumberBits) return false;
  return mpz_sizeinbase(z.get_mpz_t(), 2) > kMaxSymNumberBits;
}

// The steps of a number of this many words: none for the first two (a word
// each for the numerator and the denominator of a small number).
bool spend_limbs(std::size_t limbs) {
  const std::uint64_t steps = sym_work_for_limbs(limbs > 2 ? limbs - 2 : 0);
  if (steps == 0) return !sym_work_spent();
  return sym_work_spend(steps);
}

}  // namespace

SymWorkScope::SymWorkScope() {
  if (state.open++ == 0) {
    state.remaining = kSymWorkAllowance;
    state.spent = false;
  }
}

SymWorkScope::~SymWorkScope() { --state.open; }

bool sym_work_spend(std::uint64_t n) {
  if (state.open == 0) return true;
  if (state.spent) return false;
  if (n > state.remaining) {
    state.spent = true;
    state.remaining = 0;
    return false;
  }
  state.remaining -= n;
  return true;
}

bool sym_work_spent() { return state.open != 0 && state.spent; }

std::uint64_t sym_work_remaining() {
  if (state.open == 0) return std::numeric_limits<std::uint64_t>::max();
  return state.spent ? 0 : state.remaining;
}

std::uint64_t sym_work_for_limbs(std::size_t limbs) { return limbs / kLimbsPerStep; }

bool sym_work_integer(const mpz_class& z) {
  if (too_large(z)) return sym_work_spend(std::numeric_limits<std::uint64_t>::max());
  return spend_limbs(mpz_size(z.get_mpz_t()));
}

bool sym_work_large_number(const mpq_class& q) {
  const mpz_class& num = q.get_num();
  const mpz_class& den = q.get_den();
  if (too_large(num) || too_large(den)) return sym_work_spend(std::numeric_limits<std::uint64_t>::max());
  return spend_limbs(mpz_size(num.get_mpz_t()) + mpz_size(den.get_mpz_t()));
}

}  // namespace merido
