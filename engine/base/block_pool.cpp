#include "engine/base/block_pool.hpp"

#include <new>

#ifdef MERIDO_BLOCK_POOL_ASAN
// The blocks in a list are poisoned, and each holds the link to the next: the
// leak checker must follow pointers in poisoned memory, or every block past a
// list's head looks lost when a leak check runs while the thread is alive (as
// the fuzzing engine's check after each input does).
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "use_poisoned=1";
}
#endif

namespace merido {
namespace detail {

constinit thread_local BlockPoolState block_pool_state{};

namespace {

void drain(BlockPoolState& s) {
  for (std::size_t cls = 0; cls < kPooledBlockClasses; ++cls) {
    FreeBlock* b = s.heads[cls];
    while (b) {
      unpoison_block(b, sizeof(FreeBlock));
      FreeBlock* next = b->next;
      ::operator delete(b);
      b = next;
    }
    s.heads[cls] = nullptr;
    s.counts[cls] = 0;
  }
}

// Opens the thread's lists and, when the thread ends, gives every block in them
// back and closes them. The lists themselves live in block_pool_state, which
// outlives every thread_local destructor; only this guard's destructor is
// ordered among the others.
struct PoolGuard {
  PoolGuard() { block_pool_state.phase = PoolPhase::Open; }
  ~PoolGuard() {
    block_pool_state.phase = PoolPhase::Closed;
    drain(block_pool_state);
  }
  PoolGuard(const PoolGuard&) = delete;
  PoolGuard& operator=(const PoolGuard&) = delete;
};

void open_pool() {
  static thread_local PoolGuard guard;
  (void)guard;
}

}  // namespace

void* block_take_slow(std::size_t size) {
  if (size > kPooledBlockMax) return ::operator new(size);
  if (block_pool_state.phase == PoolPhase::Unopened) open_pool();
  // A block is made at its class's full size so that it can serve any size of
  // the class once it is given back.
  const std::size_t cls = block_class(size);
  void* b = ::operator new(block_class_size(cls));
  poison_tail(b, size, cls);
  return b;
}

void block_give_slow(void* block, std::size_t size) noexcept {
  if (size > kPooledBlockMax) {
    ::operator delete(block);
    return;
  }
  if (block_pool_state.phase == PoolPhase::Unopened) {
    open_pool();
    block_give(block, size);
    return;
  }
  // A full list, or a thread whose lists are closed.
  unpoison_block(block, block_class_size(block_class(size)));
  ::operator delete(block);
}

}  // namespace detail

std::uint32_t pooled_block_count(std::size_t cls) { return detail::block_pool_state.counts[cls]; }

}  // namespace merido
