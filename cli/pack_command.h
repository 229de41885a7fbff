// ferrobox-cli pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]... [--json]: packs the
// rows the desktop's list would tick, as changed by the options.
#ifndef FERROBOX_CLI_PACK_COMMAND_H_
#define FERROBOX_CLI_PACK_COMMAND_H_

#include <string>
#include <vector>

#include "cli/output.h"

namespace cli {

// Packs folder (a readable folder's absolute path) into package (empty: FOLDER/<name>.zip).
// Requests to stop the process cancel the pack while it runs. Returns the exit status: 0, 1 when
// nothing was written, 2 for a NAME not listed, 3 when ticked files were left out, or the
// status of an interrupted process.
int Pack(const std::u16string& folder, std::u16string package,
         const std::vector<std::string>& ticks, const std::vector<std::string>& unticks,
         Output& output);

}  // namespace cli

#endif  // FERROBOX_CLI_PACK_COMMAND_H_
