#include "engine/base/block_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/base/ref.hpp"

#ifdef MERIDO_BLOCK_POOL_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace merido {
namespace {

// Counts are read relative to what earlier tests left in this thread's lists.
TEST(BlockPool, AFreedBlockServesTheNextTakeOfItsClass) {
  struct Row {
    std::size_t given, taken;  // two sizes of one class
  };
  const Row rows[] = {{1, 8}, {9, 24}, {25, 40}, {72, 57}, {121, 136}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "given " << row.given << ", taken " << row.taken);
    ASSERT_EQ(block_class(row.given), block_class(row.taken));
    const std::size_t cls = block_class(row.given);
    void* block = block_take(row.given);
    const std::uint32_t before = pooled_block_count(cls);
    block_give(block, row.given);
    EXPECT_EQ(pooled_block_count(cls), before + 1);
    void* again = block_take(row.taken);
    EXPECT_EQ(again, block);
    EXPECT_EQ(pooled_block_count(cls), before);
    // A block of another class does not come from this list.
    void* other = block_take(block_class_size(cls) + 1);
    EXPECT_NE(other, block);
    block_give(other, block_class_size(cls) + 1);
    block_give(again, row.taken);
  }
}

TEST(BlockPool, ABurstOfFreesKeepsAtMostTheBound) {
  const std::size_t size = 48;
  const std::size_t cls = block_class(size);
  std::vector<void*> blocks;
  for (std::uint32_t i = 0; i < kPooledBlocksPerClass + 100; ++i) blocks.push_back(block_take(size));
  EXPECT_EQ(pooled_block_count(cls), 0u);
  for (void* b : blocks) block_give(b, size);
  EXPECT_EQ(pooled_block_count(cls), kPooledBlocksPerClass);
  // Every block in the list is handed out again, each once.
  std::vector<void*> again;
  for (std::uint32_t i = 0; i < kPooledBlocksPerClass; ++i) again.push_back(block_take(size));
  EXPECT_EQ(pooled_block_count(cls), 0u);
  std::sort(again.begin(), again.end());
  EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());
  for (void* b : again) block_give(b, size);
}

TEST(BlockPool, SizesPastTheBoundAreNotPooled) {
  std::vector<std::uint32_t> before;
  for (std::size_t cls = 0; cls < kPooledBlockClasses; ++cls) before.push_back(pooled_block_count(cls));
  for (std::size_t size : {kPooledBlockMax + 1, std::size_t{4096}}) {
    void* block = block_take(size);
    static_cast<char*>(block)[size - 1] = 1;  // the whole size is usable
    block_give(block, size);
  }
  for (std::size_t cls = 0; cls < kPooledBlockClasses; ++cls) EXPECT_EQ(pooled_block_count(cls), before[cls]);
}

// A block made on one thread and freed on another goes onto the freeing
// thread's list; that thread's lists are given back when it ends (under the
// leak checker, a block kept past its thread's end is reported).
TEST(BlockPool, ABlockFreedOnAnotherThreadJoinsThatThreadsList) {
  const std::size_t size = 64;
  const std::size_t cls = block_class(size);
  void* block = block_take(size);
  const std::uint32_t here = pooled_block_count(cls);
  std::uint32_t there_before = 99, there_after = 99;
  void* there_taken = nullptr;
  std::thread([&] {
    there_before = pooled_block_count(cls);
    block_give(block, size);
    there_after = pooled_block_count(cls);
    there_taken = block_take(size);
    block_give(there_taken, size);
  }).join();
  EXPECT_EQ(there_before, 0u);
  EXPECT_EQ(there_after, 1u);
  EXPECT_EQ(there_taken, block);
  EXPECT_EQ(pooled_block_count(cls), here);
}

// A thread_local made before the pool's guard is destroyed after it: what it
// frees then goes straight to the system, not into a list nobody drains.
struct LateFree {
  void* block = nullptr;
  std::uint32_t* count_after = nullptr;
  ~LateFree() {
    if (!block) return;
    block_give(block, 32);
    *count_after = pooled_block_count(block_class(32));
  }
};

TEST(BlockPool, FreesAfterTheThreadsListsClosedGoToTheSystem) {
  std::uint32_t count_after = 99;
  std::uint32_t count_before_end = 0;
  std::thread([&] {
    static thread_local LateFree late;  // constructed before the first take opens the pool
    late.count_after = &count_after;
    late.block = block_take(32);
    block_give(block_take(32), 32);
    count_before_end = pooled_block_count(block_class(32));
  }).join();
  EXPECT_EQ(count_before_end, 1u);
  EXPECT_EQ(count_after, 0u);
}

struct Small final : RefCounted {
  std::int64_t payload[3] = {1, 2, 3};  // 40 bytes with the header
};
struct Sibling final : RefCounted {
  std::int64_t payload[2] = {4, 5};  // 32 bytes: the same class as Small
};
struct Large final : RefCounted {
  char payload[200] = {};
};

TEST(BlockPool, RefCountedBlocksReturnToTheirDynamicSizesClass) {
  ASSERT_EQ(block_class(sizeof(Small)), block_class(sizeof(Sibling)));
  const std::size_t cls = block_class(sizeof(Small));
  Ref<Small> a = make_ref<Small>();
  RefCounted* a_block = a.get();
  const std::uint32_t before = pooled_block_count(cls);
  // Freed through a base pointer: the virtual destructor passes Small's size.
  Ref<RefCounted> base = a;
  a = Ref<Small>();
  base = Ref<RefCounted>();
  EXPECT_EQ(pooled_block_count(cls), before + 1);
  Ref<Sibling> b = make_ref<Sibling>();
  EXPECT_EQ(static_cast<RefCounted*>(b.get()), a_block);
  EXPECT_EQ(b->payload[1], 5);

  std::vector<std::uint32_t> counts;
  for (std::size_t c = 0; c < kPooledBlockClasses; ++c) counts.push_back(pooled_block_count(c));
  make_ref<Large>();
  for (std::size_t c = 0; c < kPooledBlockClasses; ++c) EXPECT_EQ(pooled_block_count(c), counts[c]);
}

#ifdef MERIDO_BLOCK_POOL_ASAN
// While a block lies in a list, touching it is reported, and so is giving it
// back twice.
TEST(BlockPoolDeathTest, ABlockInAListIsPoisoned) {
  EXPECT_DEATH(
      {
        auto* block = static_cast<volatile char*>(block_take(40));
        block_give(const_cast<char*>(block), 40);
        block[8] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        void* block = block_take(40);
        block_give(block, 40);
        block_give(block, 40);
      },
      "use-after-poison");
  // The rounding past the size asked for is not part of the block.
  EXPECT_DEATH(
      {
        auto* block = static_cast<volatile char*>(block_take(32));  // in the class of 40
        block[32] = 1;
      },
      "use-after-poison");
}

// A leak check while the thread is alive follows the links of the poisoned
// blocks in a list: none of them is reported lost.
// The blocks are made and given back in a function of their own, so that no
// pointer to them is left in this frame.
[[gnu::noinline]] void fill_a_list() {
  std::vector<void*> blocks;
  for (int k = 0; k < 8; ++k) blocks.push_back(block_take(40));
  for (void* b : blocks) block_give(b, 40);
}

TEST(BlockPool, ALeakCheckFindsNoBlockOfAListLost) {
  fill_a_list();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

}  // namespace
}  // namespace merido
