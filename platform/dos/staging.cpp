#include "platform/dos/staging.h"

#include <array>
#include <cerrno>

#include "platform/dos/dos_platform.h"

namespace wm::dos {

std::uint32_t staged_handles = 0;

namespace {

// A block's size: as much as one call moves, in whole 4 KiB. A call costs
// about as much for 60 KiB as for 1 KiB on a disk read a track at a time,
// and in DOSBox, which charges a transfer's bytes to the emulated
// millisecond it is in, at most the rest of that millisecond.
constexpr std::uint16_t kBlock = 0xF000;
constexpr std::size_t kStaged = 20;  // the handles of a process's PSP

// A handle's block. Read ahead: bytes [next, end) of it are the file's
// next, and DOS's position is past them. Written behind: bytes [0,
// pending) are to go out at DOS's position. Never both at once.
struct Stage {
  std::uint16_t segment;  // 0: no block
  std::uint16_t next;
  std::uint16_t end;
  std::uint16_t pending;
  // The last read or write moved all it was asked without a block: the
  // file is being read or written in a row, and the next one takes a block.
  bool in_a_row;
  bool refused;  // DOS had no block to spare: not asked again for the handle
};
std::array<Stage, kStaged> stages;

Stage* stage_of(std::uint16_t handle) { return handle < kStaged ? &stages[handle] : nullptr; }

// Keeps the handle's bit in staged_handles: whether its block holds bytes.
void mark(std::uint16_t handle, const Stage& s) {
  const std::uint32_t bit = std::uint32_t{1} << handle;
  staged_handles = s.end != 0 || s.pending != 0 ? staged_handles | bit : staged_handles & ~bit;
}

// Whether `s` has, or now takes, a block.
bool has_block(Stage& s) {
  if (s.segment != 0) return true;
  if (!s.in_a_row || s.refused) return false;
  std::uint16_t code = 0;
  if (plenty_free(kBlock)) s.segment = allocate_block(kBlock >> 4, code);
  s.refused = s.segment == 0;
  return s.segment != 0;
}

// What was written behind, out.
bool write_behind(std::uint16_t handle, Stage& s, int& error) {
  std::uint16_t done = 0;
  while (done < s.pending) {
    std::uint16_t ax = 0;
    if (!int21_far(0x40, handle, s.segment, done, s.pending - done, ax)) {
      s.pending = 0;
      error = errno_of(ax);
      return false;
    }
    // DOS says nothing of a full disk but the count.
    if (ax == 0) {
      s.pending = 0;
      error = ENOSPC;
      return false;
    }
    done = static_cast<std::uint16_t>(done + ax);
  }
  s.pending = 0;
  return true;
}

// Drops what was read ahead; DOS's position goes back by as much when
// `keep_position`.
bool drop_read_ahead(std::uint16_t handle, Stage& s, bool keep_position, int& error) {
  const std::uint16_t unread = s.end - s.next;
  s.next = s.end = 0;
  if (unread == 0 || !keep_position) return true;
  Registers r;
  r.ax = 0x4201;
  r.bx = handle;
  r.cx = 0xFFFF;  // -unread, in CX:DX
  r.dx = static_cast<std::uint16_t>(0 - unread);
  if (!int21(r)) {
    error = errno_of(r.ax);
    return false;
  }
  return true;
}

// Function 3Fh straight into `to`, no block.
std::int64_t read_direct(std::uint16_t handle, std::span<std::uint8_t> to, int& error) {
  std::uint16_t ax = 0;
  if (!int21_io(0x3F, handle, to.data(),
                static_cast<std::uint16_t>(to.size() > 0xFFF0 ? 0xFFF0 : to.size()), ax)) {
    error = errno_of(ax);
    return -1;
  }
  return ax;
}

}  // namespace

std::int64_t staged_read(std::uint16_t handle, std::span<std::uint8_t> to, int& error) {
  Stage* s = stage_of(handle);
  if (s == nullptr) return read_direct(handle, to, error);
  if (s->pending != 0 && !write_behind(handle, *s, error)) return -1;
  if (s->next == s->end) {
    if (to.size() >= kBlock || !has_block(*s)) {
      const std::int64_t got = read_direct(handle, to, error);
      s->in_a_row = got > 0 && static_cast<std::size_t>(got) == to.size();
      return got;
    }
    std::uint16_t ax = 0;
    if (!int21_far(0x3F, handle, s->segment, 0, kBlock, ax)) {
      error = errno_of(ax);
      return -1;
    }
    s->next = 0;
    s->end = ax;
    mark(handle, *s);
  }
  const std::size_t held = s->end - s->next;
  const auto n = static_cast<std::uint16_t>(to.size() < held ? to.size() : held);
  far_read(s->segment, s->next, to.data(), n);
  s->next = static_cast<std::uint16_t>(s->next + n);
  return n;
}

bool staged_write(std::uint16_t handle, std::span<const std::uint8_t> from, int& error) {
  Stage* s = stage_of(handle);
  if (s == nullptr) return write_all(handle, from.data(), from.size(), error);
  if (s->end != 0 && !drop_read_ahead(handle, *s, true, error)) return false;
  if (from.size() >= kBlock || !has_block(*s)) {
    if (s->pending != 0 && !write_behind(handle, *s, error)) return false;
    s->in_a_row = true;
    return write_all(handle, from.data(), from.size(), error);
  }
  if (from.size() > std::size_t{kBlock} - s->pending && !write_behind(handle, *s, error)) {
    return false;
  }
  far_write(s->segment, s->pending, from.data(), from.size());
  s->pending = static_cast<std::uint16_t>(s->pending + from.size());
  mark(handle, *s);
  return true;
}

bool settle(std::uint16_t handle, bool keep_position, int& error) {
  Stage* s = stage_of(handle);
  if (s == nullptr) return true;
  s->in_a_row = false;
  const bool done = s->pending != 0
                        ? write_behind(handle, *s, error)
                        : s->end == 0 || drop_read_ahead(handle, *s, keep_position, error);
  mark(handle, *s);
  return done;
}

bool unstage(std::uint16_t handle, bool fresh, int& error) {
  Stage* s = stage_of(handle);
  if (s == nullptr) return true;
  const bool out = fresh || s->pending == 0 || write_behind(handle, *s, error);
  if (s->segment != 0) release_block(s->segment);
  *s = Stage{};
  mark(handle, *s);
  return out;
}

}  // namespace wm::dos
