// Conversions between the product's UTF-16 text and the narrow encodings at its boundaries.
#ifndef FERROBOX_PLATFORM_TEXT_H_
#define FERROBOX_PLATFORM_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Never fail. A byte that is not part of valid UTF-8 becomes a lone low surrogate U+DC80..U+DCFF
// and back, so a file name from the disk that was never UTF-8 survives the round trip unchanged;
// any other unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// The well-formed UTF-8 sequence at text[at] (at < text.size()): its length in bytes, 1 to 4, with
// its code point in *c; 0 (c untouched) when the bytes there are not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* c);

// True when text is well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

bool IsAscii(std::u16string_view text);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_TEXT_H_
