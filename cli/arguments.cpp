#include "cli/arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cli/help_text.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace cli {

namespace {

int Usage(const CommandDefinition& definition, Output& output) {
  output.Err("%s", UsageText(definition).c_str());
  return 2;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from a to b.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::vector<std::string> CommandNames(const CommandDefinition& definition) {
  std::vector<std::string> names;
  for (const CLI::App* command : definition.Commands()) names.push_back(command->get_name());
  return names;
}

// "'pak' is not a command; did you mean 'pack'?", and the usage.
int UnknownCommand(const std::string& word, const CommandDefinition& definition, Output& output) {
  const std::string near = NearMiss(word, CommandNames(definition));
  output.Err("ferrobox-cli: '%s' is not a command%s\n", Printable(word).c_str(),
             near.empty() ? "" : ("; did you mean '" + near + "'?").c_str());
  return Usage(definition, output);
}

// After an option the command does not take, the one it may have meant.
void SuggestOptions(const std::vector<std::string>& arguments, const CLI::App& command,
                    Output& output) {
  std::vector<std::string> spellings;
  for (const CLI::Option* option : command.get_options()) {
    for (std::string& name : OptionSpellings(*option)) spellings.push_back(std::move(name));
  }
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument.rfind("--", 0) != 0) continue;
    const std::string name = argument.substr(0, argument.find('='));
    if (std::find(spellings.begin(), spellings.end(), name) != spellings.end()) continue;
    const std::string near = NearMiss(name, spellings);
    if (!near.empty()) output.Err("ferrobox-cli: did you mean '%s'?\n", near.c_str());
  }
}

// A FOLDER or PACKAGE argument as an absolute, lexically normal path of this system. Empty, with
// the reason in *error, for an empty path or, where a backslash may be part of a name, one holding
// a backslash: every layer below reads a backslash as a separator, so such a path would name
// another file.
std::u16string CommandLinePath(const std::string& argument, std::string* error) {
  if (argument.empty()) {
    *error = "an empty path";
    return {};
  }
  if (platform::BackslashIsNameCharacter() && argument.find('\\') != std::string::npos) {
    *error = Printable(argument) + " holds a backslash, which cannot be used in a path here";
    return {};
  }
  return platform::AbsolutePath(platform::Utf8ToUtf16(argument));
}

// The FOLDER argument as a path, or empty after saying why it cannot be read.
std::u16string FolderArgument(const std::string& argument, Output& output) {
  std::string error;
  const std::u16string folder = CommandLinePath(argument, &error);
  if (folder.empty()) {
    output.Err("ferrobox-cli: %s\n", error.c_str());
    return {};
  }
  if (!platform::IsReadableFolder(folder)) {
    output.Err("ferrobox-cli: %s is not a readable folder\n", Printable(argument).c_str());
    return {};
  }
  return folder;
}

// A PACKAGE-like operand as a path into *path; 0, or 2 after saying why not.
int PackageArgument(const std::string& argument, const char* what, Output& output,
                    std::u16string* path) {
  std::string error;
  *path = CommandLinePath(argument, &error);
  if (!path->empty()) return 0;
  output.Err("ferrobox-cli: %s%s\n", what, error.c_str());
  return 2;
}

// check's budgets and format; 0, or 2 after saying what is wrong.
int CheckOptions(const ParsedValues& values, Output& output, Arguments* parsed) {
  if (!values.maxSize.empty()) {
    parsed->maxSize = ParseByteCount(values.maxSize);
    if (!parsed->maxSize) {
      output.Err("ferrobox-cli: --max-size: %s is not a size in bytes (such as 5000000 or 20M)\n",
                 Printable(values.maxSize).c_str());
      return 2;
    }
  }
  if (values.maxGrowth && values.against.empty()) {
    output.Err("ferrobox-cli: --max-growth needs --against OLD\n");
    return 2;
  }
  if (values.maxGrowth && !(*values.maxGrowth >= 0 && std::isfinite(*values.maxGrowth))) {
    output.Err("ferrobox-cli: --max-growth: %g is not a percentage of 0 or more\n",
               *values.maxGrowth);
    return 2;
  }
  parsed->maxGrowth = values.maxGrowth;
  parsed->host = values.host;
  if (values.format != "plain" && values.json) {
    output.Err("ferrobox-cli: --json and --format %s cannot be combined\n", values.format.c_str());
    return 2;
  }
  parsed->format = values.format == "sarif"    ? Arguments::Format::kSarif
                   : values.format == "github" ? Arguments::Format::kGithub
                                               : Arguments::Format::kPlain;
  if (values.against.empty()) return 0;
  return PackageArgument(values.against, "--against: ", output, &parsed->oldPackage);
}

// The paths of the command parsed, checked; 0 or 2.
int CheckPaths(const ParsedValues& values, Output& output, Arguments* parsed) {
  std::string error;
  if (parsed->command == Arguments::Command::kDiff) {
    if (PackageArgument(values.oldPackage, "", output, &parsed->oldPackage) != 0) return 2;
    return PackageArgument(values.newPackage, "", output, &parsed->newPackage);
  }
  if (parsed->command == Arguments::Command::kCheck) {
    if (CheckOptions(values, output, parsed) != 0) return 2;
    parsed->package = CommandLinePath(values.package, &error);
    if (parsed->package.empty()) {
      output.Err("ferrobox-cli: %s\n", error.c_str());
      return 2;
    }
    if (values.folder.empty()) return 0;
  } else if (values.packageGiven) {
    parsed->package = CommandLinePath(values.package, &error);
    if (parsed->package.empty()) {
      output.Err("ferrobox-cli: -o: %s\n", error.c_str());
      return 2;
    }
  }
  parsed->folder = FolderArgument(values.folder, output);
  return parsed->folder.empty() ? 2 : 0;
}

}  // namespace

std::string NearMiss(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = 3;  // two slips at most
  for (const std::string& candidate : candidates) {
    const std::size_t distance = EditDistance(word, candidate);
    if (distance < bestDistance && distance < candidate.size() / 2 + 1) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

int ParseArguments(const std::vector<std::string>& arguments, CommandDefinition& definition,
                   Output& output, Arguments* parsed) {
  if (arguments.empty()) return Usage(definition, output);
  if (arguments[0].empty() || (arguments[0][0] != '-' && !definition.Command(arguments[0]))) {
    return UnknownCommand(arguments[0], definition, output);
  }
  CLI::App& app = definition.App();
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    const std::vector<CLI::App*> commands = app.get_subcommands();
    parsed->command = Arguments::Command::kHelp;
    if (!commands.empty()) parsed->helpTopic = commands.front()->get_name();
    return 0;
  } catch (const CLI::ParseError& error) {
    const std::vector<CLI::App*> commands = app.get_subcommands();
    const CLI::App* command = commands.empty() ? &app : commands.front();
    std::string message = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
      // The parser's own text names them last first.
      message = "not expected:";
      for (const std::string& extra : command->remaining()) message += " " + extra;
    }
    output.Err("ferrobox-cli: %s\n", Printable(message).c_str());
    SuggestOptions(arguments, *command, output);
    if (command == &app) return Usage(definition, output);
    output.Err("usage: ferrobox-cli %s\n", Synopsis(*command).c_str());
    return 2;
  }
  const ParsedValues& values = definition.Values();
  if (values.json) output.WantJson();
  if (values.quiet) output.WantQuiet();
  const std::vector<CLI::App*> commands = app.get_subcommands();
  if (commands.empty()) {
    // Options of the program itself, each alone.
    if (arguments.size() == 1 && values.version) {
      parsed->command = Arguments::Command::kVersion;
    } else if (arguments.size() == 1 && values.man) {
      parsed->command = Arguments::Command::kMan;
    } else if (!values.completion.empty() && !values.version && !values.man) {
      parsed->command = Arguments::Command::kCompletion;
      parsed->shell = values.completion;
    } else {
      return Usage(definition, output);
    }
    return 0;
  }
  const std::string name = commands.front()->get_name();
  if (name == "help") {
    if (!values.helpTopic.empty() && !definition.Command(values.helpTopic)) {
      return UnknownCommand(values.helpTopic, definition, output);
    }
    parsed->command = Arguments::Command::kHelp;
    parsed->helpTopic = values.helpTopic;
    return 0;
  }
  parsed->command = name == "list"   ? Arguments::Command::kList
                    : name == "pack" ? Arguments::Command::kPack
                    : name == "diff" ? Arguments::Command::kDiff
                                     : Arguments::Command::kCheck;
  parsed->ticks = values.ticks;
  parsed->unticks = values.unticks;
  return CheckPaths(values, output, parsed);
}

std::optional<std::uint64_t> ParseByteCount(const std::string& text) {
  std::size_t digits = 0;
  std::uint64_t value = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[digits] - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (digits == 0) return std::nullopt;
  std::string suffix;
  for (std::size_t i = digits; i < text.size(); ++i) {
    suffix += static_cast<char>(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]);
  }
  int shift = 0;
  if (!suffix.empty() && suffix != "B") {
    const std::string unit = suffix.substr(1);
    if (!unit.empty() && unit != "B" && unit != "IB") return std::nullopt;
    shift = suffix[0] == 'K' ? 10 : suffix[0] == 'M' ? 20 : suffix[0] == 'G' ? 30 : -1;
    if (shift < 0) return std::nullopt;
  }
  if (value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

std::u16string ProductName(const std::string& argument) {
  std::u16string name = platform::Utf8ToUtf16(argument);
  for (char16_t& c : name) {
    if (c == u'/') c = u'\\';
  }
  return name;
}

}  // namespace cli
