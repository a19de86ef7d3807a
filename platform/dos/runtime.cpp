// What the compiler, the C++ library's headers and the code ask of a C and
// C++ runtime, for the DOS build: the C library's memory and string
// functions, 64-bit division, operator new and delete over the near heap,
// and the few hooks of the C++ ABI. Built -ffreestanding, so the compiler
// turns none of these loops back into calls to the functions themselves.
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/dos/dos.h"

extern "C" {
extern char __heap_start[];  // from com.ld: the heap's first byte, past the stack
}

namespace wm::dos {

namespace {

// A heap block: its size, header included, and while it is free the next
// free block, by address. Blocks are 8-byte multiples.
struct Chunk {
  std::size_t size;
  Chunk* next;
};
constexpr std::size_t kHeader = sizeof(std::size_t);
// The program's segment ends here; DOS cannot give a .COM more.
constexpr std::uintptr_t kSegmentEnd = 0xFFF0;

Chunk* free_chunks = nullptr;
std::uintptr_t heap_end = 0;

bool grow_block(std::uintptr_t end) {
  Registers r;
  r.ax = 0x4A00;
  r.bx = static_cast<std::uint16_t>((end + 15) >> 4);
  return int21(r);
}

}  // namespace

void* heap_allocate(std::size_t bytes) {
  if (heap_end == 0) heap_end = reinterpret_cast<std::uintptr_t>(__heap_start);
  if (bytes > kSegmentEnd) return nullptr;
  std::size_t need = (bytes + kHeader + 7) & ~std::size_t{7};
  if (need < sizeof(Chunk)) need = sizeof(Chunk);
  for (Chunk** link = &free_chunks; *link != nullptr; link = &(*link)->next) {
    Chunk* c = *link;
    if (c->size < need) continue;
    if (c->size - need >= 2 * sizeof(Chunk)) {
      auto* rest = reinterpret_cast<Chunk*>(reinterpret_cast<char*>(c) + need);
      rest->size = c->size - need;
      rest->next = c->next;
      *link = rest;
      c->size = need;
    } else {
      *link = c->next;
    }
    return reinterpret_cast<char*>(c) + kHeader;
  }
  const std::uintptr_t end = heap_end + need;
  if (end > kSegmentEnd || !grow_block(end)) return nullptr;
  auto* c = reinterpret_cast<Chunk*>(heap_end);
  c->size = need;
  heap_end = end;
  return reinterpret_cast<char*>(c) + kHeader;
}

void heap_release(void* block) {
  if (block == nullptr) return;
  auto* c = reinterpret_cast<Chunk*>(static_cast<char*>(block) - kHeader);
  Chunk** link = &free_chunks;
  while (*link != nullptr && *link < c) link = &(*link)->next;
  c->next = *link;
  *link = c;
  // Joined with the free block after it, and with the one before, so a
  // File's buffer taken and given back again and again stays one block.
  const auto joins = [](Chunk* a) {
    if (a->next != nullptr &&
        reinterpret_cast<char*>(a) + a->size == reinterpret_cast<char*>(a->next)) {
      a->size += a->next->size;
      a->next = a->next->next;
    }
  };
  joins(c);
  if (link != &free_chunks) {
    // `link` points into the block before: at its `next` member.
    auto* before = reinterpret_cast<Chunk*>(reinterpret_cast<char*>(link) - offsetof(Chunk, next));
    joins(before);
  }
}

namespace {

// Calls `piece(segment, offset, done, count)` for windows of the far bytes
// at segment:offset that a 16-bit offset (SI or DI, below 16) can cover,
// `done` bytes into the copy.
template <class Piece>
void by_window(std::uint16_t segment, std::uint32_t offset, std::size_t n, Piece piece) {
  std::size_t done = 0;
  while (done < n) {
    const std::uint32_t at = offset + done;
    const std::size_t count = n - done > 0x8000 ? 0x8000 : n - done;
    piece(static_cast<std::uint16_t>(segment + (at >> 4)), at & 15, done, count);
    done += count;
  }
}

}  // namespace

// Four bytes a step, then the rest: an emulator counts a step of a string
// instruction as a cycle, whatever it moves.
void far_read(std::uint16_t segment, std::uint32_t offset, void* to, std::size_t n) {
  by_window(segment, offset, n,
            [&](std::uint16_t seg, std::uint32_t si, std::size_t done, std::uint32_t count) {
              std::uint32_t di = near(static_cast<std::uint8_t*>(to) + done);
              std::uint32_t rest = count & 3;
              count >>= 2;
              asm volatile(
                  "pushw %%ds\n\tmovw %w[seg], %%ds\n\trep movsl\n\t"
                  "movl %[rest], %%ecx\n\trep movsb\n\tpopw %%ds"
                  : "+S"(si), "+D"(di), "+c"(count)
                  : [seg] "r"(seg), [rest] "r"(rest)
                  : "memory");
            });
}

void far_write(std::uint16_t segment, std::uint32_t offset, const void* from, std::size_t n) {
  by_window(segment, offset, n,
            [&](std::uint16_t seg, std::uint32_t di, std::size_t done, std::uint32_t count) {
              std::uint32_t si = near(static_cast<const std::uint8_t*>(from) + done);
              std::uint32_t rest = count & 3;
              count >>= 2;
              asm volatile(
                  "pushw %%es\n\tmovw %w[seg], %%es\n\trep movsl\n\t"
                  "movl %[rest], %%ecx\n\trep movsb\n\tpopw %%es"
                  : "+S"(si), "+D"(di), "+c"(count)
                  : [seg] "r"(seg), [rest] "r"(rest)
                  : "memory");
            });
}

void far_fill(std::uint16_t segment, std::uint32_t offset, std::uint8_t value, std::size_t n) {
  by_window(segment, offset, n,
            [&](std::uint16_t seg, std::uint32_t di, std::size_t, std::uint32_t count) {
              asm volatile("pushw %%es\n\tmovw %w[seg], %%es\n\trep stosb\n\tpopw %%es"
                           : "+D"(di), "+c"(count)
                           : [seg] "r"(seg), "a"(value)
                           : "memory");
            });
}

}  // namespace wm::dos

// ---- The C library ---------------------------------------------------------
//
// The string instructions use CX, SI and DI: every pointer and count here is
// below 64 KiB.

extern "C" {

void* memcpy(void* to, const void* from, std::size_t n) {
  // Four bytes a step, then the rest: an emulator counts a step as a cycle.
  void* d = to;
  std::size_t rest = n & 3;
  n >>= 2;
  asm volatile("rep movsl\n\tmovl %[rest], %%ecx\n\trep movsb"
               : "+D"(d), "+S"(from), "+c"(n)
               : [rest] "r"(rest)
               : "memory");
  return to;
}

void* memmove(void* to, const void* from, std::size_t n) {
  if (to <= from || static_cast<const char*>(from) + n <= static_cast<char*>(to)) {
    return memcpy(to, from, n);
  }
  // Overlapping with the source first: copied from the end, backwards.
  void* d = static_cast<char*>(to) + n - 1;
  const void* s = static_cast<const char*>(from) + n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return to;
}

void* memset(void* to, int value, std::size_t n) {
  void* d = to;
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (; n > 0; --n, ++p, ++q) {
    if (*p != *q) return *p < *q ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* s, int c, std::size_t n) {
  // One step of the string instruction a byte: postscan looks through
  // every addressee it reads so.
  if (n == 0) return nullptr;
  const void* p = s;
  bool found;
  asm volatile("repne scasb\n\tsete %[found]"
               : "+D"(p), "+c"(n), [found] "=qm"(found)
               : "a"(c)
               : "memory", "cc");
  return found ? const_cast<unsigned char*>(static_cast<const unsigned char*>(p) - 1) : nullptr;
}

std::size_t strlen(const char* s) {
  const char* p = s;
  while (*p != '\0') ++p;
  return static_cast<std::size_t>(p - s);
}

[[noreturn]] void abort() {
  static constexpr char kText[] = "\r\nAbnormal program termination\r\n";
  wm::dos::Registers r;
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = sizeof kText - 1;
  r.dx = wm::dos::near(kText);
  wm::dos::int21(r);
  // 0, the failure status of every program: never a count a batch file
  // would act on.
  wm::dos::exit(0);
}

// 64-bit division, which a 386 has no instruction for: one bit a step.
// Offsets and counts rarely need it; the output's numbers take 32 bits
// where they fit.
std::uint64_t __udivmoddi4(std::uint64_t a, std::uint64_t b, std::uint64_t* rem) {
  if (b == 0) abort();
  std::uint64_t q = 0;
  std::uint64_t r = 0;
  for (int i = 63; i >= 0; --i) {
    r = r << 1 | ((a >> i) & 1);
    if (r >= b) {
      r -= b;
      q |= std::uint64_t{1} << i;
    }
  }
  if (rem != nullptr) *rem = r;
  return q;
}

std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) { return __udivmoddi4(a, b, nullptr); }

std::uint64_t __umoddi3(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  __udivmoddi4(a, b, &r);
  return r;
}

std::int64_t __divdi3(std::int64_t a, std::int64_t b) {
  const bool negative = (a < 0) != (b < 0);
  const std::uint64_t ua =
      a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
  const std::uint64_t ub =
      b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  const std::uint64_t q = __udivmoddi4(ua, ub, nullptr);
  return static_cast<std::int64_t>(negative ? 0 - q : q);
}

std::int64_t __moddi3(std::int64_t a, std::int64_t b) {
  const std::uint64_t ua =
      a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
  const std::uint64_t ub =
      b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  std::uint64_t r;
  __udivmoddi4(ua, ub, &r);
  return static_cast<std::int64_t>(a < 0 ? 0 - r : r);
}

// ---- The C++ ABI -----------------------------------------------------------

// Objects with static storage are never destroyed: the process ends with
// function 4Ch, and DOS closes what they hold.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

[[noreturn]] void __cxa_pure_virtual() { abort(); }

}  // extern "C"

// ---- operator new and delete -------------------------------------------------
//
// The programs ask only the nothrow forms and check for null; a plain new
// that finds no memory cannot throw here, so it ends the program.

namespace std {
const nothrow_t nothrow{};
}  // namespace std

namespace {
void* must_allocate(std::size_t bytes) {
  void* p = wm::dos::heap_allocate(bytes);
  if (p == nullptr) abort();
  return p;
}
}  // namespace

void* operator new(std::size_t bytes) { return must_allocate(bytes); }
void* operator new[](std::size_t bytes) { return must_allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return wm::dos::heap_allocate(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return wm::dos::heap_allocate(bytes);
}
void operator delete(void* p) noexcept { wm::dos::heap_release(p); }
void operator delete[](void* p) noexcept { wm::dos::heap_release(p); }
void operator delete(void* p, std::size_t) noexcept { wm::dos::heap_release(p); }
void operator delete[](void* p, std::size_t) noexcept { wm::dos::heap_release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { wm::dos::heap_release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { wm::dos::heap_release(p); }

// What the C++ library's headers call on a range they refuse (a substr()
// past the end): with no exceptions, the end of the program.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { abort(); }
}  // namespace std
