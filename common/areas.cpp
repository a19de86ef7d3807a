#include "common/areas.h"

#include "common/heap.h"

namespace wm {

bool load_areas(File& file, AreaTable& table) {
  bool more = true;
  for (auto& entry : table) {
    entry = heap_block<MsgBoard>();
    if (!entry) return false;
    // Once a read comes up short the file is spent; later boards stay zero.
    if (more) more = file.read(*entry) == msgboard::kSize;
  }
  return true;
}

}  // namespace wm
