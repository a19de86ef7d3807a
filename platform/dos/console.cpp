// The DOS platform's standard streams, its process (the command line, the
// environment) and its charsets.
#include "platform/dos/dos_platform.h"
#include "platform/dos/staging.h"

#include <array>
#include <cstring>

#include "formats/decimal.h"
#include "formats/pstring.h"

namespace wm::dos {

namespace {

// The standard streams: DOS opens 0-4 for every program (in, out, error,
// AUX, PRN).
constexpr std::uint16_t kStandardHandles = 3;

// The command line: PSP:80h holds its length, then the text after the
// program's name, CR-terminated.
constexpr std::uint16_t kCommandTail = 0x80;
constexpr std::size_t kCommandTailMax = 127;
constexpr std::uint16_t kEnvironmentSegment = 0x2C;

// The command line's words and the text they are in.
std::array<char, kCommandTailMax> argument_text;
std::array<std::string_view, kCommandTailMax / 2 + 1> argument_words;
// The value of the variable environment() found last.
std::array<char, 128> variable_value;

// The active code page (function 6601h, DOS 3.3), 437 where DOS cannot
// say.
unsigned console_page() {
  Registers r;
  r.ax = 0x6601;
  return int21(r) && r.bx != 0 ? r.bx : 437;
}

// "CP437" for code page 437.
void page_name(CharsetName& charset) {
  char digits[kDecimalMax];
  char* const end = digits + sizeof digits;
  const char* first = decimal_before(end, console_page());
  charset.bytes[0] = 'C';
  charset.bytes[1] = 'P';
  charset.size = 2;
  while (first != end) charset.bytes[charset.size++] = *first++;
}

bool is_console_page(std::string_view name) {
  CharsetName mine;
  page_name(mine);
  return equal_nocase(name, mine.text());
}

// Standard output is written behind like a data file (staging.h): a call
// to DOS per 4 KiB of a long listing costs more than the listing's own
// work, and on the console each costs half a millisecond whatever its
// size.
constexpr auto kOut = static_cast<std::uint16_t>(Stream::kOut);

// A failure of what standard output held back, met when it went out ahead
// of standard error: standard output's next call fails with it.
int out_failure = 0;

// What standard output holds back, out.
bool put_out_held(int& error) {
  if (out_failure != 0) {
    error = out_failure;
    out_failure = 0;
    return false;
  }
  return !staged(kOut) || settle(kOut, true, error);
}

}  // namespace

bool DosPlatform::write_standard(Stream s, std::span<const char> bytes, int& error) {
  int held_error = 0;
  if (!put_out_held(held_error)) {
    if (s == Stream::kOut) {
      error = held_error;
      return false;
    }
    out_failure = held_error;
  }
  return write_all(static_cast<std::uint16_t>(s),
                   reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error);
}

bool DosPlatform::write_standard_behind(Stream s, std::span<const char> bytes, int& error) {
  if (s != Stream::kOut) return write_standard(s, bytes, error);
  if (out_failure != 0) return put_out_held(error);
  return staged_write(kOut, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                      error);
}

bool DosPlatform::finish_standard(Stream s, int& error) {
  return s != Stream::kOut || put_out_held(error);
}

bool DosPlatform::is_terminal(Stream s) {
  std::uint16_t info = 0;
  std::uint16_t code = 0;
  return device_info(static_cast<std::uint16_t>(s), info, code) && (info & kIsDevice) != 0 &&
         (info & kIsConsole) != 0;
}

bool DosPlatform::prepare_process() {
  // Run from a batch file, unattended, a program must never wait for
  // "Abort, Retry, Fail?": a critical error fails the call that met it,
  // which then reports it. DOS restores the handler when the program
  // ends.
  asm volatile(
      "movw $0x2524, %%ax\n\t"
      "movw $1f, %%dx\n\t"
      "int $0x21\n\t"
      "jmp 2f\n"
      "1:\n\t"
      "movb $3, %%al\n\t"  // fail the call
      "iret\n"
      "2:"
      :
      :
      : "ax", "dx", "memory");
  // A standard stream closed by the parent is the lowest free handle, and
  // the next file opened would take its place: NUL takes it first.
  for (std::uint16_t h = 0; h < kStandardHandles; ++h) {
    std::uint16_t info = 0;
    std::uint16_t code = 0;
    if (device_info(h, info, code) || code != doserr::kInvalidHandle) continue;
    Registers r;
    r.ax = h == 0 ? 0x3D00 : 0x3D01;
    r.dx = near("NUL");
    if (!int21(r)) return false;
    if (r.ax != h) {
      Registers dup;
      dup.ax = 0x4600;
      dup.bx = r.ax;
      dup.cx = h;
      const bool moved = int21(dup);
      int unread = 0;
      close_handle(r.ax, unread);
      if (!moved) return false;
    }
  }
  return true;
}

bool DosPlatform::arguments(int, char**, std::span<const std::string_view>& words) {
  // The words of the command tail: split at blanks and tabs, but for
  // blanks within double quotes, which are dropped. A pair of quotes
  // with nothing between them is an empty word.
  std::uint8_t length = 0;
  far_read(psp(), kCommandTail, &length, 1);
  if (length > kCommandTailMax) length = kCommandTailMax;
  char tail[kCommandTailMax];
  far_read(psp(), kCommandTail + 1, tail, length);
  std::size_t used = 0;
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < length && tail[i] != '\r') {
    if (tail[i] == ' ' || tail[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t start = used;
    bool quoted = false;
    while (i < length && tail[i] != '\r' && (quoted || (tail[i] != ' ' && tail[i] != '\t'))) {
      if (tail[i] == '"') {
        quoted = !quoted;
      } else {
        argument_text[used++] = tail[i];
      }
      ++i;
    }
    if (count < argument_words.size()) {
      argument_words[count++] = std::string_view(argument_text.data() + start, used - start);
    }
  }
  words = std::span<const std::string_view>(argument_words.data(), count);
  return true;
}

const char* DosPlatform::environment(const char* name) {
  // NAME=value strings, each zero-terminated, then an empty one.
  std::uint16_t segment = 0;
  far_read(psp(), kEnvironmentSegment, &segment, 2);
  if (segment == 0) return nullptr;
  const std::size_t name_size = std::strlen(name);
  constexpr std::uint32_t kEnvironmentMax = 0x8000;
  std::uint32_t at = 0;
  while (at < kEnvironmentMax) {
    std::size_t n = 0;
    char c = 0;
    for (; at + n < kEnvironmentMax; ++n) {
      far_read(segment, at + n, &c, 1);
      if (c == '\0') break;
      if (n < variable_value.size()) variable_value[n] = c;
    }
    if (n == 0) return nullptr;
    if (n > name_size && n <= variable_value.size() && variable_value[name_size] == '=' &&
        std::memcmp(variable_value.data(), name, name_size) == 0) {
      std::memmove(variable_value.data(), variable_value.data() + name_size + 1, n - name_size - 1);
      variable_value[n - name_size - 1] = '\0';
      return variable_value.data();
    }
    at += static_cast<std::uint32_t>(n) + 1;
  }
  return nullptr;
}

bool DosPlatform::byte_texts(std::string_view /*from*/, std::string_view to, ByteTexts& texts) {
  // See platform.h: the console shows every code page's bytes as stored.
  if (!is_console_page(to)) return false;
  for (int b = 0; b < 256; ++b) {
    texts[b] = Glyph{};
    texts[b].bytes[0] = static_cast<char>(b);
    texts[b].size = 1;
  }
  return true;
}

bool DosPlatform::is_text(std::string_view, std::string_view charset) {
  // Every byte is a character of a one-byte code page.
  return is_console_page(charset);
}

bool DosPlatform::locale_charset(CharsetName& charset) {
  page_name(charset);
  return true;
}

}  // namespace wm::dos
