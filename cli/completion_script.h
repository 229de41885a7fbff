// Shell completion scripts for ferrobox-cli, made from the command-line definition: commands,
// then each command's options, with file names where a path goes. The build writes them with the
// hidden --completion SHELL option. Pure; does not fail.
#ifndef FERROBOX_CLI_COMPLETION_SCRIPT_H_
#define FERROBOX_CLI_COMPLETION_SCRIPT_H_

#include <string>

namespace cli {

class CommandDefinition;

// shell is "bash", "powershell" or "zsh".
std::string CompletionScript(const CommandDefinition& definition, const std::string& shell);

}  // namespace cli

#endif  // FERROBOX_CLI_COMPLETION_SCRIPT_H_
