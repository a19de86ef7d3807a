// The int 21h calls of the DOS bench programs, and nothing around them: no
// check, no retry, no error code kept. The least-work programs stand for
// what DOS itself costs, so every call here is the bare interrupt.
//
// Far memory (DOS memory blocks) is reached through FS and GS: clang's
// address spaces 257 and 256 put the segment prefix on each access, so a
// loop over a block outside the program's segment is the loop over a near
// one. Nothing else here or in the runtime touches FS or GS.
#ifndef WENDMARK_BENCH_DOS_CALLS_H_
#define WENDMARK_BENCH_DOS_CALLS_H_

#include <cstddef>
#include <cstdint>

namespace wm::bench::dos {

using Far = __attribute__((address_space(257))) std::uint8_t;   // through FS
using Far2 = __attribute__((address_space(256))) std::uint8_t;  // through GS

struct Call {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// DS:DX is `segment`:DX for the call; the carry flag comes back as false.
inline bool int21(Call& c, std::uint16_t segment) {
  std::uint8_t failed;
  asm volatile("pushw %%ds\n\tmovw %w[seg], %%ds\n\tint $0x21\n\tpopw %%ds\n\tsetc %[failed]"
               : "+a"(c.ax), "+b"(c.bx), "+c"(c.cx), "+d"(c.dx), [failed] "=qm"(failed)
               : [seg] "S"(segment)
               : "memory", "cc");
  return failed == 0;
}

inline std::uint16_t own_segment() {
  std::uint16_t s;
  asm volatile("movw %%cs, %0" : "=r"(s));
  return s;
}

inline std::uint16_t near(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

inline int call(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, const void* dx) {
  Call c{ax, bx, cx, near(dx)};
  return int21(c, own_segment()) ? c.ax : -1;
}

inline int open_read(const char* name) { return call(0x3D00, 0, 0, name); }
inline int open_write(const char* name) { return call(0x3D01, 0, 0, name); }
inline int create(const char* name) { return call(0x3C00, 0, 0, name); }
inline void close(int h) { call(0x3E00, static_cast<std::uint16_t>(h), 0, nullptr); }

// Bytes read, 0 at the end or on failure.
inline std::uint16_t read(int h, void* to, std::uint16_t n) {
  const int got = call(0x3F00, static_cast<std::uint16_t>(h), n, to);
  return got < 0 ? 0 : static_cast<std::uint16_t>(got);
}
inline void write(int h, const void* from, std::uint16_t n) {
  call(0x4000, static_cast<std::uint16_t>(h), n, from);
}

// The same into and out of `segment`:0.
inline std::uint16_t far_read(int h, std::uint16_t segment, std::uint16_t n) {
  Call c{0x3F00, static_cast<std::uint16_t>(h), n, 0};
  return int21(c, segment) ? c.ax : 0;
}
inline void far_write(int h, std::uint16_t segment, std::uint16_t n) {
  Call c{0x4000, static_cast<std::uint16_t>(h), n, 0};
  int21(c, segment);
}

inline void seek(int h, std::uint32_t at) {
  Call c{0x4200, static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(at >> 16),
         static_cast<std::uint16_t>(at)};
  int21(c, own_segment());
}

// A DOS memory block of `bytes`: its segment, 0 when DOS has not that much.
inline std::uint16_t block(std::uint32_t bytes) {
  Call c{0x4800, static_cast<std::uint16_t>((bytes + 15) >> 4), 0, 0};
  return int21(c, own_segment()) ? c.ax : 0;
}

inline void set_fs(std::uint16_t segment) { asm volatile("movw %w0, %%fs" : : "r"(segment)); }
inline void set_gs(std::uint16_t segment) { asm volatile("movw %w0, %%gs" : : "r"(segment)); }

// The command tail, at PSP:81h, `length` bytes long. A .COM's PSP is the
// first 256 bytes of its own segment.
inline const char* command_tail(std::size_t& length) {
  length = *reinterpret_cast<const volatile std::uint8_t*>(std::uintptr_t{0x80});
  return reinterpret_cast<const char*>(std::uintptr_t{0x81});
}

}  // namespace wm::bench::dos

#endif  // WENDMARK_BENCH_DOS_CALLS_H_
