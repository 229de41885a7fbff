// A finding of ferrobox-cli check: what is wrong, the kind of fault as a rule id that stays the
// same across releases (SARIF and CI annotations key on it), and the entry it is about.
#ifndef FERROBOX_PACKAGING_CHECK_FINDING_H_
#define FERROBOX_PACKAGING_CHECK_FINDING_H_

#include <string>
#include <vector>

namespace packaging {

struct CheckFinding {
  enum class Level { kError, kWarning, kNote };
  std::string rule;   // "entry/stored-twice": lower case, words joined by '-', groups by '/'
  std::string text;   // one sentence, the entry's quoted name first when there is one
  std::string entry;  // the entry's name as stored; empty when about the whole package
  // Warnings are guesses (a build artefact, a secret) and budgets; both still fail check. A note
  // is worth a look but does not fail it.
  Level level = Level::kError;
};

// Whether the finding makes check fail: any but a note.
inline bool Fails(const CheckFinding& finding) {
  return finding.level != CheckFinding::Level::kNote;
}

// The rules of findings that are not CheckPackage's own.
inline constexpr char kReadingRule[] = "zip/reading";          // zip::ReadPackage's findings
inline constexpr char kFreshPackRule[] = "folder/not-fresh";   // check PACKAGE FOLDER's comparison
inline constexpr char kFolderRule[] = "folder/unreadable";     // FOLDER cannot be listed whole
inline constexpr char kMaxSizeRule[] = "budget/max-size";      // --max-size exceeded
inline constexpr char kMaxGrowthRule[] = "budget/max-growth";  // --max-growth exceeded
inline constexpr char kCredentialRule[] = "content/credential";  // a credential in an entry's data

struct CheckRule {
  const char* id;
  const char* description;  // one sentence, for SARIF's rule descriptions
};

// Every rule a finding may carry, in a fixed order. Thread-safe.
const std::vector<CheckRule>& CheckRules();

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_CHECK_FINDING_H_
