// Names that Windows, the host plugins are unpacked on, cannot give a file: a package holding one
// loses or garbles files when it is unpacked there. Packages made on case-sensitive file systems
// (Linux, or case-sensitive folders on Windows) can hold them.
#ifndef FERROBOX_CATALOGUE_WINDOWS_NAMES_H_
#define FERROBOX_CATALOGUE_WINDOWS_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/file_name_list.h"

namespace catalogue {

enum class WindowsNameProblem {
  kCaseClash,           // equal to another name (or a folder of one) when case is ignored
  kReservedName,        // a component is a device name (CON, aux.txt, nul.dll, COM1, ...)
  kTrailingDotOrSpace,  // a component ends in a full stop or a space, which Windows drops
  kForbiddenCharacter,  // a component holds < > : " | ? * or a control character
};

struct WindowsNameIssue {
  std::u16string name;         // as given
  WindowsNameProblem problem;  // the first that applies, in the order of the enumeration
  std::u16string other;        // kCaseClash: the earlier name it clashes with
};

// The names, in list order, that cannot be unpacked as they are on Windows. names are relative
// paths with backslashes between components (FileNameList). Case is compared as NTFS compares it,
// code unit by code unit through an upper-case table (the common scripts: Latin, Greek, Cyrillic,
// Armenian and full-width Latin). Of two names equal without case, the later one is reported.
std::vector<WindowsNameIssue> FindWindowsNameIssues(const FileNameList& names);

// The problem of one name on its own (kCaseClash never); false when it has none.
bool HasWindowsNameProblem(std::u16string_view name, WindowsNameProblem* problem);

// Why the issue's name cannot be unpacked, as a short Chinese phrase: "含设备保留名", or for a
// clash "与 Readme.txt 仅大小写不同".
std::u16string WindowsNameIssueText(const WindowsNameIssue& issue);
// The same in English, UTF-8, for the command line: "a reserved device name", or for a clash
// "differs from Readme.txt only in case".
std::string WindowsNameIssueConsoleText(const WindowsNameIssue& issue);

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_WINDOWS_NAMES_H_
