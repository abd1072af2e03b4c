// DOS compares names and environment variables without regard to case
// (ASCII letters only, as the DOS upper-case table for code page 437 leaves
// the accented letters to the country settings).
#pragma once
#include <cctype>
#include <string_view>

namespace lx::pc::dos {

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace lx::pc::dos
