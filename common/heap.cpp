#include "common/heap.h"

namespace wm {

namespace {
// Requests left before the seam refuses; negative: never refuse.
long requests_left = -1;
}  // namespace

namespace heap_internal {
bool allow_next() {
  if (requests_left < 0) return true;
  if (requests_left == 0) return false;
  --requests_left;
  return true;
}
}  // namespace heap_internal

void heap_fail_after(long n) { requests_left = n; }
void heap_fail_reset() { requests_left = -1; }

}  // namespace wm
