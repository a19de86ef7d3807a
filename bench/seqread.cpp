// Baseline: one pass over a file with large reads, the least any program
// that looks at every byte of it must spend.
//
// usage: bench_seqread FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

namespace {
// Large enough that the cost per system call vanishes against the copying.
constexpr std::size_t kChunk = 256 * 1024;
char buffer[kChunk];
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  for (;;) {
    const ssize_t got = read(fd, buffer, kChunk);
    if (got < 0) return 1;
    if (got == 0) break;
  }
  return close(fd) == 0 ? 0 : 1;
}
