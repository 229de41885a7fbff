// IgnoreFile: the author's lasting exclusions, ".ferroboxignore" at the plugin folder's root, in
// the ignore-file syntax of git and its peers.
#ifndef FERROBOX_CATALOGUE_IGNORE_FILE_H_
#define FERROBOX_CATALOGUE_IGNORE_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// Syntax, one pattern a line (UTF-8, a byte-order mark and CR line ends allowed):
// - blank lines and lines starting with '#' are ignored; "\#" and "\!" start a pattern with
//   those characters; trailing spaces are dropped unless escaped with a backslash;
// - '*' matches any run of characters but '/', '?' one character but '/', "[a-z]" / "[!a-z]"
//   one character of (or not of) a set; a backslash takes the next character literally;
// - "**/" at the start or after a '/' matches any number of folders, "/**" at the end everything
//   inside; any other run of stars is a '*';
// - a pattern with a '/' at its start or in its middle is anchored at the folder's root; one
//   without matches a name at any depth;
// - a trailing '/' matches folders only (and so every file below them);
// - a leading '!' ticks again what an earlier line unticked.
// Names are compared code unit by code unit (letter case counts). A file matches a line when its
// relative path does or one of the folders above it does; the last line that matches decides.
// Unlike git, a '!' line may tick a file again below a folder that an earlier line unticked.
// "!allow-secret PATTERN # why" ticks nothing: it lets the files PATTERN matches (as above) be
// packed although their content holds a credential (secret_scan.h). The reason after " #" is
// required; a line without one is a problem.
class IgnoreFile {
 public:
  static constexpr char16_t kFileName[] = u".ferroboxignore";
  // Larger files are refused whole rather than read: far beyond any real ignore file.
  static constexpr std::size_t kMaxSize = 8u << 20;

  // A line that cannot be used: it is left out and the other lines still apply.
  struct Problem {
    int line = 0;  // counted from 1; 0 for the file as a whole
    std::u16string text;
    std::u16string reason;  // short, Chinese, for the user
  };

  // What the lines say about one file.
  enum class Verdict { kNoLine, kUntick, kTick };
  struct Decision {
    Verdict verdict = Verdict::kNoLine;
    int line = 0;  // the deciding line, counted from 1
  };

  IgnoreFile() = default;

  // The rules of text, the content of an ignore file.
  static IgnoreFile Parse(std::string_view text);

  // Reads folder's ignore file; no rules and no problems when there is none. One that exists but
  // cannot be read whole (too large, unreadable, not a regular file) gives no rules and one
  // problem (line 0): the file is then Unusable.
  static IgnoreFile Load(std::u16string_view folder);

  // True when the ignore file is there but could not be read. Its exclusions are unknown, so
  // nothing may be packed by its rules: listing and packing fail instead.
  bool Unusable() const { return !m_problems.empty() && m_problems.front().line == 0; }

  // The decision for a file's relative path (backslashes between components).
  Decision Decide(std::u16string_view relativePath) const;

  const std::vector<Problem>& Problems() const { return m_problems; }

  // The reason of the last "!allow-secret" line matching relativePath; nullptr when none does.
  const std::u16string* AllowedSecret(std::u16string_view relativePath) const;

 private:
  struct Rule {
    std::u16string pattern;  // without '!', leading '/' and trailing '/'; escapes kept
    bool negated = false;
    bool anchored = false;
    bool foldersOnly = false;
    int line = 0;
    std::u16string reason;  // of an allow-secret line
  };

  static const Rule* LastMatch(const std::vector<Rule>& rules, std::u16string_view relativePath);

  std::vector<Rule> m_rules;
  std::vector<Rule> m_allowRules;
  std::vector<Problem> m_problems;
};

}  // namespace catalogue

#endif  // FERROBOX_CATALOGUE_IGNORE_FILE_H_
