// What the systems with a C heap and a flat address space share: memory,
// tables included, straight from the heap. The POSIX and Windows platforms
// derive from this; a 16-bit system keeps its tables elsewhere.
#ifndef WENDMARK_PLATFORM_HOSTED_H_
#define WENDMARK_PLATFORM_HOSTED_H_

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace wm {

class HostedPlatform : public Platform {
 public:
  void* allocate(std::size_t bytes, int& error) override {
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block == nullptr) error = ENOMEM;
    return block;
  }

  void release(void* block) override { std::free(block); }

  void* allocate_buffer(std::size_t bytes, int& error) override {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) error = ENOMEM;
    return block;
  }

  TableBlock allocate_table(std::size_t bytes, int& error) override {
    return reinterpret_cast<TableBlock>(allocate(bytes, error));
  }

  void release_table(TableBlock table) override { release(reinterpret_cast<void*>(table)); }

  void copy_to_table(TableBlock table, std::size_t offset,
                     std::span<const std::uint8_t> from) override {
    std::memcpy(reinterpret_cast<std::uint8_t*>(table) + offset, from.data(), from.size());
  }

  void copy_from_table(TableBlock table, std::size_t offset, std::span<std::uint8_t> to) override {
    std::memcpy(to.data(), reinterpret_cast<const std::uint8_t*>(table) + offset, to.size());
  }

  // Large enough that one pass over the largest base costs a few hundred
  // system calls; small and fixed whatever the size of the file.
  std::size_t file_buffer_size() override { return 128 * 1024; }
  std::size_t output_buffer_size() override { return 64 * 1024; }
};

}  // namespace wm

#endif  // WENDMARK_PLATFORM_HOSTED_H_
