// Non-atomic intrusive reference counting for the runtime's shared blocks.
//
// A runtime value is used by one thread at a time (a job hands its result over
// once), so the counts are plain integers. A block starts with one reference,
// owned by whoever made it; it is neither copyable nor movable, so a block's
// address is its identity. Blocks are made and freed through the per-thread
// block pool: the virtual destructor passes the block's own size to the sized
// operator delete, so a block of any derived type goes back to its class.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "engine/base/block_pool.hpp"

namespace merido {

class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;

  static void* operator new(std::size_t size) { return block_take(size); }
  static void operator delete(void* block, std::size_t size) noexcept { block_give(block, size); }
  // An over-aligned block type bypasses the pool.
  static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* block, std::size_t, std::align_val_t align) noexcept {
    ::operator delete(block, align);
  }

  void ref() const {
    if (refcount_ == UINT32_MAX) [[unlikely]] overflowed();
    ++refcount_;
  }
  // Drops one reference and frees the block with the last one.
  void unref() const {
    if (refcount_ == 0) [[unlikely]] overflowed();
    if (--refcount_ == 0) delete this;
  }
  std::uint32_t refcount() const { return refcount_; }

 private:
  [[noreturn]] static void overflowed() {
    std::fputs("reference count out of range\n", stderr);
    std::abort();
  }
  mutable std::uint32_t refcount_ = 1;
};

// An owning pointer to a RefCounted block.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->ref();
  }
  Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& other) : ptr_(other.get()) {
    if (ptr_) ptr_->ref();
  }
  Ref& operator=(Ref other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~Ref() {
    if (ptr_) ptr_->unref();
  }

  // Takes over the one reference that a freshly made block starts with.
  static Ref adopt(T* fresh) {
    Ref r;
    r.ptr_ = fresh;
    return r;
  }
  // Adds a reference to a block that someone else owns.
  static Ref share(T* existing) {
    if (existing) existing->ref();
    return adopt(existing);
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Gives up ownership without dropping the reference.
  T* leak() { return std::exchange(ptr_, nullptr); }

 private:
  T* ptr_ = nullptr;
};

template <class T, class... Args>
Ref<T> make_ref(Args&&... args) {
  return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace merido
