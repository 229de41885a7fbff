// UTF-16 texts between the seam's char16_t strings and the Win32 API's wchar_t, which on Windows
// is the same 16-bit unit.
#ifndef FERROBOX_UI_WIN32_WIN32_TEXT_H_
#define FERROBOX_UI_WIN32_WIN32_TEXT_H_

#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 texts are UTF-16");

namespace ui::win32 {

// A NUL-terminated copy, for calls that take a C string.
inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::u16string ToU16(std::wstring_view text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

}  // namespace ui::win32

#endif  // FERROBOX_UI_WIN32_WIN32_TEXT_H_
