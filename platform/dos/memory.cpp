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

std::uint16_t allocate_block(std::uint16_t paragraphs, std::uint16_t& code) {
  constexpr std::uint16_t kLastFit = 2;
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
  r.bx = paragraphs;
  const bool allocated = int21(r);
  if (have_strategy) {
    Registers set;
    set.ax = 0x5801;
    set.bx = get.ax;
    int21(set);
  }
  if (!allocated) {
    code = r.ax;
    return 0;
  }
  return r.ax;
}

void release_block(std::uint16_t segment) {
  // Function 49h takes the block in ES. A failure, a block DOS does not
  // know, leaves nothing to undo.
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

bool plenty_free(std::size_t bytes) {
  constexpr std::uint32_t kRunNeeds = 128 * 1024 / 16;  // paragraphs
  Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  int21(r);  // fails, saying how much is free in one block
  return r.bx >= kRunNeeds + ((bytes + 15) >> 4);
}

TableBlock DosPlatform::allocate_table(std::size_t bytes, int& error) {
  if (bytes > 0xFFFF0) {
    error = ENOMEM;
    return kNoTable;
  }
  std::uint16_t code = 0;
  const std::uint16_t segment = allocate_block(static_cast<std::uint16_t>((bytes + 15) >> 4), code);
  if (segment == 0) {
    error = errno_of(code);
    return kNoTable;
  }
  far_fill(segment, 0, 0, bytes);
  return segment;
}

void DosPlatform::release_table(TableBlock table) {
  release_block(static_cast<std::uint16_t>(table));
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
