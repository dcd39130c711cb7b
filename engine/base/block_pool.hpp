// Per-thread free lists for the small blocks of reference-counted objects.
//
// A runtime value is a small heap block (a Fraction, a str, a tuple ...) made
// and freed by the thousand in a request; a trip to malloc for each costs more
// than the arithmetic. `block_take` hands out a block of at least `size` bytes
// and `block_give` takes it back, with the same `size`. Sizes up to
// kPooledBlockMax are rounded up to a class of 16-byte steps, each 8 past a
// multiple of 16: with malloc's 8-byte header that is exactly the chunk malloc
// would have used for the size, so a pooled block costs no more memory than
// an unpooled one. Each thread keeps
// one list of freed blocks per class, at most kPooledBlocksPerClass long, so a
// burst of frees gives the rest back to the system instead of keeping it.
// Larger sizes go straight to ::operator new and ::operator delete.
//
// Every block comes from ::operator new on its own (no slabs), so a block may
// be given back on any thread: it goes onto the list of the thread that frees
// it. When a thread ends, a guard drains its lists and closes them; from then
// on that thread's frees go straight to ::operator delete, which is what keeps
// thread_local and static objects destroyed after the guard safe.
//
// Under AddressSanitizer a block is poisoned while it lies in a list and the
// part past the requested size stays poisoned while it is in use, so a use
// after free or an overflow into the rounding is still reported.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define MERIDO_BLOCK_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MERIDO_BLOCK_POOL_ASAN 1
#endif
#endif
#ifdef MERIDO_BLOCK_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace merido {

inline constexpr std::size_t kPooledBlockMax = 136;
inline constexpr std::size_t kPooledBlockClasses = 9;  // 8, 24, 40, ..., 136 bytes
inline constexpr std::uint32_t kPooledBlocksPerClass = 256;

// The class of a pooled size (1..kPooledBlockMax) and the size its blocks have.
constexpr std::size_t block_class(std::size_t size) { return (size + 7) / 16; }
constexpr std::size_t block_class_size(std::size_t cls) { return 16 * cls + 8; }
static_assert(block_class(kPooledBlockMax) == kPooledBlockClasses - 1);

namespace detail {

struct FreeBlock {
  FreeBlock* next;
};

enum class PoolPhase : std::uint8_t {
  Unopened,  // no guard yet: the first take or give registers it
  Open,
  Closed,  // the thread is ending: blocks go to the system
};

// Constant-initialised and trivially destructible, so that it can be read from
// other files without an initialisation check and is still valid while other
// thread_local objects are destroyed.
struct BlockPoolState {
  FreeBlock* heads[kPooledBlockClasses];
  std::uint32_t counts[kPooledBlockClasses];
  PoolPhase phase;
};
extern constinit thread_local BlockPoolState block_pool_state;

void* block_take_slow(std::size_t size);
void block_give_slow(void* block, std::size_t size) noexcept;

inline void poison_block([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#ifdef MERIDO_BLOCK_POOL_ASAN
  ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
}
inline void unpoison_block([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#ifdef MERIDO_BLOCK_POOL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
}

// Poisons the part of a block in use past the size asked for. The first bytes
// stay usable whatever the size, since they hold the link once the block is
// given back.
inline void poison_tail([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size,
                        [[maybe_unused]] std::size_t cls) {
#ifdef MERIDO_BLOCK_POOL_ASAN
  const std::size_t used = size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size;
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + used, block_class_size(cls) - used);
#endif
}

}  // namespace detail

// A block of at least `size` bytes (size > 0), aligned as ::operator new aligns.
// The state is named at each use rather than bound to a reference: g++'s
// UndefinedBehaviorSanitizer at -O1 takes a hoisted reference to a
// thread_local for a null one.
inline void* block_take(std::size_t size) {
  if (size <= kPooledBlockMax) {
    const std::size_t cls = block_class(size);
    if (detail::FreeBlock* b = detail::block_pool_state.heads[cls]) {
      detail::unpoison_block(b, sizeof(detail::FreeBlock));
      detail::FreeBlock* next = b->next;
      detail::block_pool_state.heads[cls] = next;
      --detail::block_pool_state.counts[cls];
      detail::unpoison_block(b, size);
      detail::poison_tail(b, size, cls);
      return b;
    }
  }
  return detail::block_take_slow(size);
}

// Gives back a block from block_take(size).
inline void block_give(void* block, std::size_t size) noexcept {
  if (size <= kPooledBlockMax && detail::block_pool_state.phase == detail::PoolPhase::Open) {
    const std::size_t cls = block_class(size);
    if (detail::block_pool_state.counts[cls] < kPooledBlocksPerClass) {
      // The link is written without unpoisoning first: a block given back
      // twice is poisoned already, and the write is reported.
      auto* b = static_cast<detail::FreeBlock*>(block);
      b->next = detail::block_pool_state.heads[cls];
      detail::block_pool_state.heads[cls] = b;
      ++detail::block_pool_state.counts[cls];
      detail::poison_block(block, block_class_size(cls));
      return;
    }
  }
  detail::block_give_slow(block, size);
}

// The number of blocks in this thread's list of a class (for tests).
std::uint32_t pooled_block_count(std::size_t cls);

}  // namespace merido
