// How an entry name given with backslashes is stored in the archive.
#ifndef FERROBOX_PACKAGING_ZIP_ENTRY_NAME_H_
#define FERROBOX_PACKAGING_ZIP_ENTRY_NAME_H_

#include <string>
#include <string_view>

namespace packaging {

struct StoredEntryName {
  std::string bytes;  // UTF-8, components separated by '/'
  bool utf8 = false;  // true when the name is not pure ASCII: readers must decode it as UTF-8
};

// Backslashes become '/'. A name that is not pure ASCII is stored in UTF-8 and flagged as such;
// one whose bytes are not valid UTF-8 (a file name that was never UTF-8) keeps its bytes unflagged.
StoredEntryName MakeStoredEntryName(std::u16string_view entryName);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_ZIP_ENTRY_NAME_H_
