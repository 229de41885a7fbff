// Text in the system's narrow code pages: the ANSI code page that archive readers on Windows
// assume for names, and the double-byte code pages of documents declared in them.
#ifndef FERROBOX_PLATFORM_CODE_PAGE_H_
#define FERROBOX_PLATFORM_CODE_PAGE_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Windows code page of GBK, the ANSI code page of Simplified Chinese systems.
inline constexpr unsigned kCodePageGbk = 936;

// Decodes bytes in the Windows code page codePage to UTF-16, each character to one code unit.
// Nothing when a byte sequence is invalid or unassigned in that code page (a character cut off at
// the end included), or when the system has no table for it. Thread-safe.
std::optional<std::u16string> DecodeCodePage(unsigned codePage, std::string_view bytes);

// text in the system's ANSI code page, every character exactly: never a look-alike of it and
// never a default character such as '?'. Nothing when some character has no exact form there, or
// when the system has no ANSI code page apart from UTF-8 (POSIX names, a Windows set to UTF-8).
// Thread-safe.
std::optional<std::string> EncodeAnsi(std::u16string_view text);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_CODE_PAGE_H_
