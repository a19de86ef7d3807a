#include "platform/dos/fresh.h"

#include <array>
#include <cstring>

#include "platform/dos/dos.h"

namespace wm::dos {

namespace {

constexpr std::uint16_t kFileExists = 0x50;
constexpr std::uint16_t kPathNotFound = 0x03;
constexpr std::uint16_t kOpenUpdate = 0x3D42;  // read and write, deny none
constexpr std::size_t kPathMax = 128;

// A file under way. A program has one under way at a time; the second
// slot leaves room for a test that drops a finish_new().
struct Fresh {
  bool used;
  std::uint16_t handle;
  char name[kPathMax];
  char temp[kPathMax];
};
std::array<Fresh, 2> fresh;

}  // namespace

bool open_fresh(const char* name, const char* temp, std::uint16_t& handle_or_code) {
  const std::size_t name_size = std::strlen(name);
  const std::size_t temp_size = std::strlen(temp);
  if (name_size >= kPathMax || temp_size >= kPathMax) {
    handle_or_code = kPathNotFound;
    return false;
  }
  Registers r;
  r.ax = 0x5B00;
  r.cx = 0;
  r.dx = near(temp);
  bool opened = int21(r);
  if (!opened && r.ax == kFileExists) {
    // Left by a run that was killed: DOS has no links, so it is the
    // temporary itself.
    r = Registers{};
    r.ax = kOpenUpdate;
    r.dx = near(temp);
    opened = int21(r);
  }
  handle_or_code = r.ax;
  if (!opened) return false;
  // A slot that holds this handle was left by one closed without a
  // finish_new(): the handle is this file's now.
  Fresh* slot = &fresh[0];
  for (Fresh& f : fresh) {
    if (f.used && f.handle == r.ax) f.used = false;
    if (!f.used) slot = &f;
  }
  std::memcpy(slot->name, name, name_size + 1);
  std::memcpy(slot->temp, temp, temp_size + 1);
  slot->handle = r.ax;
  slot->used = true;
  return true;
}

bool finish_fresh(std::uint16_t handle, bool keep, std::uint16_t& code) {
  for (Fresh& f : fresh) {
    if (!f.used || f.handle != handle) continue;
    f.used = false;
    Registers r;
    if (keep) {
      // DS:DX the old name, ES:DI the new: one segment in this program.
      r.ax = 0x5600;
      r.dx = near(f.temp);
      r.di = near(f.name);
    } else {
      r.ax = 0x4100;
      r.dx = near(f.temp);
    }
    if (!int21(r)) {
      code = r.ax;
      return false;
    }
    return true;
  }
  return true;
}

}  // namespace wm::dos
