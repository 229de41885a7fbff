/*
 * Carries one command line from its arguments to the process's exit status. Run builds the
 * definition, has the arguments parsed against it, then prints a text itself or calls the chosen
 * command's function. Finish checks standard output and may replace the status, so it has to come
 * after the last write. Both work on the same Output, which Finish asks whether it failed.
 */
#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/arguments.h"
#include "cli/check_command.h"
#include "cli/completion_script.h"
#include "cli/diff_command.h"
#include "cli/list_command.h"
#include "cli/man_page.h"
#include "cli/output.h"
#include "cli/pack_command.h"
#include "packaging/library_versions.h"

namespace cli {

namespace {

int Run(const std::vector<std::string>& arguments, const SystemHelp& help, Output& output) {
  CommandDefinition definition(help);
  Arguments parsed;
  // A status other than 0 ends the run before a command is chosen; parsed is used only after a 0.
  if (const int status = ParseArguments(arguments, definition, output, &parsed); status != 0) {
    return status;
  }
  switch (parsed.command) {
    case Arguments::Command::kHelp:
      // A topic that names no command gives the whole program's help, still with status 0.
      if (const CLI::App* command = definition.Command(parsed.helpTopic)) {
        output.Out("%s", CommandHelpText(definition, *command).c_str());
      } else {
        output.Out("%s", HelpText(definition).c_str());
      }
      return 0;
    case Arguments::Command::kVersion:
      output.Out("ferrobox-cli %s\n%s\n", FERROBOX_VERSION, packaging::LibraryVersions().c_str());
      return 0;
    case Arguments::Command::kMan:
      output.Out("%s", ManPage(definition, FERROBOX_VERSION).c_str());
      return 0;
    case Arguments::Command::kCompletion:
      output.Out("%s", CompletionScript(definition, parsed.shell).c_str());
      return 0;
    case Arguments::Command::kList:
      return List(parsed.folder, output);
    case Arguments::Command::kPack:
      return Pack(parsed.folder, parsed.package, parsed.ticks, parsed.unticks, output);
    case Arguments::Command::kCheck:
      return Check({parsed.package, parsed.folder, parsed.maxSize, parsed.oldPackage,
                    parsed.maxGrowth, parsed.format, parsed.host},
                   output);
    case Arguments::Command::kDiff:
      return Diff(parsed.oldPackage, parsed.newPackage, output);
  }
  return 2;
}

// Output that cannot be written (a full disk, a closed pipe) must not pass for success.
int Finish(int status, Output& output) {
  // Buffered text may meet a full disk only when it is flushed, so the flush comes first and its
  // result counts too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || output.Failed()) {
    output.Err("ferrobox-cli: cannot write to standard output: %s\n", std::strerror(errno));
    // Statuses 0 and 3 become 1; another one, such as 2, is kept.
    return status == 0 || status == 3 ? 1 : status;
  }
  return status;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const SystemHelp& help) {
  Output output;
  const int status = Run(arguments, help, output);
  return Finish(status, output);
}

}  // namespace cli
