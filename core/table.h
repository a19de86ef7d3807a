// A table of fixed-size records kept in the platform's table memory: one
// block for the whole table, zero-filled when it is taken, reached by
// record and offset rather than by pointer (on a 16-bit system it lies
// outside the program's own data).
#ifndef WENDMARK_CORE_TABLE_H_
#define WENDMARK_CORE_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "formats/bytes.h"
#include "platform/platform.h"

namespace wm {

template <std::size_t kRecordSize>
class RecordTable {
 public:
  using Record = std::array<std::uint8_t, kRecordSize>;

  explicit RecordTable(Platform& platform) : platform_(platform) {}
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;
  ~RecordTable() {
    if (block_ != kNoTable) platform_.release_table(block_);
  }

  // Takes the memory for `count` zero-filled records. False, with `error`
  // set, when the platform has none to give.
  bool allocate(std::size_t count, int& error) {
    block_ = platform_.allocate_table(count * kRecordSize, error);
    if (block_ == kNoTable) return false;
    count_ = count;
    return true;
  }

  std::size_t size() const { return count_; }

  // Record `index` (below size()), whole or from `offset` on.
  void get(std::size_t index, std::span<std::uint8_t> to, std::size_t offset = 0) const {
    platform_.copy_from_table(block_, index * kRecordSize + offset, to);
  }
  Record get(std::size_t index) const {
    Record r;
    get(index, r);
    return r;
  }
  void put(std::size_t index, std::span<const std::uint8_t> from, std::size_t offset = 0) {
    platform_.copy_to_table(block_, index * kRecordSize + offset, from);
  }

  // The little-endian word at `offset` of record `index`.
  std::uint16_t get16(std::size_t index, std::size_t offset) const {
    std::uint8_t w[2];
    get(index, w, offset);
    return wm::get16(w);
  }
  void put16(std::size_t index, std::size_t offset, std::uint16_t value) {
    std::uint8_t w[2];
    wm::put16(w, value);
    put(index, w, offset);
  }

 private:
  Platform& platform_;
  TableBlock block_ = kNoTable;
  std::size_t count_ = 0;
};

}  // namespace wm

#endif  // WENDMARK_CORE_TABLE_H_
