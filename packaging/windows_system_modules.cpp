#include "packaging/windows_system_modules.h"

#include <algorithm>
#include <array>
#include <string>

namespace packaging {

namespace {

// Sorted, lower case. Regenerate with scripts/make-windows-system-modules.sh, which says where
// the names come from and which it leaves out.
constexpr std::string_view kWindowsModules[] = {
#include "packaging/windows_system_modules.inc"
};

// Contract names the loader resolves through the API set schema; Microsoft reserves the two
// prefixes for them, so no real file of such a name is looked for.
constexpr std::array<std::string_view, 2> kApiSetPrefixes = {"api-ms-", "ext-ms-"};

// The Visual C++ runtime's modules since Visual C++ 2002, by the start of their names, release
// and debug builds alike. mfc42 and msvcrt are Windows' own and start otherwise.
constexpr std::array<std::string_view, 17> kVisualCppPrefixes = {
    "vcruntime1", "msvcp1", "msvcr1", "msvcp7", "msvcp8", "msvcp9", "msvcr7",    "msvcr8", "msvcr9",
    "concrt1",    "vcomp",  "mfc1",   "mfcm1",  "mfc7",   "mfc8",   "vccorlib1", "vcamp1",
};

}  // namespace

std::string LowerAscii(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

ModuleOwner OwnerOfModule(std::string_view name) {
  const std::string lower = LowerAscii(name);
  const auto startsWith = [&lower](std::string_view prefix) { return lower.starts_with(prefix); };
  if (std::ranges::any_of(kApiSetPrefixes, startsWith)) return ModuleOwner::kWindows;
  if (std::ranges::any_of(kVisualCppPrefixes, startsWith) && lower.ends_with(".dll")) {
    return ModuleOwner::kVisualCppRuntime;
  }
  return std::ranges::binary_search(kWindowsModules, std::string_view(lower))
             ? ModuleOwner::kWindows
             : ModuleOwner::kNone;
}

}  // namespace packaging
