#include "catalogue/windows_names.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "catalogue/name_order.h"
#include "platform/text.h"
#include "resources/texts.h"

namespace catalogue {

namespace {

// Case is folded as NTFS folds it, by the same table the folder order uses, so two names are
// twins for one rule exactly when they are for the other.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = UpperCaseCodeUnit(c);
  return folded;
}

bool IsForbidden(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' ||
         c == u'*';
}

// Windows reads a device name whatever follows its first full stop, and after dropping the spaces
// before it: "con", "CON.txt", "nul .tar.gz".
bool IsReservedComponent(std::u16string_view component) {
  std::u16string_view stem = component.substr(0, component.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  // Every component of every listed name comes here: fold only those as long as a device name.
  if (stem.size() != 3 && stem.size() != 4 && stem.size() != 6 && stem.size() != 7) return false;
  const std::u16string upper = Folded(stem);
  static constexpr std::array<std::u16string_view, 6> kDevices = {u"CON", u"PRN",    u"AUX",
                                                                  u"NUL", u"CONIN$", u"CONOUT$"};
  for (std::u16string_view device : kDevices) {
    if (upper == device) return true;
  }
  // COM1-COM9 and LPT1-LPT9, also with the superscript digits Windows counts among them.
  if (upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT"))) {
    const char16_t digit = upper[3];
    return (digit >= u'1' && digit <= u'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  }
  return false;
}

}  // namespace

bool HasWindowsNameProblem(std::u16string_view name, WindowsNameProblem* problem) {
  bool reserved = false, trailing = false, forbidden = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find(u'\\', start);
    if (end == std::u16string_view::npos) end = name.size();
    const std::u16string_view component = name.substr(start, end - start);
    reserved = reserved || IsReservedComponent(component);
    trailing =
        trailing || (!component.empty() && (component.back() == u'.' || component.back() == u' '));
    for (char16_t c : component) forbidden = forbidden || IsForbidden(c);
    start = end + 1;
  }
  if (reserved) {
    *problem = WindowsNameProblem::kReservedName;
  } else if (trailing) {
    *problem = WindowsNameProblem::kTrailingDotOrSpace;
  } else if (forbidden) {
    *problem = WindowsNameProblem::kForbiddenCharacter;
  } else {
    return false;
  }
  return true;
}

std::vector<WindowsNameIssue> FindWindowsNameIssues(const FileNameList& names) {
  std::vector<WindowsNameIssue> issues;
  // Every file and every folder above one, folded, with the name that first brought it: a file
  // "a" and a folder "A" cannot both be unpacked either. The maps hold views of the folded names,
  // so that a folder's many files look it up without a string of their own; reserved in full,
  // the names never move.
  std::vector<std::u16string> foldedNames;
  foldedNames.reserve(names.size());
  std::unordered_map<std::u16string_view, std::size_t> files(names.size());
  std::unordered_map<std::u16string_view, std::size_t> folders;
  // The folder of the last name taken in, whose folders above were looked up then. Names come a
  // folder at a time; the only file taken in since is that name, longer than its folder, so the
  // next name of that folder would find the same and need not look again.
  std::u16string_view lastFolder;
  bool haveLastFolder = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::u16string& name = names[i];
    WindowsNameProblem problem;
    if (HasWindowsNameProblem(name, &problem)) {
      issues.push_back({name, problem, {}});
      continue;
    }
    const std::u16string_view folded = foldedNames.emplace_back(Folded(name));
    const std::size_t* other = nullptr;
    if (auto file = files.find(folded); file != files.end()) {
      other = &file->second;
    } else if (auto folder = folders.find(folded); folder != folders.end()) {
      other = &folder->second;
    }
    const std::size_t lastSeparator = folded.rfind(u'\\');
    const std::u16string_view folder =
        lastSeparator == folded.npos ? std::u16string_view() : folded.substr(0, lastSeparator);
    const bool folderKnown = haveLastFolder && folder == lastFolder;
    for (std::size_t separator = folded.find(u'\\');
         !other && !folderKnown && separator != folded.npos;
         separator = folded.find(u'\\', separator + 1)) {
      if (auto file = files.find(folded.substr(0, separator)); file != files.end()) {
        other = &file->second;
      }
    }
    if (other) {
      issues.push_back({name, WindowsNameProblem::kCaseClash, names[*other]});
      continue;
    }
    files.emplace(folded, i);
    if (!folderKnown) {
      for (std::size_t separator = folded.find(u'\\'); separator != folded.npos;
           separator = folded.find(u'\\', separator + 1)) {
        folders.try_emplace(folded.substr(0, separator), i);
      }
    }
    lastFolder = folder;
    haveLastFolder = true;
  }
  return issues;
}

std::u16string WindowsNameIssueText(const WindowsNameIssue& issue) {
  switch (issue.problem) {
    case WindowsNameProblem::kCaseClash:
      return texts::kCaseClashBefore + issue.other + texts::kCaseClashAfter;
    case WindowsNameProblem::kReservedName:
      return texts::kReservedName;
    case WindowsNameProblem::kTrailingDotOrSpace:
      return texts::kTrailingDotOrSpace;
    case WindowsNameProblem::kForbiddenCharacter:
      return texts::kForbiddenCharacter;
  }
  return {};
}

std::string WindowsNameIssueConsoleText(const WindowsNameIssue& issue) {
  switch (issue.problem) {
    case WindowsNameProblem::kCaseClash:
      return "differs from " + platform::Utf16ToUtf8(issue.other) + " only in case";
    case WindowsNameProblem::kReservedName:
      return "a reserved device name";
    case WindowsNameProblem::kTrailingDotOrSpace:
      return "ends in a full stop or a space";
    case WindowsNameProblem::kForbiddenCharacter:
      return "holds a character Windows forbids";
  }
  return {};
}

}  // namespace catalogue
