#ifndef FERROBOX_CATALOGUE_FILE_NAME_LIST_H_
#define FERROBOX_CATALOGUE_FILE_NAME_LIST_H_

#include <string>
#include <vector>

namespace catalogue {

// Paths of files relative to the plugin folder, components joined by one backslash, no leading
// backslash, in list order.
using FileNameList = std::vector<std::u16string>;

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_FILE_NAME_LIST_H_
