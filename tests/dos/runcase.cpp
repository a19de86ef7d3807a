// RUNCASE BASE: runs one case of the DOS suite, as the Linux suite runs a
// program, and keeps what it did.
//
// BASE.CMD holds the case, a line each: the program's path; its command
// tail (the bytes after the name, blank first); optionally, the most
// memory, in paragraphs, that DOS may give the program (empty for no
// limit); optionally, the standard handles to close for the run, as digits
// ("1" for standard output). Standard output and standard error go to
// BASE.OUT and BASE.ERR (COMMAND.COM can redirect only the first) unless
// closed, and BASE.ST gets the
// exit status: the number, "T" and DOS's termination type for an end that
// was no exit (Ctrl-C, critical error), or "E" and DOS's error code when
// the program could not be started.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/dos/dos.h"

namespace {

using wm::dos::int21;
using wm::dos::near;
using wm::dos::Registers;

constexpr std::size_t kPathMax = 128;
constexpr std::size_t kTailMax = 126;

char base[kPathMax];
char path[kPathMax];
char program[kPathMax];
char command[512];
// The command tail as exec takes it: length, bytes, CR.
std::uint8_t tail[kTailMax + 2];
// Two empty FCBs, which exec copies into the new PSP.
std::uint8_t fcbs[2][37];

// Exec's parameter block: environment (0: a copy of ours), command tail,
// the two FCBs, each a far pointer.
struct [[gnu::packed]] ExecBlock {
  std::uint16_t environment;
  std::uint16_t tail_offset, tail_segment;
  std::uint16_t fcb1_offset, fcb1_segment;
  std::uint16_t fcb2_offset, fcb2_segment;
} exec_block;

// `base` followed by `extension`, in `path`.
const char* named(const char* extension) {
  std::size_t n = std::strlen(base);
  std::memcpy(path, base, n);
  std::memcpy(path + n, extension, std::strlen(extension) + 1);
  return path;
}

int create(const char* name) {
  Registers r;
  r.ax = 0x3C00;
  r.dx = near(name);
  return int21(r) ? r.ax : -1;
}

void put(int handle, const void* bytes, std::size_t n) {
  Registers r;
  r.ax = 0x4000;
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = static_cast<std::uint16_t>(n);
  r.dx = near(bytes);
  int21(r);
}

void close(int handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<std::uint16_t>(handle);
  int21(r);
}

int duplicate(int handle) {
  Registers r;
  r.ax = 0x4500;
  r.bx = static_cast<std::uint16_t>(handle);
  return int21(r) ? r.ax : -1;
}

void force(int from, int to) {
  Registers r;
  r.ax = 0x4600;
  r.bx = static_cast<std::uint16_t>(from);
  r.cx = static_cast<std::uint16_t>(to);
  int21(r);
}

// Points standard stream `stream` at a new file `name`.
bool redirect(int stream, const char* name) {
  const int h = create(name);
  if (h < 0) return false;
  force(h, stream);
  close(h);
  return true;
}

void say(const char* text) { put(2, text, std::strlen(text)); }

// Writes `value` in decimal after `prefix` into BASE.ST.
void write_status(const char* prefix, unsigned value) {
  char text[16];
  std::size_t n = std::strlen(prefix);
  std::memcpy(text, prefix, n);
  char digits[6];
  std::size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (k > 0) text[n++] = digits[--k];
  text[n++] = '\n';
  const int h = create(named(".ST"));
  if (h < 0) return;
  put(h, text, n);
  close(h);
}

// Leaves at most `paragraphs` of free memory in one block for the program,
// the largest DOS then has: a hog takes the rest, and a small hole below it
// takes exec's copy of the environment. The blocks stay ours until we end.
void limit_memory(unsigned paragraphs) {
  constexpr std::uint16_t kHole = 0x40;
  Registers r;
  r.ax = 0x4800;
  r.bx = kHole;
  if (!int21(r)) return;
  const std::uint16_t hole = r.ax;
  r = Registers{};
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  int21(r);  // fails, saying how much is free in one block
  const unsigned largest = r.bx;
  if (largest > paragraphs + 1) {
    r = Registers{};
    r.ax = 0x4800;
    r.bx = static_cast<std::uint16_t>(largest - paragraphs - 1);
    int21(r);
  }
  std::uint8_t failed;
  asm volatile(
      "pushw %%es\n\tmovw %w[segment], %%es\n\tmovb $0x49, %%ah\n\tint $0x21\n\t"
      "setc %[failed]\n\tpopw %%es"
      : [failed] "=qm"(failed)
      : [segment] "r"(hole)
      : "ax", "memory", "cc");
}

// Runs `name` with exec_block; DOS's error code, or 0 when it ran. Once
// only: the asm defines its own labels.
[[gnu::noinline]] unsigned execute(const char* name) {
  std::uint16_t error = 0;
  std::uint8_t failed = 0;
  // Exec may leave nothing but CS:IP as it was: every register is saved
  // here and SS:SP is found again through CS.
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %%sp, %%cs:saved_sp_slot\n\t"
      "movw %%ds, %%cx\n\t"
      "movw %%cx, %%es\n\t"
      "movw $0x4B00, %%ax\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%cx\n\t"
      "movw %%cx, %%ss\n\t"
      "movzwl %%cs:saved_sp_slot, %%esp\n\t"
      "setc %%cl\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "movw %%ax, %%cs:error_slot\n\t"
      "movb %%cl, %%cs:failed_slot\n\t"
      "popal\n\t"
      "jmp 1f\n"
      "saved_sp_slot: .word 0\n"
      "error_slot: .word 0\n"
      "failed_slot: .byte 0\n"
      "1:\n\t"
      "movw %%cs:error_slot, %[error]\n\t"
      "movb %%cs:failed_slot, %[failed]"
      : [error] "=r"(error), [failed] "=q"(failed)
      : "d"(near(name)), "b"(near(&exec_block))
      : "memory", "cc");
  return failed != 0 ? (error == 0 ? 0xFFFF : error) : 0;
}

unsigned number(const char* text) {
  unsigned v = 0;
  while (*text >= '0' && *text <= '9') v = v * 10 + static_cast<unsigned>(*text++ - '0');
  return v;
}

}  // namespace

int main(int, char**) {
  // Our own command tail: BASE.
  std::uint8_t length = 0;
  wm::dos::far_read(wm::dos::psp(), 0x80, &length, 1);
  char own[128];
  wm::dos::far_read(wm::dos::psp(), 0x81, own, length);
  std::size_t from = 0;
  while (from < length && own[from] == ' ') ++from;
  std::size_t to = from;
  while (to < length && own[to] != ' ' && own[to] != '\r') ++to;
  if (to == from || to - from >= kPathMax - 4) {
    say("usage: RUNCASE BASE\r\n");
    return 1;
  }
  std::memcpy(base, own + from, to - from);
  base[to - from] = '\0';

  Registers r;
  r.ax = 0x3D00;
  r.dx = near(named(".CMD"));
  if (!int21(r)) {
    say("RUNCASE: no .CMD file\r\n");
    return 1;
  }
  const std::uint16_t cmd = r.ax;
  r = Registers{};
  r.ax = 0x3F00;
  r.bx = cmd;
  r.cx = sizeof command - 1;
  r.dx = near(command);
  int21(r);
  const std::size_t size = r.ax;
  close(cmd);
  command[size] = '\0';

  // Line 1: the program; line 2: the tail; line 3: the memory limit.
  char* line2 = static_cast<char*>(std::memchr(command, '\n', size));
  if (line2 == nullptr) {
    say("RUNCASE: no command tail\r\n");
    return 1;
  }
  std::memcpy(program, command, static_cast<std::size_t>(line2 - command));
  program[line2 - command] = '\0';
  ++line2;
  char* line3 = static_cast<char*>(std::memchr(line2, '\n', size - (line2 - command)));
  const std::size_t tail_size =
      line3 != nullptr ? static_cast<std::size_t>(line3 - line2) : std::strlen(line2);
  if (tail_size > kTailMax) {
    say("RUNCASE: command tail too long\r\n");
    return 1;
  }
  tail[0] = static_cast<std::uint8_t>(tail_size);
  std::memcpy(tail + 1, line2, tail_size);
  tail[1 + tail_size] = '\r';

  const std::uint16_t segment = wm::dos::psp();
  exec_block.environment = 0;
  exec_block.tail_offset = near(tail);
  exec_block.tail_segment = segment;
  exec_block.fcb1_offset = near(fcbs[0]);
  exec_block.fcb1_segment = segment;
  exec_block.fcb2_offset = near(fcbs[1]);
  exec_block.fcb2_segment = segment;

  bool closed[3] = {};
  if (line3 != nullptr) {
    const char* limit = line3 + 1;
    if (*limit >= '0' && *limit <= '9') limit_memory(number(limit));
    const char* line4 = static_cast<const char*>(std::memchr(limit, '\n', std::strlen(limit)));
    for (const char* c = line4 != nullptr ? line4 + 1 : ""; *c >= '0' && *c <= '2'; ++c) {
      closed[*c - '0'] = true;
    }
  }

  const int in = duplicate(0);
  const int out = duplicate(1);
  const int err = duplicate(2);
  if ((!closed[1] && !redirect(1, named(".OUT"))) || (!closed[2] && !redirect(2, named(".ERR")))) {
    force(out, 1);
    force(err, 2);
    say("RUNCASE: can't create the output files\r\n");
    return 1;
  }
  for (int h = 0; h < 3; ++h) {
    if (closed[h]) close(h);
  }
  const unsigned failed = execute(program);
  force(in, 0);
  force(out, 1);
  force(err, 2);
  close(in);
  close(out);
  close(err);
  if (failed != 0) {
    write_status("E", failed);
    return 0;
  }
  r = Registers{};
  r.ax = 0x4D00;
  int21(r);
  const unsigned how = r.ax >> 8;
  if (how != 0) {
    write_status("T", how);
  } else {
    write_status("", r.ax & 0xFF);
  }
  return 0;
}
