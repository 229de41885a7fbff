// ferrobox-cli: lists, packs and checks a plugin folder from the command line, with the same list
// and packer as the desktop program. Each system's entry point hands its arguments over here.
#ifndef FERROBOX_CLI_COMMAND_LINE_H_
#define FERROBOX_CLI_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "cli/help_text.h"

namespace cli {

// Runs the command whose arguments (the program's name left out) are UTF-8, writing to standard
// output and standard error; returns the process's exit status.
int RunCommandLine(const std::vector<std::string>& arguments, const SystemHelp& help);

}  // namespace cli

#endif  // FERROBOX_CLI_COMMAND_LINE_H_
