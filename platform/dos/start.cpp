// Start-up of a DOS program and its end.
//
// DOS loads a .COM at offset 100h of a segment whose first 256 bytes are
// the PSP, with CS = DS = ES = SS, and gives it the largest free memory
// block. _start checks that the block holds the program's image, .bss and
// stack (com.ld works that size out), moves the stack there, zeroes .bss,
// gives back the rest of the block, so that tables and the heap can have
// it, runs the constructors and main(), and ends through function 4Ch.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos.h"

extern "C" {
// From com.ld.
extern char __bss_start[];
extern char __bss_end[];
extern char __stack_top[];
extern char __start_paragraphs[];  // an absolute symbol: the block's size at start
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
[[noreturn]] void wendmark_dos_start();
}

// Freestanding, main() is an ordinary C++ function, its name mangled.
int main(int argc, char** argv);

namespace {

constexpr char kNoMemory[] = "Not enough memory to run this program\r\n";

std::uint16_t program_segment;

}  // namespace

// First in the image, at 100h. Nothing may use the stack before it is
// moved: DOS leaves SP at the top of the block, which may not be ours.
extern "C" __attribute__((naked, section(".text.start"), used)) void _start() {
  asm volatile(
      "cld\n\t"
      "movw %%cs:2, %%bx\n\t"  // the segment past the block, from the PSP
      "movw %%cs, %%ax\n\t"
      "subw %%ax, %%bx\n\t"
      "cmpw $__start_paragraphs, %%bx\n\t"
      "jb 1f\n\t"
      "movl $__stack_top, %%esp\n\t"
      "xorl %%ebp, %%ebp\n\t"
      "movw $__bss_start, %%di\n\t"
      "movw $__bss_end, %%cx\n\t"
      "subw %%di, %%cx\n\t"
      "xorb %%al, %%al\n\t"
      "rep stosb\n\t"
      "calll wendmark_dos_start\n"
      "1:\n\t"
      "movb $0x40, %%ah\n\t"  // write to standard error, then end with status 0
      "movw $2, %%bx\n\t"
      "movw %[length], %%cx\n\t"
      "movw %[text], %%dx\n\t"
      "int $0x21\n\t"
      "movw $0x4C00, %%ax\n\t"
      "int $0x21\n\t"
      :
      : [text] "i"(kNoMemory), [length] "i"(sizeof kNoMemory - 1));
}

extern "C" [[noreturn]] void wendmark_dos_start() {
  asm volatile("movw %%cs, %0" : "=r"(program_segment));
  // The block shrinks to what _start checked it holds, so it cannot fail.
  wm::dos::Registers r;
  r.ax = 0x4A00;
  r.bx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__start_paragraphs));
  wm::dos::int21(r);
  for (auto* f = __init_array_start; f != __init_array_end; ++f) (*f)();
  wm::dos::exit(main(0, nullptr));
}

namespace wm::dos {

std::uint16_t psp() { return program_segment; }

void exit(int status) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x4C00 | (status < 0 ? 0 : status > 255 ? 255 : status));
  for (;;) int21(r);
}

}  // namespace wm::dos
