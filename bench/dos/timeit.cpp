// TIMEIT RESULT PROGRAM [ARGUMENTS]: runs PROGRAM with the rest of the
// command tail, its standard handles ours, and appends to RESULT a line
// "COUNTS STATUS": the emulated time the run took, in counts of the
// timer's 1,193,182 Hz clock, and the program's exit status.
//
// The time is the BIOS tick count at 0040:006C (one tick per 65,536
// counts) and the count into the tick that channel 0 of the timer holds,
// read before the exec and after it: loading the program, its run and its
// end, none of the emulator's own start. Channel 0 is set to mode 2 for
// the run, the same divisor (the same 18.2 ticks a second), because in the
// BIOS's mode 3 the count runs down twice a tick and says nothing of the
// half it is in; mode 3 is set again at the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bench/dos/calls.h"

namespace {

namespace dos = wm::bench::dos;

char result[128];
char program[128];
std::uint8_t tail[128];  // length, bytes, CR
std::uint8_t fcbs[2][37];

struct [[gnu::packed]] ExecBlock {
  std::uint16_t environment;
  std::uint16_t tail_offset, tail_segment;
  std::uint16_t fcb1_offset, fcb1_segment;
  std::uint16_t fcb2_offset, fcb2_segment;
} exec_block;

inline void out(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}
inline std::uint8_t in(std::uint16_t port) {
  std::uint8_t v;
  asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port));
  return v;
}

void set_mode(std::uint8_t command) {
  asm volatile("cli");
  out(0x43, command);  // channel 0, low byte then high byte
  out(0x40, 0);        // divisor 0: 65,536
  out(0x40, 0);
  asm volatile("sti");
}

struct Instant {
  std::uint32_t ticks;
  std::uint16_t into;  // counts since the tick
};

Instant now() {
  Instant t;
  asm volatile("cli");
  out(0x43, 0x00);  // latch channel 0
  const std::uint8_t low = in(0x40);
  const std::uint8_t high = in(0x40);
  out(0x20, 0x0A);  // the interrupt controller's request register next
  const bool pending = (in(0x20) & 1) != 0;
  dos::set_fs(0x40);
  t.ticks = *reinterpret_cast<const volatile __attribute__((address_space(257))) std::uint32_t*>(
      std::uintptr_t{0x6C});
  asm volatile("sti");
  // The count runs from 65,536 (read as 0) down to 1.
  t.into = static_cast<std::uint16_t>(0x10000 - (low | high << 8));
  // A tick whose interrupt has not yet been taken: the count has already
  // begun again, so a small count belongs to the tick not yet counted.
  if (pending && t.into < 0x8000) ++t.ticks;
  return t;
}

// Exec of `program` with exec_block: DOS's error code, 0 when it ran. Exec
// may leave nothing but CS:IP as it was, so every register is saved and
// SS:SP found again through CS.
[[gnu::noinline]] unsigned execute() {
  std::uint16_t error = 0;
  std::uint8_t failed = 0;
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %%sp, %%cs:saved_sp\n\t"
      "movw %%ds, %%cx\n\t"
      "movw %%cx, %%es\n\t"
      "movw $0x4B00, %%ax\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%cx\n\t"
      "movw %%cx, %%ss\n\t"
      "movzwl %%cs:saved_sp, %%esp\n\t"
      "setc %%cl\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "movw %%ax, %%cs:saved_error\n\t"
      "movb %%cl, %%cs:saved_failed\n\t"
      "popal\n\t"
      "jmp 1f\n"
      "saved_sp: .word 0\n"
      "saved_error: .word 0\n"
      "saved_failed: .byte 0\n"
      "1:\n\t"
      "movw %%cs:saved_error, %[error]\n\t"
      "movb %%cs:saved_failed, %[failed]"
      : [error] "=r"(error), [failed] "=q"(failed)
      : "d"(dos::near(program)), "b"(dos::near(&exec_block))
      : "memory", "cc");
  return failed != 0 ? (error == 0 ? 0xFFFF : error) : 0;
}

// `value` in decimal at `to`; the end.
char* decimal(char* to, std::uint32_t value) {
  char digits[10];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (k > 0) *to++ = digits[--k];
  return to;
}

// The next word of `text` from `at` into `to`; false when there is none.
bool word(const char* text, std::size_t length, std::size_t& at, char* to) {
  while (at < length && text[at] == ' ') ++at;
  const std::size_t from = at;
  while (at < length && text[at] != ' ' && text[at] != '\r') ++at;
  if (at == from) return false;
  std::memcpy(to, text + from, at - from);
  to[at - from] = '\0';
  return true;
}

}  // namespace

int main(int, char**) {
  std::size_t length = 0;
  const char* own = dos::command_tail(length);
  std::size_t at = 0;
  if (!word(own, length, at, result) || !word(own, length, at, program)) {
    dos::write(2, "usage: TIMEIT RESULT PROGRAM [ARGUMENTS]\r\n", 42);
    return 1;
  }
  const std::size_t rest = length - at;
  tail[0] = static_cast<std::uint8_t>(rest);
  std::memcpy(tail + 1, own + at, rest);
  tail[1 + rest] = '\r';
  const std::uint16_t segment = dos::own_segment();
  exec_block = {0,       dos::near(tail),    segment, dos::near(fcbs[0]),
                segment, dos::near(fcbs[1]), segment};

  set_mode(0x34);
  const Instant start = now();
  const unsigned failed = execute();
  const Instant end = now();
  set_mode(0x36);

  dos::Call c{0x4D00, 0, 0, 0};
  dos::int21(c, segment);
  // Past midnight the tick count starts again; the emulator's day is
  // 0x1800B0 ticks.
  const std::uint32_t ticks =
      end.ticks >= start.ticks ? end.ticks - start.ticks : end.ticks + 0x1800B0 - start.ticks;
  const std::uint32_t counts = ticks * 0x10000 + end.into - start.into;
  char line[32];
  char* p = decimal(line, counts);
  *p++ = ' ';
  p = failed != 0 ? decimal(p, 1000 + failed) : decimal(p, c.ax & 0xFF);
  *p++ = '\r';
  *p++ = '\n';
  int h = dos::open_write(result);
  if (h < 0) h = dos::create(result);
  dos::Call end_of{0x4202, static_cast<std::uint16_t>(h), 0, 0};
  dos::int21(end_of, segment);
  dos::write(h, line, static_cast<std::uint16_t>(p - line));
  dos::close(h);
  return 0;
}
