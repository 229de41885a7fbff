/*
 * Turns the wide arguments into the UTF-8 ones that the shared command runner takes, and returns
 * its result as the exit status.
 */
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/text.h"

// The wide arguments carry every name exactly, whatever the ANSI code page can represent.
int wmain(int argc, wchar_t** argv) {
  static constexpr cli::SystemHelp kHelp = {
      "       On Ctrl+C, Ctrl+Break or closing the console the temporary files are removed and\n"
      "       nothing is written.\n",
      "FOLDER and PACKAGE are paths of this system, with \\ or / between components. Relative\n"
      "paths start from the current folder.\n",
      "3221225786 (0xC000013A, the status of a\n"
      "program stopped by Ctrl+C) when interrupted.\n",
  };
  std::vector<std::string> arguments;
  // Starts at 1 because RunCommandLine expects the program's name left out.
  for (int i = 1; i < argc; ++i) {
    // wchar_t has 16 bits on Windows, so copying unit by unit into char16_t loses nothing.
    arguments.push_back(platform::Utf16ToUtf8(
        std::u16string(argv[i], argv[i] + std::char_traits<wchar_t>::length(argv[i]))));
  }
  return cli::RunCommandLine(arguments, kHelp);
}
