#include <climits>

#include "platform/code_page.h"
#include "platform/win32/win32.h"

namespace platform {

std::optional<std::u16string> DecodeCodePage(unsigned codePage, std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  if (bytes.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(bytes.size());
  // Double-byte code pages take at least one byte per UTF-16 code unit.
  std::u16string text(bytes.size(), u'\0');
  const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                         reinterpret_cast<wchar_t*>(text.data()), size);
  if (length <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::optional<std::string> EncodeAnsi(std::u16string_view text) {
  // A UTF-8 ANSI code page would give names that readers take for the legacy code page; such
  // names are flagged as UTF-8 instead. The flags below are refused for UTF-8 anyway.
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8) return std::nullopt;
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX / 2) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  // No best fit: "ä" must not turn into "a" in a 1252-less code page. The used-default flag
  // catches what has no form at all, which would otherwise arrive as '?'.
  BOOL usedDefault = FALSE;
  std::string bytes(text.size() * 2, '\0');
  const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

}  // namespace platform
