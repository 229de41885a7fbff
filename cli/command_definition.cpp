/*
 * Holds the command line as one CLI11 tree, built in the constructor, and answers questions about
 * it. Parsing writes into the value fields the options are bound to, and the caller reads them
 * afterwards. The functions below walk the same tree to give spellings, headings and synopses, so
 * an option added in the constructor shows up in them by itself. The longer descriptions and exit
 * statuses are kept apart from the tree and have to be kept in step by hand.
 */
#include "cli/command_definition.h"

#include "resources/resource.h"

namespace cli {

namespace {

// In these texts a blank line parts paragraphs, and there are no other line breaks, which leaves
// the wrapping to whoever prints them. Adjacent literals are joined as they stand, so each piece
// needs its space at the end.
constexpr char kListDescription[] =
    "Prints every file below FOLDER in walk order, one per line: the tick mark it starts with "
    "([x] packed, [ ] left out), size in whole kilobytes, date of last change (UTC) and the name "
    "relative to FOLDER, with backslashes between components; after the name of a file that "
    "starts unticked, why: a build artefact, a line of FOLDER/.ferroboxignore, an earlier package "
    "(below FOLDER's top, one named *.zip), or a file that looks like a secret (keys, key stores, "
    ".env files, credentials). A folder that cannot be read is marked so.\n\n"
    "Each folder's entries come in one order on every system: by name, compared after "
    "upper-casing, as NTFS lists them. A name Windows cannot unpack (a device name such as CON or "
    "aux.txt, a final full stop or space, < > : \" | ? * or a control character, or the later of "
    "two names equal but for case) starts unticked, marked (cannot be unpacked on Windows: why); "
    "pack refuses it when ticked.";

// DESCRIPTOR_ENTRY_NAME is joined in by the compiler and therefore has to be a macro for a string
// literal; a constant array would not compile here.
constexpr char kPackDescription[] =
    "Packs the files that list ticks into one ZIP package: the plugin descriptor reduced "
    "to " DESCRIPTOR_ENTRY_NAME
    " first, then every file under a folder named after FOLDER. Prints the package path, the "
    "number of entries and the size. After a pack, standard error names each file left out for a "
    "risk (a name Windows cannot unpack, a file that looks like a secret, a link to outside the "
    "folder) with its reason.\n\n"
    "Packing the same files again gives the same bytes. With SOURCE_DATE_EPOCH set (seconds since "
    "1970), later file times are stored as that time, all of them in UTC. An existing package is "
    "replaced only when the new one is complete; a link is followed and its target replaced, "
    "keeping its permissions. A destination that is not a regular file is refused.";

// "Larger" and "above" are meant strictly, as CheckBudgets compares: a package of exactly BYTES is
// no finding.
constexpr char kCheckDescription[] =
    "Reads PACKAGE as the host will: " DESCRIPTOR_ENTRY_NAME
    " first, well-formed and reduced; every other entry under one top folder; no name twice, also "
    "without regard to case; no name pack refuses; every entry's data read through against its "
    "CRC-32 and sizes; every local header agreeing with the central directory; no encryption; no "
    "earlier package, build artefact or secret inside. With FOLDER, also whether PACKAGE is what "
    "pack would write now. Every finding goes to standard error.\n\n"
    "Windows images and type libraries, known by their content: no image that is not "
    "well-formed and no type library that cannot be read; images of one machine only; no "
    "import that neither the package (beside the importer, or in the top folder) nor Windows "
    "has, the Visual C++ runtime named as such; no COM server without a type library. With "
    "--host, no DLL that a process of that machine cannot load. A descriptor id in class-id form "
    "that no type library's first component class has is a note, which does not fail check.\n\n"
    "Budgets: with --max-size, a package file larger than BYTES is a finding; with --against, the "
    "growth of the package file since OLD is printed, and with --max-growth too, a growth above "
    "PERCENT is a finding. --format sarif prints a SARIF 2.1.0 log on standard output, and "
    "--format github one GitHub Actions annotation line per finding; --json cannot be combined "
    "with either.";

constexpr char kDiffDescription[] =
    "Compares two packages of a plugin: the entries added, removed and changed (a changed entry's "
    "CRC-32 or size differs), with their sizes and compressed sizes before and after; the "
    "version of " DESCRIPTOR_ENTRY_NAME
    " in each; and the totals (entries, bytes, compressed bytes and the package files' sizes) "
    "with the growth in percent. Names are compared as stored, letter case counting.";

// The parent app owns the new command, so the pointer returned is good only while that app lives.
// Commands go through here so that paths starting with a slash and the help wording are treated
// alike in each.
CLI::App* AddCommand(CLI::App& app, const char* name, const char* summary) {
  CLI::App* command = app.add_subcommand(name, summary);
  command->allow_windows_style_options(false);
  command->set_help_flag("-h,--help", "print this command's help");
  return command;
}

}  // namespace

CommandDefinition::CommandDefinition(const SystemHelp& system)
    : m_system(system),
      m_app(
          std::make_unique<CLI::App>("Lists, packs and checks a plugin folder.", "ferrobox-cli")) {
  CLI::App& app = *m_app;
  // CLI11 keeps references to these fields and writes through them during the parse, so the values
  // must stay at the same address for as long as the app is used.
  ParsedValues& v = m_values;
  // CLI11 reads "/name" as an option on Windows by default; there it is a path (also the Linux
  // paths that Wine hands over), and ours are never written that way.
  app.allow_windows_style_options(false);
  app.set_help_flag("-h,--help", "print this help");
  // Plain flags that only set a value: nothing is printed during the parse, and acting on them is
  // left to the reader of the values.
  app.add_flag("--version", v.version, "print the release version and the libraries built in");
  // Hidden (no group): the build makes the man page and the completions with them.
  app.add_flag("--man", v.man, "print the man page")->group("");
  app.add_option("--completion", v.completion, "print the completion script")
      ->check(CLI::IsMember({"bash", "powershell", "zsh"}))
      ->group("");
  // None is allowed so that --version can stand alone. The maximum of one also makes "help pack"
  // work: once help is taken, pack is no longer matched as a command and becomes help's COMMAND.
  app.require_subcommand(0, 1);

  // The commands share fields such as folder, package and json. This does no harm, since at most
  // one command is parsed in a run.
  CLI::App* list = AddCommand(app, "list", "print every file below FOLDER, its tick and why");
  list->add_option("FOLDER", v.folder, "the plugin folder")->required();
  list->add_flag("--json", v.json, "print one JSON document instead");

  CLI::App* pack = AddCommand(app, "pack", "pack the ticked files into one ZIP package");
  pack->add_option("FOLDER", v.folder, "the plugin folder")->required();
  // The callback runs when the option is given, which tells an empty PACKAGE from no -o at all.
  // Check's PACKAGE operand writes the same field without setting packageGiven.
  pack->add_option("-o,--output", v.package,
                   "where to write it (default: FOLDER/<folder name>.zip)")
      ->type_name("PACKAGE")
      ->each([&v](const std::string&) { v.packageGiven = true; });
  // An option bound to a list would otherwise swallow the words after it: in "--tick a.txt FOLDER"
  // the folder would become a second name. Several names need several --tick.
  pack->add_option("--tick", v.ticks,
                   "pack NAME although it starts unticked (name as list prints it)")
      ->type_name("NAME")
      ->allow_extra_args(false);
  // Takes one name each time, for the same reason as --tick.
  pack->add_option("--untick", v.unticks, "leave NAME out")
      ->type_name("NAME")
      ->allow_extra_args(false);
  pack->add_flag("--json", v.json, "print one JSON document instead");
  pack->add_flag("-q,--quiet", v.quiet,
                 "print neither the summary nor the files left out for a risk; errors still show");

  // Bare words fill the operands in the order they are added, so PACKAGE must stay before FOLDER.
  // FOLDER is not required, and Synopsis shows it in brackets for that.
  CLI::App* check = AddCommand(app, "check", "check PACKAGE as the host reads it");
  check->add_option("PACKAGE", v.package, "the package to read")->required();
  check->add_option("FOLDER", v.folder, "the plugin folder it should be a fresh pack of");
  check->add_flag("--json", v.json, "print one JSON document instead");
  check
      ->add_option("--format", v.format, "how findings are printed: plain, sarif or github")
      // The help names the choices itself; the parser's own note would crowd the synopsis.
      ->check(CLI::IsMember({"plain", "sarif", "github"}).description(""))
      ->type_name("FORMAT");
  // The suffixes are powers of 1024 in ParseByteCount, so 20M is 20971520 bytes.
  check
      ->add_option("--max-size", v.maxSize,
                   "a finding when the package file is larger (bytes, or with K, M or G)")
      ->type_name("BYTES");
  check->add_option("--against", v.against, "the earlier package to measure growth from")
      ->type_name("OLD");
  // The tie to --against is not declared to CLI11. Without OLD, CheckBudgets returns before it
  // looks at this limit.
  check
      ->add_option("--max-growth", v.maxGrowth,
                   "with --against, a finding when the package grew by more (percent)")
      ->type_name("PERCENT");
  // These names must match the ones Check compares with: a machine added only here would be
  // accepted and then treated as no --host at all.
  check
      ->add_option("--host", v.host,
                   "a finding for each DLL that a process of this machine cannot load: x86, x64 "
                   "or arm64")
      ->check(CLI::IsMember({"x86", "x64", "arm64"}).description(""))
      ->type_name("MACHINE");

  CLI::App* diff = AddCommand(app, "diff", "compare two packages: entries, version and totals");
  diff->add_option("OLD", v.oldPackage, "the earlier package")->required();
  diff->add_option("NEW", v.newPackage, "the later package")->required();
  diff->add_flag("--json", v.json, "print one JSON document instead");

  // COMMAND is not checked against the commands here, so any word gets through the parse. The list
  // in its description is written by hand and needs each new command added.
  CLI::App* help = AddCommand(app, "help", "print the help of COMMAND, or this help");
  help->add_option("COMMAND", v.helpTopic, "list, pack, check, diff or help");
}

std::vector<const CLI::App*> CommandDefinition::Commands() const {
  std::vector<const CLI::App*> commands;
  // Without a filter CLI11 returns only the commands found on the parsed command line; a filter
  // that accepts all gives the whole definition, in the order the commands were added.
  for (const CLI::App* command : m_app->get_subcommands([](const CLI::App*) { return true; })) {
    commands.push_back(command);
  }
  return commands;
}

// The name must match exactly; nullptr when there is no such command. The pointer belongs to the
// app.
const CLI::App* CommandDefinition::Command(const std::string& name) const {
  for (const CLI::App* command : Commands()) {
    if (command->get_name() == name) return command;
  }
  return nullptr;
}

CommandTexts CommandDefinition::Texts(const std::string& command) const {
  if (command == "list") {
    return {kListDescription,
            "0 listed; 1 the walk failed, or .ferroboxignore cannot be read whole; 2 bad usage, or "
            "FOLDER is not a readable folder."};
  }
  if (command == "pack") {
    // Both texts end in wording that depends on the system. The first is added as a paragraph of
    // its own, the second continues the list of statuses after a semicolon, so it has to read as
    // one more item.
    return {std::string(kPackDescription) + "\n\n" + m_system.stopRequests,
            std::string("0 packed; 1 packing failed (the reason goes to standard error) or "
                        "standard output could not be written; 2 bad usage; 3 the package was "
                        "written but ticked files were left out (each is named on standard "
                        "error); ") +
                m_system.interruptedStatus};
  }
  if (command == "check") {
    return {kCheckDescription,
            "0 all holds (notes aside); 1 at least one finding that is not a note; 2 bad usage, a "
            "PACKAGE that cannot be read, or a "
            "FOLDER that is not a readable folder."};
  }
  if (command == "diff") {
    return {kDiffDescription,
            "0 compared, whatever the differences; 1 a package cannot be read; 2 bad usage."};
  }
  // For help, and for a name that is no command, both texts are empty.
  return {};
}

// Options with an empty group, --man and --completion, are left out, and so are operands. The help
// flag does pass, which is why Synopsis has to skip it.
std::vector<const CLI::Option*> CommandDefinition::VisibleOptions(const CLI::App& app) {
  return app.get_options([](const CLI::Option* option) {
    return !option->get_positional() && !option->get_group().empty();
  });
}

std::vector<const CLI::Option*> CommandDefinition::Operands(const CLI::App& app) {
  return app.get_options([](const CLI::Option* option) { return option->get_positional(); });
}

// CLI11 stores names without their dashes, so they are put back here. Short names come first, and
// Synopsis relies on this when it takes the front one.
std::vector<std::string> OptionSpellings(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// True for options bound to a list, such as --tick. Turning extra arguments off limits what one
// use takes, not how often the option may be given.
bool OptionRepeats(const CLI::Option& option) { return option.get_items_expected_max() > 1; }

// Gives "-o, --output PACKAGE" for an option with a value, "-q, --quiet" for a flag and the bare
// name for an operand.
std::string OptionHeading(const CLI::Option& option) {
  if (option.get_positional()) return option.get_name();
  std::string heading;
  for (const std::string& name : OptionSpellings(option)) {
    heading += (heading.empty() ? "" : ", ") + name;
  }
  // A flag expects no value, so its maximum is 0 and no type name follows.
  if (option.get_expected_max() > 0) heading += " " + option.get_type_name();
  return heading;
}

// For pack this gives: pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]... [--json] [-q].
// Operands come first, and the program's name is not included.
std::string Synopsis(const CLI::App& command) {
  std::string text = command.get_name();
  for (const CLI::Option* operand : CommandDefinition::Operands(command)) {
    text += operand->get_required() ? " " + operand->get_name() : " [" + operand->get_name() + "]";
  }
  for (const CLI::Option* option : CommandDefinition::VisibleOptions(command)) {
    if (option == command.get_help_ptr()) continue;
    const std::vector<std::string> names = OptionSpellings(*option);
    // There is a first spelling to take, since VisibleOptions leaves out the operands and what
    // remains has a dashed name.
    std::string shown = names.front();
    if (option->get_expected_max() > 0) shown += " " + option->get_type_name();
    text += " [" + shown + "]" + (OptionRepeats(*option) ? "..." : "");
  }
  return text;
}

}  // namespace cli
