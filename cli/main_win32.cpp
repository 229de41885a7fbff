/*
 * Converts the wide command line to UTF-8 and passes it, with this system's help texts, to
 * RunCommandLine, whose result is the exit status.
 */
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "platform/text.h"

// The wide arguments carry every name exactly, whatever the ANSI code page can represent.
int wmain(int argc, wchar_t** argv) {
  static constexpr cli::SystemHelp kHelp = {
      "On Ctrl+C, Ctrl+Break or closing the console while packing, the temporary files are "
      "removed and nothing is written.",
      "FOLDER and PACKAGE are paths of this system, with \\ or / between components. Relative "
      "paths start from the current folder.",
      "3221225786 (0xC000013A, the status of a program stopped by Ctrl+C) when interrupted.",
  };
  std::vector<std::string> arguments;
  // Starts at 1 to skip the program's name. Each wchar_t is a UTF-16 unit on Windows, so copying
  // them one by one into a u16string loses nothing.
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(platform::Utf16ToUtf8(
        std::u16string(argv[i], argv[i] + std::char_traits<wchar_t>::length(argv[i]))));
  }
  return cli::RunCommandLine(arguments, kHelp);
}
