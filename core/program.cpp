#include "core/program.h"

#include <cerrno>

#include "core/charset.h"
#include "core/version.h"

namespace wm {

namespace {

// The command-line words in the data files' code page, in storage of their
// own that lasts until the run is over.
class StoredArguments {
 public:
  explicit StoredArguments(Platform& platform) : platform_(platform) {}
  StoredArguments(const StoredArguments&) = delete;
  StoredArguments& operator=(const StoredArguments&) = delete;
  ~StoredArguments() {
    platform_.release(words_);
    platform_.release(storage_);
  }

  // The words of `typed` as stored; the words as typed when there is no
  // memory for that.
  Args convert(Args typed, const Charset& charset, Reporter& reporter) {
    std::size_t total = 0;
    for (const std::string_view word : typed) total += word.size();
    int error = 0;
    words_ = static_cast<std::string_view*>(
        platform_.allocate(typed.size() * sizeof(std::string_view), error));
    storage_ = static_cast<char*>(platform_.allocate(total, error));
    if (words_ == nullptr || storage_ == nullptr) {
      reporter.report(Failure::no_memory("can't convert the arguments", error));
      return typed;
    }
    for (std::size_t i = 0; i < typed.size(); ++i) words_[i] = typed[i];
    const std::span<std::string_view> converted(words_, typed.size());
    charset.store_arguments(platform_, converted, std::span(storage_, total), reporter);
    return converted;
  }

 private:
  Platform& platform_;
  std::string_view* words_ = nullptr;
  char* storage_ = nullptr;
};

}  // namespace

std::optional<int> answer_request(Platform& platform, Args args, const Program& program,
                                  Output& out) {
  if (args.size() != 1) return std::nullopt;
  const std::string_view word = args.front();
  if (word == "--version") {
    out << program.name << " (Wendmark sysop utilities) " << kVersion << "\r\n";
    return 0;
  }
  const bool guess = program.takes_no_arguments && (word == "-h" || word == "-?" || word == "/?");
  if (word == "--help" || guess || (word == "/?" && platform.takes_slash_help())) {
    out << program.help;
    return 0;
  }
  return std::nullopt;
}

int run_tool(Platform& platform, int argc, char** argv, const Program& program) {
  // Before any data file is opened, so that none can take the place of a
  // closed standard stream. Without that nothing can be done safely; 0 is
  // the failure status of every program.
  if (!platform.prepare_process()) return 0;

  char err_buffer[256];
  Output err(platform, Stream::kErr, err_buffer);
  err.set_unbuffered(true);
  Reporter reporter(platform, program.name, err);

  // A buffer for the run; a small one of its own when memory is short.
  char fallback[256];
  const std::size_t size = platform.output_buffer_size();
  int error = 0;
  char* const out_buffer = static_cast<char*>(platform.allocate_buffer(size, error));
  Output out(platform, Stream::kOut,
             out_buffer != nullptr ? std::span(out_buffer, size) : std::span(fallback));
  const bool terminal = platform.is_terminal(Stream::kOut);
  out.set_terminal(terminal);

  // Standard error holds file names, in the file system's own charset: it
  // is never translated.
  std::optional<Charset> charset = Charset::from_environment(platform, reporter);
  if (charset) out.set_shown(&charset->texts());
  if (terminal && !charset) out.set_high_controls(Charset::locale_high_controls(platform));

  Args args;
  std::span<const std::string_view> words;
  if (platform.arguments(argc, argv, words)) {
    args = words;
  } else {
    reporter.report(Failure::no_memory("can't read the command line", ENOMEM));
    return 0;
  }
  StoredArguments stored(platform);
  if (charset && program.arguments_are_text) args = stored.convert(args, *charset, reporter);
  // Once the arguments are read back through the table: on a terminal,
  // what the conversion makes a control character is shown as '?'.
  if (charset && terminal) charset->hide_controls();

  // Asking how to run a program never does its work, which for three of
  // them is rewriting files.
  const std::optional<int> answered = answer_request(platform, args, program, out);
  int status = answered ? *answered : program.run(platform, args, out, reporter);
  if (!out.flush()) {
    reporter.report(Failure::operation("standard output", FileOp::kWrite, out.error()));
    if (program.output_lost_status) status = *program.output_lost_status;
  }
  err.flush();
  platform.release(out_buffer);
  return status;
}

int run_tool(int argc, char** argv, const Program& program) {
  return run_tool(native_platform(), argc, argv, program);
}

}  // namespace wm
