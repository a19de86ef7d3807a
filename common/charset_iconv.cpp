// common/codepage.h on a POSIX C library: iconv for the conversions,
// newlocale and nl_langinfo_l for the locale's charset.
#include "common/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>

namespace wm::codepage {

namespace {

// A conversion descriptor, closed when it goes out of scope.
class Converter {
 public:
  Converter(const std::string& from, const std::string& to)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

}  // namespace

std::optional<std::array<std::string, 256>> byte_texts(const std::string& from,
                                                       const std::string& to) {
  Converter conv(from, to);
  if (!conv.ok()) return std::nullopt;
  std::array<std::string, 256> texts;
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    char* in = &byte;
    std::size_t in_left = 1;
    // Far more than one character takes in any charset, shift sequences
    // included.
    char buffer[32];
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    ::iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);  // initial state
    const std::size_t done = ::iconv(conv.get(), &in, &in_left, &out, &out_left);
    if (done == kFailed && errno == EINVAL) return std::nullopt;
    // A failure is a byte `from` has no character for, or one `to` lacks;
    // an irreversible conversion (done > 0) is only an approximation of it.
    // Either way the byte has no text.
    if (done != 0) continue;
    if (::iconv(conv.get(), nullptr, nullptr, &out, &out_left) == kFailed) continue;
    texts[b].assign(buffer, static_cast<std::size_t>(out - buffer));
  }
  return texts;
}

bool is_text(std::string_view text, const std::string& charset) {
  // Every charset's characters are in Unicode, so only text that is not
  // valid in `charset` fails to convert.
  Converter conv(charset, "UTF-8");
  if (!conv.ok()) return false;
  std::string input(text);  // iconv takes a pointer to non-const input
  char* in = input.data();
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char buffer[256];
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    if (::iconv(conv.get(), &in, &in_left, &out, &out_left) == kFailed && errno != E2BIG) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> locale_charset() {
  // newlocale reads the same variables as setlocale, but the process keeps
  // its "C" locale, so nothing else in the programs changes behaviour.
  const locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return std::nullopt;
  std::string charset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  return charset;
}

}  // namespace wm::codepage
