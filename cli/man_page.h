// ferrobox-cli(1) in roff, made from the command-line definition: the same commands, options and
// texts as --help. The build writes it with the hidden --man option. Pure; does not fail.
#ifndef FERROBOX_CLI_MAN_PAGE_H_
#define FERROBOX_CLI_MAN_PAGE_H_

#include <string>

namespace cli {

class CommandDefinition;

std::string ManPage(const CommandDefinition& definition, const char* version);

}  // namespace cli

#endif  // FERROBOX_CLI_MAN_PAGE_H_
