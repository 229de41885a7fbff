// The tick mark a newly listed file starts with, and why a file starts unticked.
#ifndef FERROBOX_CATALOGUE_STARTING_TICK_H_
#define FERROBOX_CATALOGUE_STARTING_TICK_H_

#include <string>
#include <string_view>
#include <unordered_map>

#include "catalogue/ignore_file.h"
#include "catalogue/recursive_find.h"
#include "catalogue/secret_file.h"
#include "catalogue/windows_names.h"

namespace catalogue {

// Why a file starts unticked; kNone for a file that starts ticked.
struct TickReason {
  enum class Kind {
    kNone,
    kBuildArtefact,   // detail: the built-in pattern found in its name
    kIgnoreFile,      // line: the line of .ferroboxignore that unticks it
    kEarlierPackage,  // a package of ours written into the folder before
    kSecret,          // secret: what it looks like
    kWindowsName,     // windowsName: why Windows cannot unpack it; detail: the clashing name
    kOutsideLink      // detail: where the link finally leads, outside the plugin folder
  };
  Kind kind = Kind::kNone;
  std::u16string detail;
  int line = 0;
  SecretKind secret = SecretKind::kNone;
  WindowsNameProblem windowsName = WindowsNameProblem::kReservedName;
};

// The reason of a file whose name Windows cannot unpack. Such a file starts unticked, but only
// once the whole list is known (a clash needs every name), so the lists apply it after the walk
// to the files that would otherwise start ticked.
TickReason WindowsNameReason(const WindowsNameIssue& issue);

// Short Chinese text for the desktop's tooltips, e.g. "生成文件（含有“Debug”）".
std::u16string ReasonText(const TickReason& reason);

// True when file (as a walk of folder yields it) is a package of ours: a ZIP archive whose first
// local header names "vyxPluginInfo.xml", directly in folder under any name, or deeper (a package
// written to dist\ is nested as surely as one at the top) under a name ending in ".zip" in any
// letter case. Reads that header only; false for anything it cannot read.
bool IsEarlierPackage(std::u16string_view folder, const FoundFile& file);

// True when the regular file at path is a ZIP archive whose first local header names
// "vyxPluginInfo.xml". Reads that header only; false for anything it cannot read.
bool IsPackageOfOurs(std::u16string_view path);

struct StartingTick {
  bool ticked = true;
  TickReason reason;
};

// The starting ticks of one plugin folder, its .ferroboxignore read once. The order of the
// decisions: a file reached through a link that leads outside the plugin folder, an earlier
// package and a file that looks like a secret start unticked whatever the ignore file says (the
// author may still tick them by hand); then the built-in build-artefact patterns untick; then the
// ignore file's last matching line unticks, or ticks again (also what a built-in pattern unticked).
// Belongs to one thread.
class StartingTicks {
 public:
  // Reads folder's ignore file now; folder as given to the walk.
  explicit StartingTicks(std::u16string folder);
  // No folder: the built-in rules alone, nothing read from the disk.
  StartingTicks() = default;
  // Not copied: a copy would point into the original's cache.
  StartingTicks(const StartingTicks&) = delete;
  StartingTicks& operator=(const StartingTicks&) = delete;

  // The tick and reason for file, as a walk of the folder yields it. Reads at most the start of
  // the file (earlier packages at the root, and names that a secret may hide behind); resolves
  // links once per folder, and for a file that is a link itself.
  StartingTick For(const FoundFile& file) const;

  // The ignore file's lines that could not be used.
  const std::vector<IgnoreFile::Problem>& IgnoreProblems() const { return m_ignore.Problems(); }

 private:
  // Where file finally lies when that is outside the plugin folder; empty when inside (or when
  // that cannot be told: a dangling link is left out when packed).
  std::u16string OutsideTarget(const FoundFile& file) const;

  std::u16string m_folder;
  std::u16string m_finalFolder;  // m_folder with its links resolved
  IgnoreFile m_ignore;
  // Where the folder relative (to m_folder) finally lies; empty when that cannot be told.
  const std::u16string& FinalFolder(const std::u16string& relative) const;
  // Where each folder asked about finally lies, by relative name: each is resolved once.
  mutable std::unordered_map<std::u16string, std::u16string> m_finalFolders;
  // The folder of the file asked about last and where it lies (an entry of m_finalFolders): a
  // walk yields a folder's files one after another.
  mutable std::u16string m_lastParent;
  mutable const std::u16string* m_lastParentFinal = nullptr;
};

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_STARTING_TICK_H_
