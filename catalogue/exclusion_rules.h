#ifndef FERROBOX_CATALOGUE_EXCLUSION_RULES_H_
#define FERROBOX_CATALOGUE_EXCLUSION_RULES_H_

#include <string_view>

namespace catalogue {

// True when a relative path holds none of the build-artefact patterns ("Debug", ".obj", "lib",
// ...) anywhere, compared code unit by code unit: the file's row then starts ticked.
// Thread-safe.
bool PassesExclusionRules(std::u16string_view relativePath);

// The first pattern, in table order, that relativePath holds; empty when it holds none.
// Thread-safe.
std::u16string_view FirstExclusionPattern(std::u16string_view relativePath);

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_EXCLUSION_RULES_H_
