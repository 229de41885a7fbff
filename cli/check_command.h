// ferrobox-cli check PACKAGE [FOLDER] [--json]: reads a package as the host will and, with
// FOLDER, compares it with the package pack would write now.
#ifndef FERROBOX_CLI_CHECK_COMMAND_H_
#define FERROBOX_CLI_CHECK_COMMAND_H_

#include <string>

#include "cli/output.h"

namespace cli {

// Every finding on standard error (and in the --json document). package and folder (empty: none)
// are absolute. Returns 0 when all holds, 1 with findings, 2 when PACKAGE cannot be read.
int Check(const std::u16string& package, const std::u16string& folder, Output& output);

}  // namespace cli

#endif  // FERROBOX_CLI_CHECK_COMMAND_H_
