#include "common/areas.h"

#include "common/heap.h"

namespace wm {

AreaLoad load_areas(File& file, AreaTable& table) {
  bool more = file.is_open();
  for (auto& entry : table) {
    entry = heap_block<MsgBoard>();
    if (!entry) return AreaLoad::kNoMemory;
    // Once a read comes up short the file is spent; later boards stay zero.
    if (!more) continue;
    more = file.read(*entry) == msgboard::kSize;
    if (file.failed()) return AreaLoad::kReadFailed;
  }
  return AreaLoad::kLoaded;
}

}  // namespace wm
