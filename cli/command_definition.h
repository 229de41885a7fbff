// ferrobox-cli's command-line definition: its commands, their operands and options, and the texts
// that explain them. The parser, --help, the man page and the shell completions all read it, so
// they cannot disagree. Owned by one run; one thread. Building it does not fail.
#ifndef FERROBOX_CLI_COMMAND_DEFINITION_H_
#define FERROBOX_CLI_COMMAND_DEFINITION_H_

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/help_text.h"

namespace cli {

// What a command says about itself beyond its options.
struct CommandTexts {
  std::string description;  // paragraphs, separated by blank lines; unwrapped
  std::string exitStatus;   // one sentence per status
};

// The values the parser fills, as given on the command line.
struct ParsedValues {
  bool version = false;
  bool man = false;        // hidden: print the man page
  std::string completion;  // hidden: print the completion script for this shell
  std::string helpTopic;   // help's COMMAND
  std::string folder;      // list's and pack's FOLDER, check's optional FOLDER
  std::string package;     // check's PACKAGE, pack's -o PACKAGE
  bool packageGiven = false;
  std::vector<std::string> ticks, unticks;
  bool json = false;
  bool quiet = false;
  std::string oldPackage, newPackage;  // diff's OLD and NEW
  std::string maxSize;                 // check's --max-size BYTES, as given
  std::string against;                 // check's --against OLD
  std::optional<double> maxGrowth;     // check's --max-growth PERCENT
  std::string format = "plain";        // check's --format
  std::string host;                    // check's --host, empty when not given
};

class CommandDefinition {
 public:
  explicit CommandDefinition(const SystemHelp& system);
  // The parser writes into this object's own values.
  CommandDefinition(const CommandDefinition&) = delete;
  CommandDefinition& operator=(const CommandDefinition&) = delete;

  CLI::App& App() { return *m_app; }
  const CLI::App& App() const { return *m_app; }
  ParsedValues& Values() { return m_values; }
  const SystemHelp& System() const { return m_system; }

  // The commands in the order help lists them (help itself last).
  std::vector<const CLI::App*> Commands() const;
  const CLI::App* Command(const std::string& name) const;
  // A command's texts; empty ones for help.
  CommandTexts Texts(const std::string& command) const;

  // The options a user sees (the hidden ones left out), in definition order.
  static std::vector<const CLI::Option*> VisibleOptions(const CLI::App& app);
  static std::vector<const CLI::Option*> Operands(const CLI::App& app);

 private:
  SystemHelp m_system;
  ParsedValues m_values;
  std::unique_ptr<CLI::App> m_app;
};

// The option as help shows it: "-o, --output PACKAGE", "--json", "FOLDER".
std::string OptionHeading(const CLI::Option& option);
// All of the option's spellings: "-o", "--output".
std::vector<std::string> OptionSpellings(const CLI::Option& option);
// Whether the option repeats ("--tick NAME...").
bool OptionRepeats(const CLI::Option& option);
// The command's synopsis without the program's name: "pack FOLDER [-o PACKAGE] ...".
std::string Synopsis(const CLI::App& command);

}  // namespace cli

#endif  // FERROBOX_CLI_COMMAND_DEFINITION_H_
