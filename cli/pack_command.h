// ferrobox-cli pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]... [--json]: packs the
// rows the desktop's list would tick, as changed by the options.
#ifndef FERROBOX_CLI_PACK_COMMAND_H_
#define FERROBOX_CLI_PACK_COMMAND_H_

#include <string>
#include <vector>

#include "cli/output.h"

namespace cli {

// Packs folder (a readable folder's absolute path) into package (empty: FOLDER/<name>.zip).
// Requests to stop the process cancel the pack while it runs. Returns the exit status: 0; 1 when
// nothing was written; 2 for a NAME not listed, or a FOLDER with no name for the default package;
// 3 when files that would be ticked were left out (unreadable, refused by the walk, or folders
// out of reach); or the status of an interrupted process.
int Pack(const std::u16string& folder, std::u16string package,
         const std::vector<std::string>& ticks, const std::vector<std::string>& unticks,
         Output& output);

}  // namespace cli

#endif  // FERROBOX_CLI_PACK_COMMAND_H_
