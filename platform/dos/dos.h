// The few pieces of real-mode MS-DOS that the DOS build stands on: the
// int 21h call, the program's own memory (its segment and the near heap in
// it), and bytes in other segments.
//
// The programs are .COM files: code, data, stack and heap share one 64 KiB
// segment, which CS, DS, ES and SS all hold, so a pointer is an offset in
// it (a 32-bit value below 64 KiB, as clang's -m16 code takes it). Memory
// in other segments (DOS memory blocks, the environment) is reached only
// through the far copies below.
#ifndef WENDMARK_PLATFORM_DOS_DOS_H_
#define WENDMARK_PLATFORM_DOS_DOS_H_

#include <cstddef>
#include <cstdint>

namespace wm::dos {

// The registers of an int 21h call, in and out; DS and ES are the
// program's segment.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
};

// Calls DOS; true when it returned with the carry flag clear. On failure
// AX holds DOS's error code.
inline bool int21(Registers& r) {
  std::uint8_t failed;
  asm volatile("int $0x21\n\tsetc %[failed]"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di), [failed] "=qm"(failed)
               :
               : "memory", "cc");
  return failed == 0;
}

// The low 16 bits of a pointer into the program's segment, as DOS takes it.
inline std::uint16_t near(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The program's segment, which begins with its PSP.
std::uint16_t psp();

// Bytes at segment:offset, copied to or from the program's segment, and
// filled. A copy may cross 64 KiB boundaries of the far side.
void far_read(std::uint16_t segment, std::uint32_t offset, void* to, std::size_t n);
void far_write(std::uint16_t segment, std::uint32_t offset, const void* from, std::size_t n);
void far_fill(std::uint16_t segment, std::uint32_t offset, std::uint8_t value, std::size_t n);

// Function 3Fh or 40h (`function`) on `count` bytes at `p` in the
// program's segment, as int21() calls it but in a few instructions, for a
// call made once a record; AX the count moved, or DOS's error code.
inline bool int21_io(std::uint8_t function, std::uint16_t handle, const void* p,
                     std::uint16_t count, std::uint16_t& ax) {
  std::uint8_t failed;
  ax = static_cast<std::uint16_t>(function << 8);
  asm volatile("int $0x21\n\tsetc %[failed]"
               : "+a"(ax), "+b"(handle), "+c"(count), [failed] "=qm"(failed)
               : "d"(near(p))
               : "memory", "cc");
  return failed == 0;
}

// The same on `count` bytes at segment:offset.
inline bool int21_far(std::uint8_t function, std::uint16_t handle, std::uint16_t segment,
                      std::uint16_t offset, std::uint16_t count, std::uint16_t& ax) {
  std::uint8_t failed;
  ax = static_cast<std::uint16_t>(function << 8);
  asm volatile("pushw %%ds\n\tmovw %w[segment], %%ds\n\tint $0x21\n\tpopw %%ds\n\tsetc %[failed]"
               : "+a"(ax), "+b"(handle), "+c"(count), "+d"(offset), [failed] "=qm"(failed)
               : [segment] "S"(segment)
               : "memory", "cc");
  return failed == 0;
}

// A DOS memory block of `paragraphs` at the top of free memory, so that
// the heap, just above the program, keeps room to grow: its segment, or 0
// with DOS's error code in `code`. release_block() gives it back.
std::uint16_t allocate_block(std::uint16_t paragraphs, std::uint16_t& code);
void release_block(std::uint16_t segment);

// Whether DOS could give `bytes` in one block and still have free, in one
// block, more than any of the programs needs for a whole run (128 KiB): a
// buffer taken only then never takes what the rest of the run needs, and
// a run given less memory does what it would without the buffer.
bool plenty_free(std::size_t bytes);

// The near heap, above the stack in the program's segment. It grows by
// asking DOS for a larger memory block (function 4Ah), so it fails, null,
// where DOS has no more to give.
void* heap_allocate(std::size_t bytes);
void heap_release(void* block);

// The program's status through function 4Ch, 255 for more.
[[noreturn]] void exit(int status);

}  // namespace wm::dos

#endif  // WENDMARK_PLATFORM_DOS_DOS_H_
