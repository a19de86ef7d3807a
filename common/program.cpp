#include "common/program.h"

#include <cerrno>
#include <memory>
#include <new>

#include "common/charset.h"
#include "common/failure.h"

namespace wm {

namespace {

// The words in the data files' code page, and the storage they are made
// in, which must outlive the run; the words as typed when there is no
// memory for that.
struct StoredArguments {
  std::unique_ptr<std::string_view[]> words;
  std::unique_ptr<char[]> storage;
};

Args stored_arguments(Platform& platform, Args typed, const Charset& charset,
                      const Program& program, Output& err, StoredArguments& kept) {
  std::size_t total = 0;
  for (const std::string_view word : typed) total += word.size();
  kept.words.reset(new (std::nothrow) std::string_view[typed.size()]);
  kept.storage.reset(new (std::nothrow) char[total == 0 ? 1 : total]);
  if (kept.words == nullptr || kept.storage == nullptr) {
    kept = {};
    report(platform, err, program.name, Failure::no_memory("can't convert the arguments", ENOMEM));
    return typed;
  }
  for (std::size_t i = 0; i < typed.size(); ++i) kept.words[i] = typed[i];
  const std::span<std::string_view> converted(kept.words.get(), typed.size());
  charset.store_arguments(platform, converted, std::span(kept.storage.get(), total), program.name,
                          err);
  return converted;
}

}  // namespace

int run_tool(int argc, char** argv, const Program& program) {
  Platform& platform = native_platform();
  // Before any data file is opened, so that none can take the place of a
  // closed standard stream. Without that nothing can be done safely; 0 is
  // the failure status of every program.
  if (!platform.prepare_process()) return 0;

  char err_buffer[256];
  Output err(platform, Stream::kErr, err_buffer);
  err.set_unbuffered(true);

  // A buffer for the run; a small one of its own when memory is short.
  char fallback[256];
  const std::size_t size = platform.output_buffer_size();
  char* const out_buffer = new (std::nothrow) char[size];
  Output out(platform, Stream::kOut,
             out_buffer != nullptr ? std::span(out_buffer, size) : std::span(fallback));
  out.set_terminal(platform.is_terminal(Stream::kOut));

  // Standard error holds file names, in the file system's own charset: it
  // is never translated.
  const std::optional<Charset> charset = Charset::from_environment(platform, program.name, err);
  if (charset) out.set_charset(&*charset);

  Args args;
  std::span<const std::string_view> words;
  if (platform.arguments(argc, argv, words)) {
    args = words;
  } else {
    report(platform, err, program.name, Failure::no_memory("can't read the command line", ENOMEM));
    return 0;
  }
  StoredArguments stored;
  if (charset && program.arguments_are_text) {
    args = stored_arguments(platform, args, *charset, program, err, stored);
  }

  int status = program.run(platform, args, out, err);
  if (!out.flush()) {
    report(platform, err, program.name,
           Failure::operation("standard output", FileOp::kWrite, out.error()));
    if (program.output_lost_status) status = *program.output_lost_status;
  }
  err.flush();
  delete[] out_buffer;
  return status;
}

}  // namespace wm
