/*
 * Lays out the help texts for an 80-column terminal from the command-line definition. HelpText
 * covers the whole program and CommandHelpText one command; both build their tables with
 * OptionLine, which sets a heading beside its description. The line breaking is done by Wrap,
 * which ends its result with a newline, so callers add one more only where they want a blank line.
 */
#include "cli/help_text.h"

#include <sstream>
#include <vector>

#include "cli/command_definition.h"

namespace cli {

namespace {

constexpr std::size_t kWidth = 80;
// The column at which descriptions start, counted from 0.
constexpr std::size_t kOptionColumn = 26;

constexpr char kNames[] =
    "Files and folders whose names begin with a full stop are not listed. Names longer than 259 "
    "characters or holding a backslash cannot be packed; they are reported and left out. Control "
    "characters and bytes that are not UTF-8 in printed names are shown escaped, as \\xNN "
    "(\\u00NN for the C1 controls), so that a name cannot act on the terminal.";

// "  -o, --output PACKAGE    where to write it", wrapped.
std::string OptionLine(const std::string& heading, const std::string& description) {
  std::string line = "  " + heading;
  // Two spaces must remain between heading and description, so a heading of at most 22 characters
  // fits beside it: 2 + 22 + 2 = 26.
  if (line.size() + 2 > kOptionColumn) {
    line += "\n";
    return line + Wrap(description, kWidth, kOptionColumn, kOptionColumn);
  }
  // The check above keeps the line at 24 characters or fewer, so the subtraction cannot go below
  // zero. "-o, --output PACKAGE" makes a line of 22 and gets 4 spaces.
  line.append(kOptionColumn - line.size(), ' ');
  return line + Wrap(description, kWidth, kOptionColumn, kOptionColumn);
}

}  // namespace

// Fills lines word by word. indent is written at the start of each further line; firstIndent is
// only counted, as the column at which the caller's own text already ends. Lengths are in bytes,
// so a letter outside ASCII counts as more than one column.
std::string Wrap(const std::string& text, std::size_t width, std::size_t indent,
                 std::size_t firstIndent) {
  // Paragraphs are separated by blank lines; inside one, line breaks are spaces.
  std::vector<std::string> paragraphs(1);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      // A new paragraph opens only after one that has text, so several blank lines count as one
      // and leading ones as none.
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back() += (paragraphs.back().empty() ? "" : " ") + line;
    }
  }
  std::string out;
  std::size_t column = firstIndent;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) {
      out += "\n\n" + std::string(indent, ' ');
      column = indent;
    }
    bool lineStart = true;
    std::istringstream words(paragraphs[i]);
    for (std::string word; words >> word;) {
      // The 1 is the space before the word. At column 75 of 80 a word of 4 still fits (75 + 1 + 4
      // = 80), while one of 5 moves down. A word at a line's start is never moved, so one longer
      // than the line runs over instead of leaving an empty line.
      if (!lineStart && column + 1 + word.size() > width) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
        lineStart = true;
      }
      if (!lineStart) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      lineStart = false;
    }
  }
  // Empty text gives just the newline.
  return out + "\n";
}

std::string UsageText(const CommandDefinition& definition) {
  std::string text;
  for (const CLI::App* command : definition.Commands()) {
    // The seven spaces are as wide as "usage: ", so the synopses line up.
    text += (text.empty() ? "usage: " : "       ") + std::string("ferrobox-cli ") +
            Synopsis(*command) + "\n";
  }
  // --version is an option of the program and not a command, so the loop does not reach it.
  return text + "       ferrobox-cli --version\n";
}

std::string HelpText(const CommandDefinition& definition) {
  std::string text =
      UsageText(definition) + "\n" + definition.App().get_description() + "\n\ncommands:\n";
  for (const CLI::App* command : definition.Commands()) {
    text += OptionLine(command->get_name(), command->get_description());
  }
  text += "\noptions:\n";
  for (const CLI::Option* option : CommandDefinition::VisibleOptions(definition.App())) {
    text += OptionLine(OptionHeading(*option), option->get_description());
  }
  text += "\n" + Wrap(definition.System().paths, kWidth, 0, 0) + "\n" + Wrap(kNames, kWidth, 0, 0) +
          "\n";
  text += "exit status:\n";
  for (const CLI::App* command : definition.Commands()) {
    const std::string status = definition.Texts(command->get_name()).exitStatus;
    // A command without a status text, such as help, gets no line.
    if (!status.empty()) text += OptionLine(command->get_name(), status);
  }
  return text +
         "\n'ferrobox-cli help COMMAND' prints a command's options; 'man ferrobox-cli' tells "
         "all.\n";
}

std::string CommandHelpText(const CommandDefinition& definition, const CLI::App& command) {
  std::string text = "usage: ferrobox-cli " + Synopsis(command) + "\n\n";
  const std::vector<const CLI::Option*> operands = CommandDefinition::Operands(command);
  if (!operands.empty()) {
    text += "operands:\n";
    for (const CLI::Option* operand : operands) {
      text += OptionLine(operand->get_name(), operand->get_description());
    }
  }
  text += "\noptions:\n";
  for (const CLI::Option* option : CommandDefinition::VisibleOptions(command)) {
    text += OptionLine(OptionHeading(*option), option->get_description());
  }
  const std::string status = definition.Texts(command.get_name()).exitStatus;
  // "exit status: " takes 13 columns, which Wrap has to count on the first line; further lines
  // start at the margin.
  if (!status.empty()) text += "\nexit status: " + Wrap(status, kWidth, 0, 13);
  return text;
}

}  // namespace cli
