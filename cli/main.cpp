// ferrobox-cli: lists and packs a plugin folder from the command line, with the same catalogue
// and packer as the desktop program.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/default_tick.h"
#include "catalogue/exclusion_rules.h"
#include "catalogue/file_texts.h"
#include "catalogue/recursive_find.h"
#include "packaging/plugin_packer.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace {

constexpr char kUsage[] =
    "usage: ferrobox-cli list FOLDER\n"
    "       ferrobox-cli pack FOLDER [-o PACKAGE] [--tick NAME]... [--untick NAME]...\n";

constexpr char kHelp[] =
    "\n"
    "list   Prints every file below FOLDER in walk order, one per line: the tick mark it starts\n"
    "       with ([x] packed, [ ] a build artefact left out), size in KB, date of last change\n"
    "       (UTC) and the name relative to FOLDER, with backslashes between components. A\n"
    "       package written earlier into FOLDER starts unticked, marked (earlier package).\n"
    "pack   Packs the files that list ticks into one ZIP package: the plugin descriptor reduced\n"
    "       to vyxPluginInfo.xml first, then every file under a folder named after FOLDER.\n"
    "       -o PACKAGE    where to write it (default: FOLDER/<folder name>.zip)\n"
    "       --tick NAME   pack NAME although it starts unticked (name as list prints it)\n"
    "       --untick NAME leave NAME out\n"
    "       Prints the package path, the number of entries and the size. An existing package\n"
    "       is replaced only when the new one is complete.\n"
    "\n"
    "Files and folders whose names begin with a full stop are not listed. Names longer than\n"
    "259 characters or holding a backslash cannot be packed; they are reported and left out.\n"
    "\n"
    "Exit status: 0 success, 1 packing failed (the reason goes to standard error), 2 bad usage.\n";

// One file of the walk and whether it is to be packed; Pack sets the tick from the rules, then
// lets the options change it.
struct Row {
  std::u16string name;
  bool ticked;
};

std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// Brings a name typed by the user into the form the walk reports, so that Pack can compare the two
// exactly: sub/a.txt becomes sub\a.txt, and a name already typed with backslashes stays as it is.
std::u16string ProductName(const std::string& argument) {
  std::u16string name = platform::Utf8ToUtf16(argument);
  for (char16_t& c : name) {
    if (c == u'/') c = u'\\';
  }
  return name;
}

const char* Describe(SkipReason reason) {
  switch (reason) {
    case SkipReason::kNameTooLong:
      return "name longer than 259 characters";
    case SkipReason::kBackslashInName:
      return "name holds a backslash";
    case SkipReason::kFolderCycle:
      return "folder link back into the walk";
  }
  return "";
}

// Walks folder as the desktop list does, handing each record to visit in walk order.
template <typename Visit>
void WalkFolder(const std::u16string& folder, Visit visit) {
  CRecursiveFind finder;
  // Skipped names go to standard error, so that the rows List writes to standard output are not
  // mixed with messages.
  finder.SetSkipHandler([](const std::u16string& name, SkipReason reason) {
    std::fprintf(stderr, "ferrobox-cli: left out %s (%s)\n", Narrow(name).c_str(),
                 Describe(reason));
  });
  finder.Begin(folder, u"*.*");
  // One record is reused for the whole walk, so visit must copy whatever it keeps beyond its call,
  // as Pack does with the name.
  FoundFile found;
  while (finder.Next(&found)) visit(found);
}

// The error_code overload makes a missing path return false instead of throwing. Reading the
// entries needs R_OK and reaching the files below needs X_OK, so a folder lacking either is
// refused before the walk starts.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error) && access(path.c_str(), R_OK | X_OK) == 0;
}

// Prints while walking and keeps no rows, so the order is the walk's own. An empty folder prints
// nothing and still returns 0.
int List(const std::string& folder) {
  const std::u16string wideFolder = platform::Utf8ToUtf16(folder);
  WalkFolder(wideFolder, [&wideFolder](const FoundFile& file) {
    // Being an earlier package overrides the rules: a file that passes them still shows [ ] here,
    // with the suffix giving the reason.
    const bool earlierPackage = IsEarlierPackage(wideFolder, file);
    std::printf("%s %8s  %-16s  %s%s\n",
                PassesExclusionRules(file.cFileName) && !earlierPackage ? "[x]" : "[ ]",
                Narrow(SizeText(file)).c_str(), Narrow(DateText(file)).c_str(),
                Narrow(file.cFileName).c_str(), earlierPackage ? "  (earlier package)" : "");
  });
  return 0;
}

// A progress line on a terminal, once the job has taken longer than a second.
class ProgressLine {
 public:
  // Redirected output gets no progress at all, since carriage returns make sense only on a
  // terminal.
  explicit ProgressLine(std::size_t total) : total_(total), enabled_(isatty(STDERR_FILENO)) {}
  // Updates end without a line break, so one is added here if anything was drawn. shown_ is read
  // without the lock: no Update may still be running.
  ~ProgressLine() {
    if (shown_) std::fputs("\n", stderr);
  }
  // May be called from several threads: mutex_ guards last_ and shown_ and keeps each line whole.
  // enabled_ and start_ do not change after construction and need no lock.
  void Update(const packaging::ZipProgress& progress) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops updates that come too early or too close together: nothing at 0.9 s, a line at 1.0 s,
    // none at 1.05 s, the next at 1.1 s.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) {
      return;
    }
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\r%zu / %zu files, %.1f MB", progress.entriesWritten, total_,
                 static_cast<double>(progress.bytesRead) / (1024.0 * 1024.0));
  }

 private:
  std::size_t total_;
  bool enabled_;
  bool shown_ = false;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_;
};

// Returns the exit status: 2 for an option naming an unknown file, 1 when the packer fails,
// otherwise 0, even if some files were skipped as unreadable.
int Pack(const std::string& folder, std::string package, const std::vector<std::string>& ticks,
         const std::vector<std::string>& unticks) {
  const std::u16string wideFolder = platform::Utf8ToUtf16(folder);
  std::vector<Row> rows;
  WalkFolder(wideFolder, [&rows](const FoundFile& file) {
    rows.push_back({file.cFileName, PassesExclusionRules(file.cFileName)});
  });
  // Stops at the first name without an exactly equal row. Ticks already changed by then do no
  // harm, because Pack returns before anything is written.
  const auto mark = [&](const std::vector<std::string>& names, bool ticked) {
    for (const std::string& name : names) {
      const std::u16string wanted = ProductName(name);
      const auto it = std::find_if(rows.begin(), rows.end(),
                                   [&](const Row& row) { return row.name == wanted; });
      if (it == rows.end()) {
        std::fprintf(stderr, "ferrobox-cli: %s is not a file below %s\n", name.c_str(),
                     folder.c_str());
        return false;
      }
      it->ticked = ticked;
    }
    return true;
  };
  // Ticks are applied before unticks, whatever their order on the command line, so a name given to
  // both options is left out.
  if (!mark(ticks, true) || !mark(unticks, false)) return 2;

  FileNameList names;
  for (Row& row : rows) {
    if (row.ticked) names.push_back(std::move(row.name));
  }
  // The ticked names have been moved out, so the rows are of no more use. Swapping with an empty
  // vector releases their memory before the long packing step, where clear() would keep the
  // capacity.
  std::vector<Row>().swap(rows);
  // An empty value after -o ends up here too and gets the default path.
  if (package.empty()) {
    package = platform::NativePath(
        platform::JoinPath(wideFolder, platform::LastPathComponent(wideFolder) + u".zip"));
  }

  CPluginPacker packer;
  {
    // The extra one is the descriptor entry written ahead of the files: three names give a total
    // of 4.
    ProgressLine progress(names.size() + 1);
    // The callback holds a reference to progress, which ends with this block while packer lives
    // on, so Pack must not be called again after it.
    packer.SetProgressCallback(
        [&progress](const packaging::ZipProgress& now) { progress.Update(now); });
    if (!packer.Pack(wideFolder, names, platform::Utf8ToUtf16(package))) {
      std::u16string message;
      packer.GetErrorText(&message);
      std::fprintf(stderr, "ferrobox-cli: 打包失败，%s\n", Narrow(message).c_str());
      return 1;
    }
  }
  const packaging::ZipProgress result = packer.LastProgress();
  if (result.entriesSkipped > 0) {
    std::fprintf(stderr, "ferrobox-cli: %zu listed file(s) could not be read and were left out\n",
                 result.entriesSkipped);
  }
  std::error_code error;
  // On failure file_size sets error and returns a huge value, so 0 is printed instead; the status
  // stays 0, as the package has been written.
  const auto size = std::filesystem::file_size(package, error);
  std::printf("package: %s\nentries: %zu\nsize: %llu bytes\n", package.c_str(),
              result.entriesWritten, static_cast<unsigned long long>(error ? 0 : size));
  return 0;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Looked for before anything else is checked, so help wins wherever it stands, even in the place
  // of an option's value.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
  }
  if (args.size() < 2) return Usage();
  const std::string command = args[0];
  const std::string folder = args[1];
  if (command == "list" && args.size() == 2) {
    if (!IsFolder(folder)) {
      std::fprintf(stderr, "ferrobox-cli: %s is not a readable folder\n", folder.c_str());
      return 2;
    }
    return List(folder);
  }
  // A list command with extra arguments also arrives here and gets the usage text.
  if (command != "pack") return Usage();
  std::string package;
  std::vector<std::string> ticks, unticks;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // An option in last place has no value and falls through to Usage. Otherwise ++i takes the
    // next argument as it is, even one starting with a dash. A repeated -o keeps the last path,
    // while --tick and --untick collect all their names.
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "-o" && hasValue) {
      package = args[++i];
    } else if (args[i] == "--tick" && hasValue) {
      ticks.push_back(args[++i]);
    } else if (args[i] == "--untick" && hasValue) {
      unticks.push_back(args[++i]);
    } else {
      return Usage();
    }
  }
  if (!IsFolder(folder)) {
    std::fprintf(stderr, "ferrobox-cli: %s is not a readable folder\n", folder.c_str());
    return 2;
  }
  return Pack(folder, package, ticks, unticks);
}
