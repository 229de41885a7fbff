// The one order in which a folder's entries are taken, on every system: the order in which NTFS
// lists a folder, so that the list, the command line and the package agree whatever file system
// the plugin folder lies on.
#ifndef FERROBOX_CATALOGUE_NAME_ORDER_H_
#define FERROBOX_CATALOGUE_NAME_ORDER_H_

#include <string_view>

namespace catalogue {

// The code unit in upper case, as NTFS's table has it, for the Latin, Greek, Cyrillic and Armenian
// letters and the full-width Latin ones; every other code unit is itself. One table for the
// folder order and for names Windows sees as equal.
char16_t UpperCaseCodeUnit(char16_t c);

// True when a comes before b: code unit by code unit after upper-casing, as NTFS orders a folder.
// Names equal in upper case (possible where case counts) fall back to their own code units, so
// the order is total and never depends on the listing.
bool ComesBeforeInFolder(std::u16string_view a, std::u16string_view b);

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_NAME_ORDER_H_
