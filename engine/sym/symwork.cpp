#include "engine/sym/symwork.hpp"

namespace merido {

namespace {

struct SymWorkState {
  std::uint64_t remaining = 0;
  std::uint32_t open = 0;
  bool spent = false;
};
constinit thread_local SymWorkState state;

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

}  // namespace merido
