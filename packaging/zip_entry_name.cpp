#include "packaging/zip_entry_name.h"

#include "platform/text.h"

namespace packaging {

StoredEntryName MakeStoredEntryName(std::u16string_view entryName) {
  StoredEntryName stored;
  stored.bytes = platform::Utf16ToUtf8(entryName);
  for (char& c : stored.bytes) {
    if (c == '\\') c = '/';
  }
  stored.utf8 = !platform::IsAscii(entryName) && platform::IsValidUtf8(stored.bytes);
  return stored;
}

}  // namespace packaging
