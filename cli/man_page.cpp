/*
 * Writes the manual page as roff source from the same command definition that drives the command
 * line, so options and synopses need no second copy. ManPage emits the sections in order;
 * OptionItem and Paragraphs make the repeated pieces, and Roff escapes text taken from the
 * definition. Requests and font changes are added around text that is already escaped, never
 * before.
 */
#include "cli/man_page.h"

#include <sstream>

#include "cli/command_definition.h"

namespace cli {

namespace {

// Text as roff reads it literally: backslashes and hyphens escaped, no line taken for a request.
std::string Roff(const std::string& text) {
  std::string out;
  // Starts true because a fragment may be placed at the start of a line.
  bool lineStart = true;
  for (const char c : text) {
    // A full stop or apostrophe at the start of a line would make roff read a request; \& prints
    // nothing but takes that first place. ".a-b" becomes "\&.a\-b".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// Paragraphs (blank lines between) as roff paragraphs.
std::string Paragraphs(const std::string& text) {
  // Each line is escaped on its own, and .PP is added outside Roff so that it stays a request.
  // "a", a blank line and "b" become "a", ".PP" and "b".
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    out += line.empty() ? ".PP\n" : Roff(line) + "\n";
  }
  return out;
}

// .TP with the option's heading in bold and its value in italics.
std::string OptionItem(const CLI::Option& option) {
  std::string heading;
  for (const std::string& name : OptionSpellings(option)) {
    heading += (heading.empty() ? "\\fB" : ", \\fB") + Roff(name) + "\\fR";
  }
  // A positional operand is shown by its name alone, in italics, replacing whatever the loop
  // gathered.
  if (option.get_positional()) heading = "\\fI" + Roff(option.get_name()) + "\\fR";
  // Flags take no value, so no type name follows them. An option --against with the type name OLD
  // gives \fB\-\-against\fR \fIOLD\fR.
  if (!option.get_positional() && option.get_expected_max() > 0) {
    heading += " \\fI" + Roff(option.get_type_name()) + "\\fR";
  }
  // .TP takes the one line after it as the tag, so the heading must not contain a line break.
  return ".TP\n" + heading + "\n" + Roff(option.get_description()) + "\n";
}

}  // namespace

std::string ManPage(const CommandDefinition& definition, const char* version) {
  const SystemHelp& system = definition.System();
  std::string page = ".TH FERROBOX\\-CLI 1 \"\" \"ferrobox " + Roff(version) +
                     "\" \"User Commands\"\n"
                     ".SH NAME\nferrobox\\-cli \\- list, pack and check a plugin folder\n"
                     ".SH SYNOPSIS\n";
  for (const CLI::App* command : definition.Commands()) {
    // .B sets only its own line in bold, so the synopsis follows on the next line in the normal
    // font; .br keeps the commands from being joined into one paragraph.
    page += ".B ferrobox\\-cli\n" + Roff(Synopsis(*command)) + "\n.br\n";
  }
  page += ".B ferrobox\\-cli \\-\\-version\n.SH DESCRIPTION\n" +
          Roff(definition.App().get_description()) +
          " It uses the same file list and packer as the desktop program, ferrobox(1).\n"
          ".SH OPTIONS\n";
  for (const CLI::Option* option : CommandDefinition::VisibleOptions(definition.App())) {
    page += OptionItem(*option);
  }
  page += ".SH COMMANDS\n";
  for (const CLI::App* command : definition.Commands()) {
    const CommandTexts texts = definition.Texts(command->get_name());
    page += ".SS " + Roff(Synopsis(*command)) + "\n";
    // Without a longer text the short description is used; the full stop is added here, so the
    // definition should leave it off.
    page += texts.description.empty() ? Roff(command->get_description()) + ".\n"
                                      : Paragraphs(texts.description);
    // Operands come before options, both in the layout of OptionItem.
    for (const CLI::Option* operand : CommandDefinition::Operands(*command)) {
      page += OptionItem(*operand);
    }
    for (const CLI::Option* option : CommandDefinition::VisibleOptions(*command)) {
      page += OptionItem(*option);
    }
    if (!texts.exitStatus.empty()) page += ".PP\nExit status: " + Roff(texts.exitStatus) + "\n";
  }
  // The fixed text here is already written in roff, with its hyphens and backslashes escaped by
  // hand. Only the system's sentences go through Roff; passing the whole string through it would
  // turn the requests into visible text.
  page += ".SH PATHS AND NAMES\n" + Roff(system.paths) +
          "\n.PP\nFiles and folders whose names begin with a full stop are not listed. Names "
          "longer than 259 characters or holding a backslash cannot be packed; they are "
          "reported and left out. Control characters and bytes that are not UTF\\-8 in printed "
          "names are shown escaped, as \\exNN (\\eu00NN for the C1 controls).\n"
          ".PP\n" +
          Roff(system.stopRequests) +
          "\n.SH ENVIRONMENT\n.TP\n\\fBSOURCE_DATE_EPOCH\\fR\nSeconds since 1970: later file "
          "times are stored as that time.\n"
          ".SH EXIT STATUS\n0 success; 1 packing failed, standard output could not be written, "
          "or check found faults; 2 bad usage; 3 the package was written but ticked files were "
          "left out; " +
          Roff(system.interruptedStatus) + "\n.SH SEE ALSO\nferrobox(1), tlbpeek(1), unzip(1)\n";
  return page;
}

}  // namespace cli
