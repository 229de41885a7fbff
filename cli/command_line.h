// ferrobox-cli: lists and packs a plugin folder from the command line, with the same catalogue
// and packer as the desktop program. Each system's entry point hands its arguments over here.
#ifndef FERROBOX_CLI_COMMAND_LINE_H_
#define FERROBOX_CLI_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace cli {

// The lines of the help that differ between systems, each ending in a line break.
struct SystemHelp {
  const char* stopRequests;       // what a request to stop does while packing (indented)
  const char* paths;              // how FOLDER and PACKAGE are read
  const char* interruptedStatus;  // the exit status after a request to stop
};

// Runs the command whose arguments (the program's name left out) are UTF-8, writing to standard
// output and standard error; returns the process's exit status.
int RunCommandLine(const std::vector<std::string>& arguments, const SystemHelp& help);

}  // namespace cli

#endif  // FERROBOX_CLI_COMMAND_LINE_H_
