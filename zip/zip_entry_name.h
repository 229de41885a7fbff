// How an entry name given with backslashes is stored in the archive.
#ifndef FERROBOX_ZIP_ZIP_ENTRY_NAME_H_
#define FERROBOX_ZIP_ZIP_ENTRY_NAME_H_

#include <string>
#include <string_view>

namespace zip {

struct StoredEntryName {
  std::string bytes;  // components separated by '/': ASCII, the ANSI code page, or UTF-8
  bool utf8 = false;  // true when readers must decode the bytes as UTF-8
};

// Backslashes become '/'. A name that is not pure ASCII is stored in the system's ANSI code page,
// unflagged, when that code page holds every one of its characters exactly; otherwise (and always
// on systems whose names are UTF-8) in UTF-8 and flagged as such. A name whose bytes are not valid
// UTF-8 (a file name that was never UTF-8) keeps its bytes unflagged.
StoredEntryName MakeStoredEntryName(std::u16string_view entryName);

}  // namespace zip

#endif  // FERROBOX_ZIP_ZIP_ENTRY_NAME_H_
