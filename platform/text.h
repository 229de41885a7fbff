// Conversions between the product's UTF-16 text and the narrow encodings at its boundaries.
#ifndef FERROBOX_PLATFORM_TEXT_H_
#define FERROBOX_PLATFORM_TEXT_H_

#include <string>
#include <string_view>

namespace platform {

// Invalid sequences become U+FFFD; never fails.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

bool IsAscii(std::u16string_view text);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_TEXT_H_
