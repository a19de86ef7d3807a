// The test support on Windows: CreateProcessW with a command line built
// from the arguments, pipes drained by a thread each, a deadline that ends
// the child, and the read-only attribute in place of file modes.
#include "tests/support/command.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace wm::test {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": Windows error " + std::to_string(GetLastError()));
}

// `text` taken in the console's code page: the wide characters a program
// converts back to exactly these bytes.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_OEMCP, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text.data(), size, out.data(), n);
  return out;
}

// Appends `word` to a command line so that CommandLineToArgvW and the C
// runtime read it back unchanged: quoted when it is empty or holds a blank
// or a quote, each quote escaped, and the backslashes before a quote (or
// before the closing one) doubled.
void append_word(std::wstring& line, const std::wstring& word) {
  if (!line.empty()) line += L' ';
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// This process's environment with `changes` made (names ignore case here),
// as CreateProcessW takes it.
std::wstring environment(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::wstring> entries;
  if (const LPWCH block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : changes) {
    const std::wstring key = wide(name) + L'=';
    std::erase_if(entries, [&](const std::wstring& e) {
      return _wcsnicmp(e.c_str(), key.c_str(), key.size()) == 0;
    });
    entries.push_back(key + wide(value));
  }
  std::wstring block;
  for (const auto& e : entries) block += e + L'\0';
  return block + L'\0';
}

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  void reset(HANDLE h = nullptr) {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// A pipe whose write end the child inherits and whose read end it does not.
struct Pipe {
  Handle read;
  Handle write;
  Pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, &inherit, 0)) fail("CreatePipe");
    read.reset(r);
    write.reset(w);
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  }
};

HANDLE inheritable_null() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("open NUL");
  return h;
}

// Reads `h` to its end into `sink`.
void drain(HANDLE h, std::string& sink) {
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) sink.append(buf, got);
}

struct Spawn {
  fs::path exe;  // a path, or a name the system searches for
  std::vector<std::string> args;
  fs::path dir;
  bool in_closed = false;
  bool out_closed = false;
  bool err_closed = false;
  bool merged = false;  // standard error into the pipe of standard output
  // Without a console of its own: a stream given as no handle stays so.
  // With one (hidden), a stream given as no handle becomes the console's,
  // but cmd needs one to hand its own streams to what it runs (under wine).
  bool detached = true;
  std::vector<std::pair<std::string, std::string>> env;
  int timeout_seconds = 120;
};

RunResult spawn(const Spawn& s) {
  std::wstring line;
  append_word(line, s.exe.native());
  for (const auto& a : s.args) append_word(line, wide(a));

  Pipe out;
  Pipe err;
  Handle in(s.in_closed ? nullptr : inheritable_null());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  // No handle at all is how a closed stream reaches a Windows program.
  start.hStdInput = in.get();
  start.hStdOutput = s.out_closed ? nullptr : out.write.get();
  start.hStdError = s.err_closed ? nullptr : s.merged ? out.write.get() : err.write.get();
  std::wstring env = environment(s.env);
  PROCESS_INFORMATION child{};
  const DWORD console = s.detached ? DETACHED_PROCESS : CREATE_NO_WINDOW;
  // Under wine, with many tests starting programs at once, a start now and
  // then fails with ERROR_INTERNAL_ERROR and succeeds when tried again.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(50);
    started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                             console | CREATE_UNICODE_ENVIRONMENT, env.data(), s.dir.c_str(),
                             &start, &child);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  // The child has its own copies now; once it ends, nothing else holds the
  // pipes' write ends, so the readers see their end.
  in.reset();
  out.write.reset();
  err.write.reset();
  if (!started) fail("CreateProcessW " + s.exe.string());
  CloseHandle(child.hThread);
  const Handle process(child.hProcess);

  RunResult r;
  std::thread out_reader(drain, out.read.get(), std::ref(r.out));
  std::thread err_reader(drain, err.read.get(), std::ref(r.err));
  const DWORD wait_ms = static_cast<DWORD>(s.timeout_seconds) * 1000;
  if (WaitForSingleObject(process.get(), wait_ms) == WAIT_TIMEOUT) {
    r.timed_out = true;
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
  }
  out_reader.join();
  err_reader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  // A crash ends the process with its exception's code (0xC0000005 for an
  // access violation), the nearest thing to a signal.
  if (r.timed_out) {
    r.status = -1;
  } else if (code >= 0xC0000000u) {
    r.signal = static_cast<int>(code);
  } else {
    r.status = static_cast<int>(code);
  }
  return r;
}

}  // namespace

bool posix() { return false; }

fs::path typed_path(const std::string& name) { return fs::path(wide(name)); }

std::string path_text(const fs::path& path) {
  const std::wstring& text = path.native();
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), n, nullptr,
                      nullptr);
  return out;
}

void set_env(const char* name, const char* value) {
  // An empty value removes the variable: Windows has no empty ones.
  _putenv_s(name, value != nullptr ? value : "");
}

std::string device_path() { return "NUL"; }

DataDir::DataDir() {
  wchar_t tmp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  if (n == 0 || n > MAX_PATH) fail("GetTempPathW");
  static std::atomic<unsigned> made{0};
  for (;;) {
    const fs::path p = fs::path(tmp) / (L"wendmark-test-" + std::to_wstring(GetCurrentProcessId()) +
                                        L"-" + std::to_wstring(made++));
    if (CreateDirectoryW(p.c_str(), nullptr)) {
      root_ = p;
      break;
    }
    // One left by an earlier process of the same number is passed over.
    if (GetLastError() != ERROR_ALREADY_EXISTS) fail("CreateDirectoryW");
  }
  data_ = root_ / "data";
  scratch_ = root_ / "bin";
  fs::create_directory(data_);
  fs::create_directory(scratch_);
}

void DataDir::make_fifo(const std::string& name) const {
  throw std::runtime_error("FIFO " + name + ": needs POSIX (WENDMARK_SKIP_UNLESS_POSIX)");
}

HeldOpen::HeldOpen(const DataDir& dir, const std::string& name) {
  const HANDLE h = CreateFileW((dir / name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("hold " + name + " open");
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

HeldOpen::~HeldOpen() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// The suite changes no user on Windows: nothing to open.
void DataDir::make_unreadable(const std::string& name) const {
  throw std::runtime_error("no unreadable files on Windows: " + name);
}

void DataDir::open_to_nobody() const {}

// Never called: as_root() is false here.
void DataDir::give_to_nobody(const std::string&) const {}

bool as_root() { return false; }

RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const DataDir& dir, const RunOptions& options) {
  for (const Stream s : {options.in, options.out, options.err}) {
    if (s != Stream::kCaptured && s != Stream::kClosed) {
      ADD_FAILURE() << "only kCaptured and kClosed streams are made here; the others need POSIX "
                       "(WENDMARK_SKIP_UNLESS_POSIX)";
      return {};
    }
  }
  Spawn s;
  s.exe = program(name);
  s.args = args;
  s.dir = dir.path();
  s.in_closed = options.in == Stream::kClosed;
  s.out_closed = options.out == Stream::kClosed;
  s.err_closed = options.err == Stream::kClosed;
  s.env = options.env;
  s.timeout_seconds = options.timeout_seconds;
  return spawn(s);
}

CommandResult run_command(const std::vector<std::string>& words, const fs::path& dir) {
  Spawn s;
  s.exe = wide(words.at(0));
  s.args.assign(words.begin() + 1, words.end());
  s.dir = dir;
  s.merged = true;
  s.detached = false;
  const RunResult r = spawn(s);
  return {r.status, r.out};
}

bool have_program(const std::string& program) {
  wchar_t found[MAX_PATH];
  return SearchPathW(nullptr, wide(program).c_str(), L".exe", MAX_PATH, found, nullptr) > 0;
}

}  // namespace wm::test
