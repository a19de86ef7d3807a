// The one door to standard error: made once per run, from the program's
// name, and handed to whatever has something to say there.
#ifndef WENDMARK_CORE_REPORTER_H_
#define WENDMARK_CORE_REPORTER_H_

#include <cstdint>
#include <string_view>

#include "core/failure.h"
#include "core/file.h"
#include "core/output.h"
#include "platform/platform.h"

namespace wm {

class Reporter {
 public:
  // Lines go to `err`, each naming `program`; `platform` is asked only for
  // the texts of error numbers.
  Reporter(Platform& platform, std::string_view program, Output& err)
      : platform_(platform), program_(program), err_(err) {}
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // The line for `failure`.
  void report(const Failure& failure);
  void report(const File& f) { report(Failure::of(f)); }
  // Reports what `f` met, and gives `status` back for the run to end with.
  int failed(const File& f, int status) {
    report(f);
    return status;
  }

  // Standard error itself, for a program's own text there that reports no
  // failure (roster's banner). It is the stream the lines go to, so the two
  // keep their order.
  Output& text() { return err_; }

 private:
  Platform& platform_;
  std::string_view program_;
  Output& err_;
};

// Warns, and returns false, when `size` bytes of the file `name` are not a
// whole number of `record`-byte records; `piece` says what becomes of the
// last one.
bool whole_records(Reporter& reporter, std::string_view name, std::uint64_t size,
                   std::uint64_t record, Failure::Piece piece);

}  // namespace wm

#endif  // WENDMARK_CORE_REPORTER_H_
