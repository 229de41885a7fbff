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
  for (std::u16string_view pattern : kExclusionPatterns) {
    if (relativePath.find(pattern) != std::u16string_view::npos) return pattern;
  }
  return {};
}

}  // namespace catalogue
