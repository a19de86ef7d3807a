// Heap blocks for record tables, with a seam for tests.
//
// The programs take their record blocks one at a time and report when the
// heap has none left. Tests make the Nth request fail to reach those paths
// without exhausting the machine.
#ifndef WENDMARK_COMMON_HEAP_H_
#define WENDMARK_COMMON_HEAP_H_

#include <cerrno>
#include <memory>
#include <new>

namespace wm {

namespace heap_internal {
bool allow_next();
}

// A value-initialised (zero-filled) T on the heap, or null with errno ENOMEM
// when none can be had.
template <class T>
std::unique_ptr<T> heap_block() {
  T* block = heap_internal::allow_next() ? new (std::nothrow) T{} : nullptr;
  if (block == nullptr) errno = ENOMEM;
  return std::unique_ptr<T>(block);
}

// Test seam: the next `n` requests succeed and every later one fails, until
// heap_fail_reset(). Not for use by the programs themselves.
void heap_fail_after(long n);
void heap_fail_reset();

}  // namespace wm

#endif  // WENDMARK_COMMON_HEAP_H_
