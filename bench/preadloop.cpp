// Baseline: a bare loop of positioned 187-byte reads, header n at byte
// (n - 1) * 187 for n = 1..COUNT. postscan may spend no fewer system calls
// than this, since it reads each header on its own.
//
// usage: bench_preadloop FILE COUNT
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {
constexpr std::size_t kHeader = 187;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const unsigned long count = std::strtoul(argv[2], nullptr, 10);
  unsigned char header[kHeader];
  for (unsigned long n = 1; n <= count; ++n) {
    const off_t at = static_cast<off_t>((n - 1) * kHeader);
    if (pread(fd, header, kHeader, at) != static_cast<ssize_t>(kHeader)) {
      return 1;
    }
  }
  return close(fd) == 0 ? 0 : 1;
}
