#include "tlbpeek/message_table.h"

#include <array>
#include <utility>

namespace tlbpeek {

namespace {

// The texts keep the platform's "\r\n" ending: the probe copies them into its
// failure line unchanged, as the platform's message formatter would hand them.
constexpr std::array<std::pair<HRESULT, std::string_view>, 4> kMessages = {{
    {kOutOfMemory, "Not enough memory resources are available to complete this operation.\r\n"},
    {kInvalidDataRead, "Old format or invalid type library.\r\n"},
    {kElementNotFound, "Element not found.\r\n"},
    {kCantLoadLibrary, "Error loading type library/DLL.\r\n"},
}};

}  // namespace

std::string_view SystemMessageText(HRESULT code) {
  for (const auto& [known, text] : kMessages) {
    if (known == code) return text;
  }
  return {};
}

}  // namespace tlbpeek
