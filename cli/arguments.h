// ferrobox-cli's arguments: which command, and its paths and options, checked before anything
// is read. Bad usage is said on standard error; the parse then gives the exit status.
#ifndef FERROBOX_CLI_ARGUMENTS_H_
#define FERROBOX_CLI_ARGUMENTS_H_

#include <string>
#include <vector>

#include "cli/output.h"

namespace cli {

struct Arguments {
  enum class Command { kHelp, kVersion, kList, kPack, kCheck };
  Command command = Command::kHelp;
  std::u16string folder;             // list's and pack's FOLDER, check's optional FOLDER: absolute
  std::u16string package;            // check's PACKAGE, pack's -o PACKAGE (empty: the default)
  std::vector<std::string> ticks;    // --tick NAMEs, as given
  std::vector<std::string> unticks;  // --untick NAMEs
};

// Reads arguments (the program's name left out, UTF-8) into *parsed; --json goes to output.
// Returns 0, or the exit status (2) after saying what is wrong.
int ParseArguments(const std::vector<std::string>& arguments, Output& output, Arguments* parsed);

// A --tick or --untick NAME as list prints names: backslashes between components.
std::u16string ProductName(const std::string& argument);

}  // namespace cli

#endif  // FERROBOX_CLI_ARGUMENTS_H_
