// ferrobox-cli's arguments: which command, and its paths and options, checked before anything
// is read. The command-line definition parses them; bad usage is said on standard error, with
// the usage and a near command or option where there is one; the parse then gives the exit
// status.
#ifndef FERROBOX_CLI_ARGUMENTS_H_
#define FERROBOX_CLI_ARGUMENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_definition.h"
#include "cli/output.h"

namespace cli {

struct Arguments {
  enum class Command { kHelp, kVersion, kMan, kCompletion, kList, kPack, kCheck, kDiff };
  Command command = Command::kHelp;
  std::string helpTopic;             // kHelp: the command whose help, or empty for all
  std::string shell;                 // kCompletion: bash, powershell or zsh
  std::u16string folder;             // list's and pack's FOLDER, check's optional FOLDER: absolute
  std::u16string package;            // check's PACKAGE, pack's -o PACKAGE (empty: the default)
  std::vector<std::string> ticks;    // --tick NAMEs, as given
  std::vector<std::string> unticks;  // --untick NAMEs
  std::u16string oldPackage;         // diff's OLD, check's --against OLD (empty: none): absolute
  std::u16string newPackage;         // diff's NEW: absolute
  std::optional<std::uint64_t> maxSize;  // check's --max-size, in bytes
  std::optional<double> maxGrowth;       // check's --max-growth, in percent
  enum class Format { kPlain, kSarif, kGithub };
  Format format = Format::kPlain;  // check's --format
  std::string host;                // check's --host: x86, x64 or arm64; empty for none
};

// A --max-size value: digits, then optionally K, M or G (powers of 1024, either case, an optional
// trailing B or iB); nullopt when it is not one or does not fit.
std::optional<std::uint64_t> ParseByteCount(const std::string& text);

// Reads arguments (the program's name left out, UTF-8) into *parsed through definition; --json
// and --quiet go to output. Returns 0, or the exit status (2) after saying what is wrong.
int ParseArguments(const std::vector<std::string>& arguments, CommandDefinition& definition,
                   Output& output, Arguments* parsed);

// The candidate nearest to word, when it is near enough to be a slip of the fingers; else empty.
std::string NearMiss(const std::string& word, const std::vector<std::string>& candidates);

// A --tick or --untick NAME as list prints names: backslashes between components.
std::u16string ProductName(const std::string& argument);

}  // namespace cli

#endif  // FERROBOX_CLI_ARGUMENTS_H_
