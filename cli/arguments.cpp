#include "cli/arguments.h"

#include "cli/help_text.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace cli {

namespace {

int Usage(Output& output) {
  output.Err("%s", kUsage);
  return 2;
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

// check PACKAGE [FOLDER] [--json].
int ParseCheck(const std::vector<std::string>& args, Output& output, Arguments* parsed) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json") {
      output.WantJson();
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.empty() || paths.size() > 2) return Usage(output);
  std::string error;
  parsed->package = CommandLinePath(paths[0], &error);
  if (parsed->package.empty()) {
    output.Err("ferrobox-cli: %s\n", error.c_str());
    return 2;
  }
  if (paths.size() == 2) {
    parsed->folder = FolderArgument(paths[1], output);
    if (parsed->folder.empty()) return 2;
  }
  return 0;
}

// pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]... [--json].
int ParsePack(const std::vector<std::string>& args, Output& output, Arguments* parsed) {
  std::string error;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "-o" && hasValue) {
      parsed->package = CommandLinePath(args[++i], &error);
      if (parsed->package.empty()) {
        output.Err("ferrobox-cli: -o: %s\n", error.c_str());
        return Usage(output);
      }
    } else if (args[i] == "--tick" && hasValue) {
      parsed->ticks.push_back(args[++i]);
    } else if (args[i] == "--untick" && hasValue) {
      parsed->unticks.push_back(args[++i]);
    } else if (args[i] == "--json") {
      output.WantJson();
    } else {
      return Usage(output);
    }
  }
  parsed->folder = FolderArgument(args[1], output);
  return parsed->folder.empty() ? 2 : 0;
}

}  // namespace

int ParseArguments(const std::vector<std::string>& args, Output& output, Arguments* parsed) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      parsed->command = Arguments::Command::kHelp;
      return 0;
    }
  }
  if (args.size() == 1 && args[0] == "--version") {
    parsed->command = Arguments::Command::kVersion;
    return 0;
  }
  if (args.size() < 2) return Usage(output);
  const std::string& command = args[0];
  if (command == "list") {
    if (args.size() == 3 && args[2] == "--json") {
      output.WantJson();
    } else if (args.size() != 2) {
      return Usage(output);
    }
    parsed->command = Arguments::Command::kList;
    parsed->folder = FolderArgument(args[1], output);
    return parsed->folder.empty() ? 2 : 0;
  }
  if (command == "check") {
    parsed->command = Arguments::Command::kCheck;
    return ParseCheck(args, output, parsed);
  }
  if (command != "pack") return Usage(output);
  parsed->command = Arguments::Command::kPack;
  return ParsePack(args, output, parsed);
}

std::u16string ProductName(const std::string& argument) {
  std::u16string name = platform::Utf8ToUtf16(argument);
  for (char16_t& c : name) {
    if (c == u'/') c = u'\\';
  }
  return name;
}

}  // namespace cli
