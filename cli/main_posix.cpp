#include <string>
#include <vector>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  static constexpr cli::SystemHelp kHelp = {
      "On SIGINT, SIGTERM or SIGHUP while packing, the temporary files are removed and nothing "
      "is written.",
      "FOLDER and PACKAGE are paths of this system: a backslash in them is not a separator, and "
      "paths holding one are refused. Relative paths start from the current folder.",
      "128 + the signal's number when interrupted (130 SIGINT, 143 SIGTERM, 129 SIGHUP).",
  };
  // File names are bytes here; they are taken as UTF-8, the encoding the system's names use.
  return cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), kHelp);
}
