#include "common/program.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

#include "common/charset.h"
#include "common/platform.h"

namespace wm {

namespace {

// A standard stream as a stream buffer over the platform's writes,
// translated by `charset` when there is one. The first failure is kept, and
// nothing more is written after it.
class StandardBuf : public std::streambuf {
 public:
  StandardBuf(sys::Stream stream, const Charset* charset) : stream_(stream), charset_(charset) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  StandardBuf(const StandardBuf&) = delete;
  StandardBuf& operator=(const StandardBuf&) = delete;

  // The errno value of the first failed write; 0 while none failed.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto count = static_cast<std::size_t>(n);
    if (count <= static_cast<std::size_t>(epptr() - pptr())) {
      std::memcpy(pptr(), s, count);
      pbump(static_cast<int>(n));
      return n;
    }
    if (!drain() || !put(std::span(s, count))) return 0;
    return n;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const std::span<const char> held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return put(held);
  }

  bool put(std::span<const char> bytes) {
    if (error_ != 0) return false;
    if (bytes.empty()) return true;
    if (charset_ != nullptr) {
      translated_.clear();
      charset_->to_terminal(std::string_view(bytes.data(), bytes.size()), translated_);
      bytes = translated_;
    }
    int error = 0;
    if (sys::write_standard(stream_, bytes, error)) return true;
    error_ = error;
    return false;
  }

  sys::Stream stream_;
  const Charset* charset_;
  std::string translated_;
  int error_ = 0;
  std::array<char, 8192> buffer_;
};

}  // namespace

int run_tool(int argc, char** argv, const Program& program) {
  // Before any data file is opened, so that none can take the place of a
  // closed standard stream. Without that nothing can be done safely; 0 is
  // the failure status of every program.
  if (!sys::prepare_process()) return 0;

  // Standard error holds file names, in the file system's own charset: it
  // is never translated.
  StandardBuf err_buf(sys::Stream::kErr, nullptr);
  std::ostream err(&err_buf);
  err.setf(std::ios::unitbuf);
  const std::optional<Charset> charset = Charset::from_environment(program.name, err);
  StandardBuf out_buf(sys::Stream::kOut, charset ? &*charset : nullptr);
  std::ostream out(&out_buf);

  std::vector<std::string> args = sys::arguments(argc, argv);
  if (charset && program.arguments_are_text) charset->store_arguments(args, program.name, err);
  int status = program.run(args, out, err);
  out.flush();
  if (const int error = out_buf.error(); error != 0) {
    err << program.name << ": can't write standard output: " << sys::describe(error) << '\n';
    if (program.output_lost_status) status = *program.output_lost_status;
  }
  err.flush();
  return status;
}

}  // namespace wm
