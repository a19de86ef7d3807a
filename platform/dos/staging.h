// Reads ahead and writes behind for the DOS platform's data files, in DOS
// memory blocks outside the program's segment.
//
// The File buffer of the core has to lie in the one 64 KiB segment, which
// has room for only 1 KiB of it, and a call to DOS per KiB is most of what
// a pass over a large file costs. So a handle read or written in a row
// gets a far block, and DOS moves a block's worth at once; the File's reads
// and writes are far copies into and out of it.
//
// A block is taken at the second read or write in a row, so a small file
// costs nothing, and only while DOS has plenty free besides (memory.cpp):
// where memory is short the handle reads and writes as it would without,
// and a run given little memory does exactly what it did without blocks.
//
// Bytes written behind go out at the next call on the handle that is not a
// write (settle()), or at finish_writes(); a failure then is that call's.
// Bytes read ahead are dropped there, and the position set back to where
// the caller's reads left it.
#ifndef WENDMARK_PLATFORM_DOS_STAGING_H_
#define WENDMARK_PLATFORM_DOS_STAGING_H_

#include <cstdint>
#include <span>

namespace wm::dos {

// What read() and write() of the platform do at the handle's position.
std::int64_t staged_read(std::uint16_t handle, std::span<std::uint8_t> to, int& error);
bool staged_write(std::uint16_t handle, std::span<const std::uint8_t> from, int& error);

// A bit for each handle whose block may hold bytes; never clear for one
// that does.
extern std::uint32_t staged_handles;
inline bool staged(std::uint16_t handle) {
  return handle < 32 && ((staged_handles >> handle) & 1) != 0;
}

// Before any other call on the handle: what was written behind goes out,
// and what was read ahead is dropped, the position set back to the
// caller's when `keep_position` (a call that sets it anew need not).
bool settle(std::uint16_t handle, bool keep_position, int& error);

// The handle is new, or closed: its block, if any, goes back to DOS. What
// it still held written behind goes out first unless `fresh`.
bool unstage(std::uint16_t handle, bool fresh, int& error);

}  // namespace wm::dos

#endif  // WENDMARK_PLATFORM_DOS_STAGING_H_
