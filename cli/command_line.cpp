#include "cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/exclusion_rules.h"
#include "catalogue/file_texts.h"
#include "catalogue/windows_names.h"
#include "catalogue/recursive_find.h"
#include "catalogue/starting_tick.h"
#include "cli/json_text.h"
#include "packaging/library_versions.h"
#include "packaging/package_check.h"
#include "packaging/package_compare.h"
#include "packaging/package_path.h"
#include "zip/package_reader.h"
#include "packaging/plugin_packer.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/text.h"
#include "resources/resource.h"

namespace cli {

namespace {

constexpr char kUsage[] =
    "usage: ferrobox-cli list FOLDER [--json]\n"
    "       ferrobox-cli pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]... [--json]\n"
    "       ferrobox-cli check PACKAGE [FOLDER] [--json]\n"
    "       ferrobox-cli --version\n";

// The parts of the help between which the system's own texts stand.
constexpr char kHelpPacking[] =
    "\n"
    "list   Prints every file below FOLDER in walk order, one per line: the tick mark it starts\n"
    "       with ([x] packed, [ ] left out), size in KB, date of last change (UTC) and the name\n"
    "       relative to FOLDER, with backslashes between components; after the name of a file\n"
    "       that starts unticked, why: a build artefact, a line of FOLDER/.ferroboxignore, an\n"
    "       earlier package (below FOLDER's top, one named *.zip), or a file that looks like a\n"
    "       secret (keys, key stores, .env files, credentials). A folder that cannot be read is\n"
    "       marked so. Each folder's entries come in one order on every system: by name,\n"
    "       compared after upper-casing, as NTFS lists them. A name Windows cannot unpack (a\n"
    "       device name such as CON or aux.txt, a final full stop or space, < > : \" | ? * or a\n"
    "       control character, or the later of two names equal but for case) starts unticked,\n"
    "       marked (cannot be unpacked on Windows: why); pack refuses it when ticked.\n"
    "pack   Packs the files that list ticks into one ZIP package: the plugin descriptor reduced\n"
    "       to " DESCRIPTOR_ENTRY_NAME
    " first, then every file under a folder named after FOLDER.\n"
    "       -o PACKAGE    where to write it (default: FOLDER/<folder name>.zip)\n"
    "       --tick NAME   pack NAME although it starts unticked (name as list prints it)\n"
    "       --untick NAME leave NAME out\n"
    "       --json        print one JSON document instead (shape: README)\n"
    "       Packing the same files again gives the same bytes. With SOURCE_DATE_EPOCH set\n"
    "       (seconds since 1970), later file times are stored as that time, all of them in UTC.\n"
    "       Prints the package path, the number of entries and the size. An existing package\n"
    "       is replaced only when the new one is complete; a link is followed and its target\n"
    "       replaced, keeping its permissions. A destination that is not a regular file is "
    "refused.\n"
    "check  Reads PACKAGE as the host will: " DESCRIPTOR_ENTRY_NAME
    " first, well-formed and reduced;\n"
    "       every other entry under one top folder; no name twice, also without regard to\n"
    "       case; no name pack refuses; every entry's data read through against its CRC-32\n"
    "       and sizes; every local header agreeing with the central directory; no encryption;\n"
    "       no earlier package, build artefact or secret inside. With FOLDER, also whether\n"
    "       PACKAGE is what pack would write now. Exit status 0 when all holds, 1 with every\n"
    "       finding on standard error.\n";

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
  catalogue::TickReason reason;  // why it starts unticked
  bool byOption = false;         // --tick or --untick decided
  bool unreadFolder = false;     // a folder that could not be opened
  int folderError = 0;           // why
  platform::FileId id;           // as the walk saw it
  // Why Windows cannot unpack it.
  std::optional<catalogue::WindowsNameIssue> windowsProblem = std::nullopt;
};

// A --json document, filled as the command runs and written whole at its end.
struct JsonDocument {
  bool wanted = false;
  std::string leftOut;  // the members of "left_out", comma-separated
  void LeaveOut(std::u16string_view name, std::string_view reason) {
    if (!leftOut.empty()) leftOut += ",";
    leftOut += "{\"name\":" + JsonString(name) + ",\"reason\":" + JsonString(reason) + "}";
  }
};
JsonDocument g_json;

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

const char* Describe(catalogue::SkipReason reason) {
  switch (reason) {
    case catalogue::SkipReason::kNameTooLong:
      return "name longer than 259 characters";
    case catalogue::SkipReason::kBackslashInName:
      return "name holds a backslash";
    case catalogue::SkipReason::kFolderCycle:
      return "folder already walked: a link leads to it again";
  }
  return "";
}

// The ignore file's lines that could not be used, each on standard error; the rest still apply.
// Returns them as the members of a JSON array.
std::string ReportIgnoreProblems(const catalogue::StartingTicks& ticks) {
  std::string json;
  for (const catalogue::IgnoreFile::Problem& problem : ticks.IgnoreProblems()) {
    if (!json.empty()) json += ",";
    json += "{\"line\":" + std::to_string(problem.line) + ",\"text\":" + JsonString(problem.text) +
            ",\"reason\":" + JsonString(problem.reason) + "}";
    const std::string where =
        problem.line == 0 ? std::string() : " line " + std::to_string(problem.line);
    Err("ferrobox-cli: .ferroboxignore%s: %s (%s)\n", where.c_str(),
        Printable(problem.text).c_str(), Printable(problem.reason).c_str());
  }
  return json;
}

// A list whose exclusions are unknown would show files ticked that the author keeps out.
int FailOnUnusableIgnoreFile() {
  Err("ferrobox-cli: .ferroboxignore cannot be used, so which files to keep out is unknown; "
      "mend or remove it\n");
  if (g_json.wanted) Out("{\"error\":\".ferroboxignore cannot be used\"}\n");
  return 1;
}

std::string JsonReason(const catalogue::TickReason& reason) {
  if (reason.kind == catalogue::TickReason::Kind::kNone) return "null";
  return "{\"kind\":" + JsonString(catalogue::ReasonKeyword(reason)) +
         ",\"text\":" + JsonString(catalogue::ReasonTextForConsole(reason)) + "}";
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
  finder.SetSkipHandler([&walked](const std::u16string& name, catalogue::SkipReason reason) {
    Err("ferrobox-cli: left out %s (%s)\n", Printable(name).c_str(), Describe(reason));
    g_json.LeaveOut(name, Describe(reason));
    if (reason != catalogue::SkipReason::kFolderCycle && catalogue::PassesExclusionRules(name)) {
      ++walked.refusedTicked;
    }
  });
  finder.Begin(folder, u"*.*");
  catalogue::FoundFile found;
  while (finder.Next(&found)) visit(found, finder.FolderError(), finder.CurrentId());
  walked.failure = finder.Failure(&walked.failedFolder);
  return walked;
}

bool IsFolderRecord(const catalogue::FoundFile& file) {
  return (file.dwFileAttributes & platform::kAttributeDirectory) != 0;
}

// A walked record as a row, ticked as it starts.
Row StartingRow(const catalogue::StartingTicks& ticks, const catalogue::FoundFile& file,
                int folderError, const platform::FileId& id) {
  catalogue::StartingTick tick = ticks.For(file);
  Row row{file.cFileName, tick.ticked, std::move(tick.reason), false, false, 0, id};
  row.unreadFolder = IsFolderRecord(file);
  row.folderError = folderError;
  return row;
}

// Notes on every row whose name Windows cannot unpack why, and unticks with that reason those
// that would start ticked. A clash needs every name, so this waits for the walk's end.
void UntickWindowsNameIssues(std::vector<Row>* rows) {
  catalogue::FileNameList names;
  names.reserve(rows->size());
  for (const Row& row : *rows) names.push_back(row.name);
  std::size_t next = 0;
  // The issues come in the rows' order.
  for (catalogue::WindowsNameIssue& issue : catalogue::FindWindowsNameIssues(names)) {
    while (next < rows->size() && (*rows)[next].name != issue.name) ++next;
    if (next == rows->size()) break;
    Row& row = (*rows)[next];
    if (row.ticked && !row.unreadFolder) {
      row.ticked = false;
      row.reason = catalogue::WindowsNameReason(issue);
    }
    row.windowsProblem = std::move(issue);
  }
}

// What list shows of a file besides its row, taken as it is walked.
struct Shown {
  std::uint64_t size;
  std::uint64_t time;
  std::u16string sizeText;
  std::u16string dateText;
};

Shown ShownOf(const catalogue::FoundFile& file) {
  return {
      std::uint64_t{file.nFileSizeHigh} << 32 | file.nFileSizeLow,
      std::uint64_t{file.ftLastWriteTime.dwHighDateTime} << 32 | file.ftLastWriteTime.dwLowDateTime,
      catalogue::SizeText(file), catalogue::DateText(file)};
}

// A row as a member of list --json's "files".
std::string JsonFile(const Row& row, const Shown& shown) {
  const std::optional<catalogue::WindowsNameIssue>& issue = row.windowsProblem;
  return "{\"name\":" + JsonString(row.name) + ",\"size\":" + std::to_string(shown.size) +
         ",\"modified\":\"" + JsonTime(shown.time) +
         "\",\"ticked\":" + (row.ticked ? "true" : "false") +
         ",\"reason\":" + JsonReason(row.reason) + ",\"windows_problem\":" +
         (issue ? JsonString(std::string_view(catalogue::WindowsNameIssueConsoleText(*issue)))
                : std::string("null")) +
         "}";
}

// A row as list prints it: tick mark, size, date, name and why it starts unticked.
std::string ListLine(const Row& row, const Shown& shown) {
  const std::optional<catalogue::WindowsNameIssue>& issue = row.windowsProblem;
  // A file unticked for another reason still says that Windows cannot unpack it.
  const bool extraMark = issue && row.reason.kind != catalogue::TickReason::Kind::kWindowsName;
  char head[128];
  std::snprintf(head, sizeof head, "%s %8s  %-16s  ", row.ticked ? "[x]" : "[ ]",
                Narrow(shown.sizeText).c_str(), Narrow(shown.dateText).c_str());
  std::string text = head + Printable(row.name);
  if (row.unreadFolder) {
    text +=
        "  (folder could not be read: " + Narrow(platform::SystemErrorText(row.folderError)) + ")";
  } else if (!row.ticked) {
    text += "  (" + Printable(catalogue::ReasonTextForConsole(row.reason)) + ")";
  }
  if (extraMark) {
    text += "  (cannot be unpacked on Windows: " +
            Printable(catalogue::WindowsNameIssueConsoleText(*issue)) + ")";
  }
  return text;
}

int List(const std::u16string& folder) {
  const catalogue::StartingTicks ticks(folder);
  const std::string problems = ReportIgnoreProblems(ticks);
  if (ticks.IgnoreUnusable()) return FailOnUnusableIgnoreFile();
  // The lines wait for UntickWindowsNameIssues.
  std::vector<Row> rows;
  std::vector<Shown> shown;
  const Walked walked =
      WalkFolder(folder, [&ticks, &rows, &shown](const catalogue::FoundFile& file, int folderError,
                                                 const platform::FileId& id) {
        Row row = StartingRow(ticks, file, folderError, id);
        if (row.unreadFolder) {
          g_json.LeaveOut(file.cFileName, "folder could not be read: " +
                                              Narrow(platform::SystemErrorText(folderError)));
        }
        rows.push_back(std::move(row));
        shown.push_back(ShownOf(file));
      });
  if (walked.failure != 0) {
    // What was listed is not all there is: a script must not take it for the whole folder.
    Err("ferrobox-cli: cannot read folder %s: %s\n", FailedFolder(folder, walked).c_str(),
        Narrow(platform::SystemErrorText(walked.failure)).c_str());
    return 1;
  }
  UntickWindowsNameIssues(&rows);
  std::string files;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (g_json.wanted) {
      files += (files.empty() ? "\n" : ",\n") + JsonFile(rows[i], shown[i]);
    } else {
      Out("%s\n", ListLine(rows[i], shown[i]).c_str());
    }
  }
  if (g_json.wanted) {
    Out("{\"folder\":%s,\"files\":[%s],\n\"left_out\":[%s],\"ignore_problems\":[%s]}\n",
        JsonString(folder).c_str(), files.c_str(), g_json.leftOut.c_str(), problems.c_str());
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
  void Update(const zip::ZipProgress& progress) {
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

// Walks folder as pack takes it: every record a row ticked as it starts, then names Windows
// cannot unpack unticked. The rows are complete only when the walk did not fail.
Walked WalkRows(const std::u16string& folder, const catalogue::StartingTicks& starting,
                std::vector<Row>* rows) {
  const Walked walked =
      WalkFolder(folder, [rows, &starting](const catalogue::FoundFile& file, int folderError,
                                           const platform::FileId& id) {
        rows->push_back(StartingRow(starting, file, folderError, id));
      });
  UntickWindowsNameIssues(rows);
  return walked;
}

// Ticks (or unticks) the rows that --tick (--untick) names; false after saying which name is not
// a file below folder (as shown).
bool MarkRows(std::vector<Row>* rows, const std::vector<std::string>& names, bool ticked,
              const std::string& folder) {
  for (const std::string& name : names) {
    const std::u16string wanted = ProductName(name);
    const auto it = std::find_if(rows->begin(), rows->end(),
                                 [&](const Row& row) { return row.name == wanted; });
    if (it == rows->end()) {
      Err("ferrobox-cli: %s is not a file below %s\n", Printable(name).c_str(), folder.c_str());
      return false;
    }
    it->ticked = ticked;
    it->byOption = true;
  }
  return true;
}

// What pack takes from the rows.
struct Selection {
  catalogue::FileNameList names;                             // the ticked files, in walk order
  std::unordered_map<std::u16string, platform::FileId> ids;  // theirs, as walked
  std::string notPacked;    // the members of the --json document's "not_packed"
  std::size_t refused = 0;  // ticked names that cannot be packed
};

// The ticked rows' names; a ticked folder that could not be read is left out, and said so.
Selection SelectNames(std::vector<Row> rows, std::size_t refused) {
  Selection selection;
  selection.refused = refused;
  for (Row& row : rows) {
    if (row.ticked && row.unreadFolder) {
      const std::string why =
          "folder could not be read: " + Narrow(platform::SystemErrorText(row.folderError));
      Err("ferrobox-cli: left out %s (%s)\n", Printable(row.name).c_str(), why.c_str());
      g_json.LeaveOut(row.name, why);
      ++selection.refused;
    } else if (row.ticked) {
      if (row.id.Known()) selection.ids.emplace(row.name, row.id);
      selection.names.push_back(std::move(row.name));
    } else if (g_json.wanted) {
      selection.notPacked +=
          std::string(selection.notPacked.empty() ? "" : ",") +
          "\n{\"name\":" + JsonString(row.name) + ",\"reason\":" +
          (row.byOption ? std::string("{\"kind\":\"untick-option\",\"text\":\"--untick\"}")
                        : JsonReason(row.reason)) +
          "}";
    }
  }
  return selection;
}

// FOLDER/<folder name>.zip, or empty after saying that the folder (as shown) has no name.
std::u16string DefaultPackagePath(const std::u16string& wideFolder, const std::string& folder) {
  const std::u16string name = packaging::PackageFolderName(wideFolder);
  if (name.empty()) {
    Err("ferrobox-cli: %s has no name to give the package; use -o\n", folder.c_str());
    return {};
  }
  return platform::JoinPath(wideFolder, name + u".zip");
}

// Packs names with a progress line, cancelled by a request to stop that came before or comes
// during the pack. True when the package was written.
bool RunPacker(CPluginPacker& packer, const std::u16string& folder,
               const catalogue::FileNameList& names, const std::u16string& package) {
  ProgressLine progress(names.size() + 1);
  packer.SetProgressCallback(
      [&progress](const zip::ZipProgress& now) { progress.Update(now); });
  {
    std::lock_guard<std::mutex> lock(g_stop.mutex);
    g_stop.packer = &packer;
    if (g_stop.status != 0) packer.Cancel();
  }
  return packer.Pack(folder, names, package);
}

// The status to end with after a pack that was interrupted or failed, having said so; 0 after one
// that succeeded.
int UnfinishedPackStatus(const CPluginPacker& packer, bool packed) {
  if (const int interrupted = InterruptedStatus(); interrupted != 0) {
    Err("ferrobox-cli: interrupted%s\n",
        packed ? " after the package was written" : "; nothing was written");
    return interrupted;
  }
  if (packed) return 0;
  std::u16string message;
  packer.GetErrorText(&message);
  Err("ferrobox-cli: " TEXT_FAILURE_PREFIX "%s\n", Printable(message).c_str());
  if (g_json.wanted) {
    Out("{\"error\":%s}\n", JsonString(u"" TEXT_FAILURE_PREFIX + message).c_str());
  }
  return 1;
}

// Names on standard error (and in --json's "left_out") each listed file the packer left out.
void ReportLeftOut(const CPluginPacker& packer) {
  for (const zip::ZipLeftOut& item : packer.LeftOut()) {
    Err("ferrobox-cli: left out %s (%s)\n", Printable(item.entryName).c_str(),
        item.reason.empty() ? "could not be read" : Printable(item.reason).c_str());
    g_json.LeaveOut(item.entryName, item.reason.empty() ? std::string("could not be read")
                                                        : platform::Utf16ToUtf8(item.reason));
  }
  if (!packer.LeftOut().empty()) {
    Err("ferrobox-cli: %zu listed file(s) could not be read and were left out\n",
        packer.LeftOut().size());
  }
}

// Prints the package written: its path, entries and size, or the --json document.
void PrintPackage(const std::string& package, const Selection& selection,
                  const CPluginPacker& packer, const std::string& problems) {
  const zip::ZipProgress result = packer.LastProgress();
  std::uint64_t size = 0;
  std::time_t modified = 0;
  int sizeError = 0;
  if (!platform::StatReadableFile({nullptr, package}, &size, &modified, &sizeError)) size = 0;
  if (!g_json.wanted) {
    Out("package: %s\nentries: %zu\nsize: %llu bytes\n", Printable(package).c_str(),
        result.entriesWritten, static_cast<unsigned long long>(size));
    return;
  }
  std::string packed;
  for (const std::u16string& name : selection.names) {
    const bool leftOut =
        std::any_of(packer.LeftOut().begin(), packer.LeftOut().end(),
                    [&name](const zip::ZipLeftOut& item) { return item.entryName == name; });
    if (!leftOut) packed += std::string(packed.empty() ? "" : ",") + "\n" + JsonString(name);
  }
  Out("{\"package\":%s,\"size\":%llu,\"entries\":%zu,\"packed\":[%s],\n\"not_packed\":[%s],"
      "\n\"left_out\":[%s],\"ignore_problems\":[%s]}\n",
      JsonString(platform::Utf8ToUtf16(package)).c_str(), static_cast<unsigned long long>(size),
      result.entriesWritten, packed.c_str(), selection.notPacked.c_str(), g_json.leftOut.c_str(),
      problems.c_str());
}

int Pack(const std::u16string& wideFolder, std::u16string widePackage,
         const std::vector<std::string>& ticks, const std::vector<std::string>& unticks) {
  CPluginPacker packer;
  std::string error;
  if (!platform::TakeStopRequests(OnStopRequest, &error)) {
    Err("ferrobox-cli: " TEXT_FAILURE_PREFIX TEXT_THREAD_FAILURE_PREFIX "%s\n", error.c_str());
    return 1;
  }
  const std::string folder = Printable(wideFolder);
  const catalogue::StartingTicks starting(wideFolder);
  const std::string problems = ReportIgnoreProblems(starting);
  std::vector<Row> rows;
  const Walked walked = WalkRows(wideFolder, starting, &rows);
  if (walked.failure != 0) {
    // A package without the files of the folders not walked would pass for complete.
    std::string message = TEXT_FAILURE_PREFIX "无法读取文件夹：" +
                          FailedFolder(wideFolder, walked) + "：" +
                          Narrow(platform::SystemErrorText(walked.failure));
    Err("ferrobox-cli: %s\n", message.c_str());
    if (g_json.wanted) Out("{\"error\":%s}\n", JsonString(std::string_view(message)).c_str());
    return 1;
  }
  if (!MarkRows(&rows, ticks, true, folder) || !MarkRows(&rows, unticks, false, folder)) return 2;
  const Selection selection = SelectNames(std::move(rows), walked.refusedTicked);
  if (widePackage.empty()) widePackage = DefaultPackagePath(wideFolder, folder);
  if (widePackage.empty()) return 2;
  const std::string package = platform::NativePath(widePackage);
  packer.SetListedIds(selection.ids);
  const bool packed = RunPacker(packer, wideFolder, selection.names, widePackage);
  if (const int status = UnfinishedPackStatus(packer, packed); status != 0) return status;
  ReportLeftOut(packer);
  PrintPackage(package, selection, packer, problems);
  return packer.LeftOut().empty() && selection.refused == 0 ? 0 : 3;
}

// Reads a whole package for check; empty with the reason in *error when it cannot.
bool ReadPackageFile(const std::u16string& path, std::string* bytes, std::string* error) {
  // A quarter of the address space at most, so that a 32-bit process keeps room to work.
  const auto limit = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{4} << 30, platform::kAddressSpaceBytes / 4));
  if (platform::ReadWholeFile(path, limit, bytes)) return true;
  *error = platform::FileExists(path) ? "cannot be read, or is larger than this build checks"
                                      : "is not a readable file";
  return false;
}

// check's findings on how the package read differs from the one pack would write for folder now,
// made in the system's temporary folder and removed again.
std::vector<std::string> CompareWithFolder(std::string_view package,
                                           const zip::PackageReading& reading,
                                           const std::u16string& folder) {
  std::vector<std::string> findings;
  // The files pack would take with no --tick or --untick, decided as pack decides them.
  const catalogue::StartingTicks starting(folder);
  std::vector<Row> rows;
  const Walked walked = WalkRows(folder, starting, &rows);
  catalogue::FileNameList names;
  for (Row& row : rows) {
    if (row.ticked && !row.unreadFolder) names.push_back(std::move(row.name));
  }
  if (walked.failure != 0) {
    findings.push_back("cannot read folder " + FailedFolder(folder, walked) + ": " +
                       Narrow(platform::SystemErrorText(walked.failure)));
  }
  std::u16string reason;
  const std::u16string fresh = platform::CreateUniqueFile(
      u"", u"ferrobox-check.", u".zip", platform::FileAccess::kOwnerOnly, &reason);
  CPluginPacker packer;
  std::string bytes, error;
  if (fresh.empty() || !packer.Pack(folder, names, fresh)) {
    std::u16string message = reason;
    packer.GetErrorText(&message);
    findings.push_back("pack cannot write a package for the folder: " +
                       platform::Utf16ToUtf8(message));
  } else if (ReadPackageFile(fresh, &bytes, &error)) {
    const zip::PackageReading now = zip::ReadPackage(bytes);
    for (std::string& finding : packaging::ComparePackages(package, reading, bytes, now)) {
      findings.push_back(std::move(finding));
    }
  }
  if (!fresh.empty()) platform::RemoveFile(fresh);
  return findings;
}

// check --json's document.
void PrintCheckJson(const std::u16string& package, const zip::PackageReading& reading,
                    const std::vector<std::string>& findings) {
  std::string entries, listed;
  for (const zip::PackageEntry& entry : reading.entries) {
    entries += std::string(entries.empty() ? "" : ",") + "\n{\"name\":" + JsonString(entry.name) +
               ",\"size\":" + std::to_string(entry.size) +
               ",\"crc32\":" + std::to_string(entry.crc) +
               ",\"sound\":" + (entry.sound ? "true" : "false") + "}";
  }
  for (const std::string& finding : findings) {
    listed += std::string(listed.empty() ? "" : ",") + "\n" + JsonString(finding);
  }
  Out("{\"package\":%s,\"ok\":%s,\"entries\":[%s],\n\"findings\":[%s]}\n",
      JsonString(package).c_str(), findings.empty() ? "true" : "false", entries.c_str(),
      listed.c_str());
}

// check PACKAGE [FOLDER]: every finding on standard error; with FOLDER, also what differs from the
// package pack would write now.
int Check(const std::u16string& package, const std::u16string& folder) {
  std::string bytes, error;
  const std::string shown = Printable(package);
  if (!ReadPackageFile(package, &bytes, &error)) {
    Err("ferrobox-cli: %s %s\n", shown.c_str(), error.c_str());
    return 2;
  }
  const zip::PackageReading reading = zip::ReadPackage(bytes);
  std::vector<std::string> findings = reading.findings;
  const catalogue::IgnoreFile ignore =
      folder.empty() ? catalogue::IgnoreFile() : catalogue::IgnoreFile::Load(folder);
  for (std::string& finding : packaging::CheckPackage(reading, ignore)) {
    findings.push_back(std::move(finding));
  }
  if (!folder.empty()) {
    for (std::string& finding : CompareWithFolder(bytes, reading, folder)) {
      findings.push_back(std::move(finding));
    }
  }
  std::string().swap(bytes);
  for (const std::string& finding : findings) {
    Err("ferrobox-cli: %s: %s\n", shown.c_str(), Printable(finding).c_str());
  }
  if (g_json.wanted) PrintCheckJson(package, reading, findings);
  return findings.empty() ? 0 : 1;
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

// check PACKAGE [FOLDER] [--json], from its arguments.
int RunCheck(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json") {
      g_json.wanted = true;
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.empty() || paths.size() > 2) return Usage();
  std::string error;
  const std::u16string package = CommandLinePath(paths[0], &error);
  if (package.empty()) {
    Err("ferrobox-cli: %s\n", error.c_str());
    return 2;
  }
  std::u16string folder;
  if (paths.size() == 2) {
    folder = FolderArgument(paths[1]);
    if (folder.empty()) return 2;
  }
  return Check(package, folder);
}

// pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]... [--json], from its arguments.
int RunPack(const std::vector<std::string>& args) {
  std::u16string package;
  std::vector<std::string> ticks, unticks;
  std::string error;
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
    } else if (args[i] == "--json") {
      g_json.wanted = true;
    } else {
      return Usage();
    }
  }
  const std::u16string folder = FolderArgument(args[1]);
  return folder.empty() ? 2 : Pack(folder, package, ticks, unticks);
}

int Run(const std::vector<std::string>& args, const SystemHelp& help) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      Out("%s%s%s\n%s%s%s", kUsage, kHelpPacking, help.stopRequests, help.paths, kHelpNames,
          help.interruptedStatus);
      return 0;
    }
  }
  if (args.size() == 1 && args[0] == "--version") {
    Out("ferrobox-cli %s\n%s\n", FERROBOX_VERSION, packaging::LibraryVersions().c_str());
    return 0;
  }
  if (args.size() < 2) return Usage();
  const std::string& command = args[0];
  if (command == "list" && args.size() == 3 && args[2] == "--json") g_json.wanted = true;
  if (command == "list" && (args.size() == 2 || g_json.wanted)) {
    const std::u16string folder = FolderArgument(args[1]);
    return folder.empty() ? 2 : List(folder);
  }
  if (command == "check") return RunCheck(args);
  if (command != "pack") return Usage();
  return RunPack(args);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const SystemHelp& help) {
  return Finish(Run(arguments, help));
}

}  // namespace cli
