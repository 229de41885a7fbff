#include "catalogue/exclusion_rules.h"

#include <array>

namespace catalogue {

namespace {

// Build artefacts: configuration folders, compiler and linker intermediates, libraries. "lib" has
// no leading dot on purpose: it matches those letters anywhere in the path.
constexpr std::array<std::u16string_view, 20> kExclusionPatterns = {
    u"Debug", u"debug", u"Release", u"release", u".ncb", u".opt", u".plg",
    u".aps",  u".res",  u".map",    u".obj",    u".pch", u".idb", u".exp",
    u".ilk",  u".bsc",  u".sbr",    u".tlb",    u".dcu", u"lib",
};

}  // namespace

bool PassesExclusionRules(std::u16string_view relativePath) {
  return FirstExclusionPattern(relativePath).empty();
}

std::u16string_view FirstExclusionPattern(std::u16string_view relativePath) {
  // Every listed file comes here: one pass over the path, looking closer only where a pattern
  // could start, rather than a search of the whole path for each pattern.
  static constexpr auto kStarts = [] {
    std::array<bool, 128> starts{};
    for (std::u16string_view pattern : kExclusionPatterns) starts[pattern.front()] = true;
    return starts;
  }();
  std::size_t first = kExclusionPatterns.size();
  for (std::size_t at = 0; at < relativePath.size() && first > 0; ++at) {
    const char16_t c = relativePath[at];
    if (c >= kStarts.size() || !kStarts[c]) continue;
    const std::u16string_view rest = relativePath.substr(at);
    for (std::size_t k = 0; k < first; ++k) {
      if (rest.starts_with(kExclusionPatterns[k])) first = k;
    }
  }
  return first < kExclusionPatterns.size() ? kExclusionPatterns[first] : std::u16string_view();
}

}  // namespace catalogue
