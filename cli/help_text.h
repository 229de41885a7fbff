// ferrobox-cli's usage, help and exit-status texts, in English, made from the command-line
// definition. The parts that differ between systems come from each system's entry point.
#ifndef FERROBOX_CLI_HELP_TEXT_H_
#define FERROBOX_CLI_HELP_TEXT_H_

#include <string>

namespace CLI {  // NOLINT(readability-identifier-naming): CLI11's own name
class App;
}

namespace cli {

class CommandDefinition;

// The texts of the help that differ between systems; sentences, unwrapped.
struct SystemHelp {
  const char* stopRequests;       // what a request to stop does while packing
  const char* paths;              // how FOLDER and PACKAGE are read
  const char* interruptedStatus;  // the exit status after a request to stop
};

// The usage lines that bad usage prints: one per command, then --version and help.
std::string UsageText(const CommandDefinition& definition);

// The whole of --help's text: usage, the commands, the rules for names and the exit statuses.
std::string HelpText(const CommandDefinition& definition);

// One command's help: its synopsis, options and exit statuses.
std::string CommandHelpText(const CommandDefinition& definition, const CLI::App& command);

// text wrapped to width columns, every line after the first indented by indent spaces
// (the first by firstIndent); paragraphs (blank lines) kept.
std::string Wrap(const std::string& text, std::size_t width, std::size_t indent,
                 std::size_t firstIndent);

}  // namespace cli

#endif  // FERROBOX_CLI_HELP_TEXT_H_
