// A record-sized block from the platform's memory, zero-filled when it is
// taken and given back when the Block goes: the heap blocks a program takes
// for its working records.
#ifndef WENDMARK_CORE_BLOCK_H_
#define WENDMARK_CORE_BLOCK_H_

#include <new>
#include <type_traits>

#include "platform/platform.h"

namespace wm {

template <class T>
class Block {
  // Zero bytes must be a valid T, and nothing need run when it goes.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // Takes the block; when none can be had the Block is empty and `error`
  // says why.
  Block(Platform& platform, int& error) : platform_(platform) {
    if (void* p = platform.allocate(sizeof(T), error)) block_ = ::new (p) T{};
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (block_ != nullptr) platform_.release(block_);
  }

  explicit operator bool() const { return block_ != nullptr; }
  T& operator*() const { return *block_; }
  T* operator->() const { return block_; }

 private:
  Platform& platform_;
  T* block_ = nullptr;
};

}  // namespace wm

#endif  // WENDMARK_CORE_BLOCK_H_
