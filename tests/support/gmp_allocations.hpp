// Counts the bytes GMP allocates while a scope is open, so that a test can
// show that a refusal comes before the big-number work it refuses (a product
// of two 4-million-bit integers, the decimal text of 2^(2^26)) without reading
// a clock.
#pragma once

#include <gmp.h>

#include <cstddef>

namespace merido::test {

class GmpAllocations {
 public:
  GmpAllocations() {
    mp_get_memory_functions(&alloc_, &realloc_, &free_);
    bytes_ = 0;
    mp_set_memory_functions(&count_alloc, &count_realloc, free_);
  }
  ~GmpAllocations() { mp_set_memory_functions(alloc_, realloc_, free_); }
  GmpAllocations(const GmpAllocations&) = delete;
  GmpAllocations& operator=(const GmpAllocations&) = delete;

  // Bytes requested since the scope opened (a reallocation counts its new size).
  std::size_t bytes() const { return bytes_; }

 private:
  static void* count_alloc(std::size_t n) {
    bytes_ += n;
    return alloc_(n);
  }
  static void* count_realloc(void* p, std::size_t old_size, std::size_t new_size) {
    bytes_ += new_size;
    return realloc_(p, old_size, new_size);
  }

  static inline void* (*alloc_)(std::size_t) = nullptr;
  static inline void* (*realloc_)(void*, std::size_t, std::size_t) = nullptr;
  static inline void (*free_)(void*, std::size_t) = nullptr;
  static inline std::size_t bytes_ = 0;
};

}  // namespace merido::test
