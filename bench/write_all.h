/* The least-work programs' one loop: all of `n` bytes at `data` to `fd`,
   or 0 at the first failed write. Nothing is checked beyond it. */
#ifndef WENDMARK_BENCH_WRITE_ALL_H_
#define WENDMARK_BENCH_WRITE_ALL_H_

#include <stddef.h>
#include <unistd.h>

static inline int write_all(int fd, const void* data, size_t n) {
  const char* p = (const char*)data;
  while (n > 0) {
    const ssize_t put = write(fd, p, n);
    if (put < 0) return 0;
    p += put;
    n -= (size_t)put;
  }
  return 1;
}

#endif /* WENDMARK_BENCH_WRITE_ALL_H_ */
