/*
 * Turns the failure a File keeps into a Failure that borrows the File's name.
 */
#include "core/failure.h"

namespace wm {

Failure Failure::of(const File& f) {
  const FileFailure& why = f.failure();
  // A refused link is kept with kind kRegular, so past this test it would pass for a plain open
  // error.
  if (why.link.found) {
    return {
        .kind = Kind::kUntrustedLink, .file = f.name(), .owner = why.link.owner, .link = why.link};
  }
  if (why.kind != FileKind::kRegular) {
    return {.kind = Kind::kNotRegular, .file = f.name(), .found = why.kind};
  }
  return operation(f.name(), why.op, why.error);
}

}  // namespace wm
