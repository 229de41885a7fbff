#include "zip/zip_entry_name.h"

#include <optional>
#include <utility>

#include "platform/code_page.h"
#include "platform/text.h"

namespace zip {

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
  stored.utf8 = !platform::IsAscii(name) && platform::IsValidUtf8(stored.bytes);
  return stored;
}

}  // namespace zip
