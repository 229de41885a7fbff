#include "cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/default_tick.h"
#include "catalogue/exclusion_rules.h"
#include "catalogue/file_texts.h"
#include "catalogue/recursive_find.h"
#include "packaging/package_path.h"
#include "packaging/plugin_packer.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

constexpr char kUsage[] =
    "usage: ferrobox-cli list FOLDER\n"
    "       ferrobox-cli pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]...\n";

// The parts of the help between which the system's own texts stand.
constexpr char kHelpPacking[] =
    "\n"
    "list   Prints every file below FOLDER in walk order, one per line: the tick mark it starts\n"
    "       with ([x] packed, [ ] a build artefact left out), size in KB, date of last change\n"
    "       (UTC) and the name relative to FOLDER, with backslashes between components. A\n"
    "       package written earlier into FOLDER (below its top, one named *.zip) starts\n"
    "       unticked, marked (earlier package). A folder that cannot be read is marked so.\n"
    "pack   Packs the files that list ticks into one ZIP package: the plugin descriptor reduced\n"
    "       to vyxPluginInfo.xml first, then every file under a folder named after FOLDER.\n"
    "       -o PACKAGE    where to write it (default: FOLDER/<folder name>.zip)\n"
    "       --tick NAME   pack NAME although it starts unticked (name as list prints it)\n"
    "       --untick NAME leave NAME out\n"
    "       Prints the package path, the number of entries and the size. An existing package\n"
    "       is replaced only when the new one is complete; a link is followed and its target\n"
    "       replaced, keeping its permissions. A destination that is not a regular file is "
    "refused.\n";

constexpr char kHelpNames[] =
    "Files and folders whose names begin with a full stop are not listed. Names longer than\n"
    "259 characters or holding a backslash cannot be packed; they are reported and left out.\n"
    "Control characters and bytes that are not UTF-8 in printed names are shown escaped, as\n"
    "\\xNN (\\u00NN for the C1 controls), so that a name cannot act on the terminal.\n"
    "\n"
    "Exit status: 0 success; 1 packing failed (the reason goes to standard error) or standard\n"
    "output could not be written; 2 bad usage; 3 the package was written but ticked files were\n"
    "left out (each is named on standard error); ";

bool g_outputFailed = false;

std::string Format(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

// mingw's printf family is Microsoft's unless told otherwise; the C++ runtime uses the ANSI one,
// which is what gnu_printf checks against. Clang knows only printf.
#if defined(__MINGW32__) && !defined(__clang__)
#define FERROBOX_PRINTF_STYLE gnu_printf
#else
#define FERROBOX_PRINTF_STYLE printf
#endif

// Formatted UTF-8 to standard output; a console shows it in its own characters.
[[gnu::format(FERROBOX_PRINTF_STYLE, 1, 2)]] void Out(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  if (!platform::WriteText(platform::ConsoleStream::kOutput, Format(format, arguments))) {
    g_outputFailed = true;
  }
  va_end(arguments);
}

[[gnu::format(FERROBOX_PRINTF_STYLE, 1, 2)]] void Err(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  platform::WriteText(platform::ConsoleStream::kError, Format(format, arguments));
  va_end(arguments);
}

struct Row {
  std::u16string name;
  bool ticked;
  bool unreadFolder = false;  // a folder that could not be opened
  int folderError = 0;        // why
};

std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// A name as it may reach a terminal: control characters (C0, DEL and C1) and bytes that are not
// UTF-8 are written as escapes, so that a file name cannot move the cursor or recolour the screen.
std::string Printable(std::string_view text) {
  std::string out;
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = platform::DecodeUtf8(text, i, &c);
    if (length == 0 || c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += escape;
      ++i;
    } else if (c >= 0x80 && c < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string Printable(std::u16string_view text) { return Printable(Narrow(text)); }

std::u16string ProductName(const std::string& argument) {
  std::u16string name = platform::Utf8ToUtf16(argument);
  for (char16_t& c : name) {
    if (c == u'/') c = u'\\';
  }
  return name;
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
std::u16string FolderArgument(const std::string& argument) {
  std::string error;
  const std::u16string folder = CommandLinePath(argument, &error);
  if (folder.empty()) {
    Err("ferrobox-cli: %s\n", error.c_str());
    return {};
  }
  if (!platform::IsReadableFolder(folder)) {
    Err("ferrobox-cli: %s is not a readable folder\n", Printable(argument).c_str());
    return {};
  }
  return folder;
}

const char* Describe(SkipReason reason) {
  switch (reason) {
    case SkipReason::kNameTooLong:
      return "name longer than 259 characters";
    case SkipReason::kBackslashInName:
      return "name holds a backslash";
    case SkipReason::kFolderCycle:
      return "folder already walked: a link leads to it again";
  }
  return "";
}

// What a walk of the folder left for the caller to report.
struct Walked {
  std::size_t refusedTicked = 0;  // names it refused that would have been ticked
  int failure = 0;                // the system's error that stopped it early, or 0
  std::u16string failedFolder;    // where it stopped ("" for FOLDER itself)
};

// The folder a walk stopped at, for the user.
std::string FailedFolder(const std::u16string& folder, const Walked& walked) {
  return Printable(walked.failedFolder.empty() ? folder : walked.failedFolder);
}

// Walks folder as the desktop list does, handing each record in walk order to visit with the
// system's reason when it is a folder that could not be opened (0 for a file).
template <typename Visit>
Walked WalkFolder(const std::u16string& folder, Visit visit) {
  Walked walked;
  CRecursiveFind finder;
  finder.SetSkipHandler([&walked](const std::u16string& name, SkipReason reason) {
    Err("ferrobox-cli: left out %s (%s)\n", Printable(name).c_str(), Describe(reason));
    if (reason != SkipReason::kFolderCycle && PassesExclusionRules(name)) ++walked.refusedTicked;
  });
  finder.Begin(folder, u"*.*");
  FoundFile found;
  while (finder.Next(&found)) visit(found, finder.FolderError());
  walked.failure = finder.Failure(&walked.failedFolder);
  return walked;
}

bool IsFolderRecord(const FoundFile& file) {
  return (file.dwFileAttributes & platform::kAttributeDirectory) != 0;
}

int List(const std::u16string& folder) {
  const Walked walked = WalkFolder(folder, [&folder](const FoundFile& file, int folderError) {
    const bool earlierPackage = IsEarlierPackage(folder, file);
    std::string note;
    if (earlierPackage) note = "  (earlier package)";
    if (IsFolderRecord(file)) {
      note = "  (folder could not be read: " + Narrow(platform::SystemErrorText(folderError)) + ")";
    }
    Out("%s %8s  %-16s  %s%s\n",
        PassesExclusionRules(file.cFileName) && !earlierPackage ? "[x]" : "[ ]",
        Narrow(SizeText(file)).c_str(), Narrow(DateText(file)).c_str(),
        Printable(file.cFileName).c_str(), note.c_str());
  });
  if (walked.failure != 0) {
    // What was listed is not all there is: a script must not take it for the whole folder.
    Err("ferrobox-cli: cannot read folder %s: %s\n", FailedFolder(folder, walked).c_str(),
        Narrow(platform::SystemErrorText(walked.failure)).c_str());
    return 1;
  }
  return 0;
}

// Requests to stop (Ctrl+C, a termination request, a closed terminal) that arrive while a package
// is being written cancel the packer; the packer then removes what it made, and the process ends
// with the conventional status. Outside Pack nothing of ours is on disk, so the process ends at
// once.
struct StopState {
  std::mutex mutex;
  CPluginPacker* packer = nullptr;
  int status = 0;
};
StopState g_stop;

void OnStopRequest(int status) {
  std::lock_guard<std::mutex> lock(g_stop.mutex);
  if (g_stop.status == 0) g_stop.status = status;
  if (!g_stop.packer) std::_Exit(g_stop.status);
  g_stop.packer->Cancel();
}

int InterruptedStatus() {
  std::lock_guard<std::mutex> lock(g_stop.mutex);
  g_stop.packer = nullptr;
  return g_stop.status;
}

// A progress line on a terminal, once the job has taken longer than a second.
class ProgressLine {
 public:
  explicit ProgressLine(std::size_t total)
      : m_total(total), m_enabled(platform::IsTerminal(platform::ConsoleStream::kError)) {}
  ~ProgressLine() {
    if (m_shown) Err("\n");
  }
  void Update(const packaging::ZipProgress& progress) {
    if (!m_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (now - m_start < std::chrono::seconds(1) || now - m_last < std::chrono::milliseconds(100)) {
      return;
    }
    m_last = now;
    m_shown = true;
    Err("\r%zu / %zu files, %.1f MB", progress.entriesWritten, m_total,
        static_cast<double>(progress.bytesRead) / (1024.0 * 1024.0));
  }

 private:
  std::size_t m_total;
  bool m_enabled;
  bool m_shown = false;
  std::mutex m_mutex;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point m_last;
};

int Pack(const std::u16string& wideFolder, std::u16string widePackage,
         const std::vector<std::string>& ticks, const std::vector<std::string>& unticks) {
  CPluginPacker packer;
  std::string error;
  if (!platform::TakeStopRequests(OnStopRequest, &error)) {
    Err("ferrobox-cli: 打包失败，无法启动打包线程：%s\n", error.c_str());
    return 1;
  }
  const std::string folder = Printable(wideFolder);
  std::vector<Row> rows;
  const Walked walked =
      WalkFolder(wideFolder, [&rows, &wideFolder](const FoundFile& file, int folderError) {
        rows.push_back(
            {file.cFileName, StartsTicked(wideFolder, file), IsFolderRecord(file), folderError});
      });
  if (walked.failure != 0) {
    // A package without the files of the folders not walked would pass for complete.
    Err("ferrobox-cli: 打包失败，无法读取文件夹：%s：%s\n",
        FailedFolder(wideFolder, walked).c_str(),
        Narrow(platform::SystemErrorText(walked.failure)).c_str());
    return 1;
  }
  std::size_t refused = walked.refusedTicked;
  const auto mark = [&](const std::vector<std::string>& names, bool ticked) {
    for (const std::string& name : names) {
      const std::u16string wanted = ProductName(name);
      const auto it = std::find_if(rows.begin(), rows.end(),
                                   [&](const Row& row) { return row.name == wanted; });
      if (it == rows.end()) {
        Err("ferrobox-cli: %s is not a file below %s\n", Printable(name).c_str(), folder.c_str());
        return false;
      }
      it->ticked = ticked;
    }
    return true;
  };
  if (!mark(ticks, true) || !mark(unticks, false)) return 2;

  FileNameList names;
  for (Row& row : rows) {
    if (row.ticked && row.unreadFolder) {
      Err("ferrobox-cli: left out %s (folder could not be read: %s)\n", Printable(row.name).c_str(),
          Narrow(platform::SystemErrorText(row.folderError)).c_str());
      ++refused;
    } else if (row.ticked) {
      names.push_back(std::move(row.name));
    }
  }
  std::vector<Row>().swap(rows);
  if (widePackage.empty()) {
    const std::u16string name = PackageFolderName(wideFolder);
    if (name.empty()) {
      Err("ferrobox-cli: %s has no name to give the package; use -o\n", folder.c_str());
      return 2;
    }
    widePackage = platform::JoinPath(wideFolder, name + u".zip");
  }
  const std::string package = platform::NativePath(widePackage);

  bool packed = false;
  {
    ProgressLine progress(names.size() + 1);
    packer.SetProgressCallback(
        [&progress](const packaging::ZipProgress& now) { progress.Update(now); });
    {
      std::lock_guard<std::mutex> lock(g_stop.mutex);
      g_stop.packer = &packer;
      if (g_stop.status != 0) packer.Cancel();
    }
    packed = packer.Pack(wideFolder, names, widePackage);
  }
  if (const int interrupted = InterruptedStatus(); interrupted != 0) {
    Err("ferrobox-cli: interrupted%s\n",
        packed ? " after the package was written" : "; nothing was written");
    return interrupted;
  }
  if (!packed) {
    std::u16string message;
    packer.GetErrorText(&message);
    Err("ferrobox-cli: 打包失败，%s\n", Printable(message).c_str());
    return 1;
  }
  const packaging::ZipProgress result = packer.LastProgress();
  for (const packaging::ZipLeftOut& item : packer.LeftOut()) {
    Err("ferrobox-cli: left out %s (%s)\n", Printable(item.entryName).c_str(),
        item.reason.empty() ? "could not be read" : Printable(item.reason).c_str());
  }
  if (!packer.LeftOut().empty()) {
    Err("ferrobox-cli: %zu listed file(s) could not be read and were left out\n",
        packer.LeftOut().size());
  }
  std::uint64_t size = 0;
  std::time_t modified = 0;
  int sizeError = 0;
  if (!platform::StatReadableFile({nullptr, package}, &size, &modified, &sizeError)) size = 0;
  Out("package: %s\nentries: %zu\nsize: %llu bytes\n", Printable(package).c_str(),
      result.entriesWritten, static_cast<unsigned long long>(size));
  return packer.LeftOut().empty() && refused == 0 ? 0 : 3;
}

int Usage() {
  Err("%s", kUsage);
  return 2;
}

// Output that cannot be written (a full disk, a closed pipe) must not pass for success.
int Finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || g_outputFailed) {
    Err("ferrobox-cli: cannot write to standard output: %s\n", std::strerror(errno));
    return status == 0 || status == 3 ? 1 : status;
  }
  return status;
}

int Run(const std::vector<std::string>& args, const SystemHelp& help) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      Out("%s%s%s\n%s%s%s", kUsage, kHelpPacking, help.stopRequests, help.paths, kHelpNames,
          help.interruptedStatus);
      return 0;
    }
  }
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
  std::string error;
  if (command == "list" && args.size() == 2) {
    const std::u16string folder = FolderArgument(args[1]);
    return folder.empty() ? 2 : List(folder);
  }
  if (command != "pack") return Usage();
  std::u16string package;
  std::vector<std::string> ticks, unticks;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "-o" && hasValue) {
      package = CommandLinePath(args[++i], &error);
      if (package.empty()) {
        Err("ferrobox-cli: -o: %s\n", error.c_str());
        return Usage();
      }
    } else if (args[i] == "--tick" && hasValue) {
      ticks.push_back(args[++i]);
    } else if (args[i] == "--untick" && hasValue) {
      unticks.push_back(args[++i]);
    } else {
      return Usage();
    }
  }
  const std::u16string folder = FolderArgument(args[1]);
  return folder.empty() ? 2 : Pack(folder, package, ticks, unticks);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const SystemHelp& help) {
  return Finish(Run(arguments, help));
}
