#include "platform/find_file.h"

namespace platform {

bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern) {
  // The Windows enumeration treats "*.*" as "every name", full stop or not.
  if (pattern == u"*.*" || pattern == u"*") return true;
  // Iterative glob with single-star backtracking: linear in practice, never recursive.
  std::size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++, starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace platform
