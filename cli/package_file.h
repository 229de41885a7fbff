// Reading a whole package file for check and diff, within what this build can hold.
#ifndef FERROBOX_CLI_PACKAGE_FILE_H_
#define FERROBOX_CLI_PACKAGE_FILE_H_

#include <string>

namespace cli {

// Reads the file at path into *bytes; false with the reason (after the path, for the user) in
// *error when it cannot. One thread.
bool ReadPackageFile(const std::u16string& path, std::string* bytes, std::string* error);

}  // namespace cli

#endif  // FERROBOX_CLI_PACKAGE_FILE_H_
