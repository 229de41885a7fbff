#include "packaging/zip_entry_name.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "platform/code_page.h"
#include "platform/text.h"

namespace packaging {

namespace {

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

StoredEntryName MakeStoredEntryName(std::u16string_view entryName) {
  // Separators are turned before encoding: in double-byte code pages a second byte may be 0x5C.
  std::u16string name(entryName);
  for (char16_t& c : name) {
    if (c == u'\\') c = u'/';
  }
  StoredEntryName stored;
  if (!platform::IsAscii(name)) {
    if (std::optional<std::string> ansi = platform::EncodeAnsi(name)) {
      stored.bytes = std::move(*ansi);
      return stored;
    }
  }
  stored.bytes = platform::Utf16ToUtf8(name);
  stored.utf8 = !platform::IsAscii(name) && IsValidUtf8(stored.bytes);
  return stored;
}

}  // namespace packaging
