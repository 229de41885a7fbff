// ferrobox-cli's usage line and help text, in English. The parts that differ between systems come
// from each system's entry point.
#ifndef FERROBOX_CLI_HELP_TEXT_H_
#define FERROBOX_CLI_HELP_TEXT_H_

#include <string>

namespace cli {

// The lines of the help that differ between systems, each ending in a line break.
struct SystemHelp {
  const char* stopRequests;       // what a request to stop does while packing (indented)
  const char* paths;              // how FOLDER and PACKAGE are read
  const char* interruptedStatus;  // the exit status after a request to stop
};

// The usage lines that bad usage prints.
extern const char kUsage[];

// The whole of --help's text.
std::string HelpText(const SystemHelp& help);

}  // namespace cli

#endif  // FERROBOX_CLI_HELP_TEXT_H_
