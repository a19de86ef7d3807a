// The DOS platform's memory: the near heap in the program's segment, and
// the tables, each in a DOS memory block of its own.
#include "platform/dos/dos_platform.h"

#include <cerrno>
#include <cstring>

namespace wm::dos {

void* DosPlatform::allocate(std::size_t bytes, int& error) {
  void* block = heap_allocate(bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    error = ENOMEM;
    return nullptr;
  }
  std::memset(block, 0, bytes);
  return block;
}

void DosPlatform::release(void* block) { heap_release(block); }

TableBlock DosPlatform::allocate_table(std::size_t bytes, int& error) {
  // A table at the top of free memory, so that the heap, just above the
  // program, keeps room to grow.
  constexpr std::uint16_t kLastFit = 2;
  if (bytes > 0xFFFF0) {
    error = ENOMEM;
    return kNoTable;
  }
  Registers get;
  get.ax = 0x5800;
  const bool have_strategy = int21(get);
  if (have_strategy) {
    Registers set;
    set.ax = 0x5801;
    set.bx = kLastFit;
    int21(set);
  }
  Registers r;
  r.ax = 0x4800;
  r.bx = static_cast<std::uint16_t>((bytes + 15) >> 4);
  const bool allocated = int21(r);
  if (have_strategy) {
    Registers set;
    set.ax = 0x5801;
    set.bx = get.ax;
    int21(set);
  }
  if (!allocated) {
    error = errno_of(r.ax);
    return kNoTable;
  }
  far_fill(r.ax, 0, 0, bytes);
  return r.ax;
}

void DosPlatform::release_table(TableBlock table) {
  // Function 49h takes the block in ES. A failure, a block DOS does not
  // know, leaves nothing to undo.
  const auto segment = static_cast<std::uint16_t>(table);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "movb $0x49, %%ah\n\t"
      "int $0x21\n\t"
      "popw %%es"
      :
      : [segment] "r"(segment)
      : "ax", "memory", "cc");
}

void DosPlatform::copy_to_table(TableBlock table, std::size_t offset,
                                std::span<const std::uint8_t> from) {
  far_write(static_cast<std::uint16_t>(table), offset, from.data(), from.size());
}

void DosPlatform::copy_from_table(TableBlock table, std::size_t offset,
                                  std::span<std::uint8_t> to) {
  far_read(static_cast<std::uint16_t>(table), offset, to.data(), to.size());
}

}  // namespace wm::dos
