// ferrobox-cli diff OLD NEW [--json]: how a release's package differs from an earlier one.
#ifndef FERROBOX_CLI_DIFF_COMMAND_H_
#define FERROBOX_CLI_DIFF_COMMAND_H_

#include <string>

#include "cli/output.h"

namespace cli {

// The differences on standard output, as lines or one --json document. oldPackage and
// newPackage are absolute. Returns 0 when both were read, whatever differs; 1 when one cannot be
// read (a file that cannot be read, or one in which no ZIP directory is found).
int Diff(const std::u16string& oldPackage, const std::u16string& newPackage, Output& output);

}  // namespace cli

#endif  // FERROBOX_CLI_DIFF_COMMAND_H_
