// The temporary name under which a data file that is not there yet is
// written, before it takes its own name (Platform::finish_new).
//
// The name's last component keeps its stem and takes the extension "$$$":
// MSGIDX.BBS is written as MSGIDX.$$$, CONFIG.BBS as CONFIG.$$$, a new
// menu NEW.MNU as NEW.$$$ (NEW.$$~ for a name whose extension is "$$$"
// already). No data file of the BBS has that extension, it is the one DOS
// programs have long used for a file under way, and it is a name DOS
// takes, so the rule is the same on every system. Each file of one run
// has a temporary of its own: no program writes two new files of one stem.
#ifndef WENDMARK_PLATFORM_FRESH_NAME_H_
#define WENDMARK_PLATFORM_FRESH_NAME_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace wm {

inline constexpr std::string_view kFreshExtension = "$$$";

// Writes the temporary name of `name` (a path, or a component alone) into
// `to` and returns its size: the directory part as it is, then the stem.
// 0 when it does not fit, or when the last component names no file ("",
// ".", "..").
inline std::size_t fresh_name(std::string_view name, std::span<char> to) {
  std::size_t base = name.size();
  while (base > 0 && name[base - 1] != '/' && name[base - 1] != '\\' && name[base - 1] != ':') {
    --base;
  }
  // No substr(), which may throw: the C++ runtime is not in every program.
  const std::string_view last(name.data() + base, name.size() - base);
  if (last.empty() || last == "." || last == "..") return 0;
  const std::size_t dot = last.rfind('.');
  const std::size_t stem = dot == std::string_view::npos || dot == 0 ? last.size() : dot;
  const std::string_view extension =
      last.ends_with(".$$$") && stem == last.size() - 4 ? "$$~" : kFreshExtension;
  const std::size_t size = base + stem + 1 + extension.size();
  if (size > to.size()) return 0;
  std::size_t at = 0;
  for (const char c : std::string_view(name.data(), base + stem)) to[at++] = c;
  to[at++] = '.';
  for (const char c : extension) to[at++] = c;
  return size;
}

}  // namespace wm

#endif  // WENDMARK_PLATFORM_FRESH_NAME_H_
