#include "platform/windows/text.h"

#include <climits>

namespace wm::windows {

std::size_t oem_size(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return 0;
  const int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void into_oem(std::wstring_view text, char* to, std::size_t size) {
  if (size == 0) return;
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                      to, static_cast<int>(size), nullptr, nullptr);
}

bool oem_text(std::wstring_view text, OemName& to) {
  const std::size_t size = oem_size(text);
  if (!to.reserve(size)) return false;
  into_oem(text, to.data(), size);
  to.set_size(size);
  return true;
}

bool wide_of_oem(std::string_view text, WideName& to) {
  int n = 0;
  if (!text.empty() && text.size() <= INT_MAX) {
    n = MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  }
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (!to.reserve(size)) return false;
  if (size > 0) {
    MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), to.data(), n);
  }
  to.set_size(size);
  return true;
}

UINT code_page(std::string_view name) {
  for (const std::string_view prefix : {"CP", "IBM"}) {
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 5) continue;
    bool match = true;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      match = match && (name[i] == prefix[i] || name[i] == prefix[i] - 'A' + 'a');
    }
    if (!match) continue;
    UINT number = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
      const char c = name[i];
      if (c < '0' || c > '9') return 0;
      number = number * 10 + static_cast<UINT>(c - '0');
    }
    return number;
  }
  return 0;
}

}  // namespace wm::windows
