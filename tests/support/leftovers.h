// What a run that stopped part way may leave in a file it rewrites from
// byte 0 over the old bytes and cuts only at its end: shared by the fault
// sweep, the kill sweep and the fuzz targets.
#ifndef WENDMARK_TESTS_SUPPORT_LEFTOVERS_H_
#define WENDMARK_TESTS_SUPPORT_LEFTOVERS_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace wm::test {

// `got` is the first bytes of `whole` (what the whole run writes) over
// `old` (nothing: the file was not there), the rest of `old` after them and
// the file not cut; or `whole` itself.
inline bool new_over_old(const std::optional<std::vector<std::uint8_t>>& got,
                         const std::optional<std::vector<std::uint8_t>>& old,
                         const std::optional<std::vector<std::uint8_t>>& whole) {
  if (!got || !whole) return false;
  if (got == whole) return true;
  const std::vector<std::uint8_t> none;
  const auto& o = old ? *old : none;
  const auto& w = *whole;
  const std::size_t m = got->size();
  // The new bytes reach `got`'s end: the run stopped past the old end.
  const std::size_t prefix = static_cast<std::size_t>(
      std::mismatch(got->begin(), got->end(), w.begin(), w.end()).first - got->begin());
  if (m > o.size()) return prefix == m;
  if (m != o.size()) return false;
  // Else new bytes up to some point, old ones from there on.
  std::size_t suffix_from = m;
  while (suffix_from > 0 && (*got)[suffix_from - 1] == o[suffix_from - 1]) --suffix_from;
  return suffix_from <= prefix;
}

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_LEFTOVERS_H_
