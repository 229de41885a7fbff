// ferrobox-cli list FOLDER [--json]: every file below FOLDER as the desktop lists it.
#ifndef FERROBOX_CLI_LIST_COMMAND_H_
#define FERROBOX_CLI_LIST_COMMAND_H_

#include <string>

#include "cli/output.h"

namespace cli {

// Prints the rows of folder (a readable folder's absolute path) and returns the exit status: 1
// when the list is not the whole folder (a folder failed to read, the row limit) or the ignore
// file cannot be used.
int List(const std::u16string& folder, Output& output);

// The status of a command that cannot go on because the ignore file cannot be used, having said
// so: a list whose exclusions are unknown would show files ticked that the author keeps out.
int FailOnUnusableIgnoreFile(Output& output);

}  // namespace cli

#endif  // FERROBOX_CLI_LIST_COMMAND_H_
