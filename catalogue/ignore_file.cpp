/*
 * Turns the text of an ignore file into rules and answers questions about one path at a time. Load
 * reads the file and hands its text to Parse, which sorts each usable line into ordinary or
 * allow-secret rules and records the rest as problems. Decide and AllowedSecret both go through
 * LastMatch, which tries the rules from the last line up against the path and the folders above
 * it. Matches does the comparison and relies on Parse having refused malformed patterns.
 */
#include "catalogue/ignore_file.h"

#include <algorithm>
#include <functional>

#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"
#include "resources/texts.h"

namespace catalogue {

namespace {

// Longer patterns are refused: matching costs their length times the path's.
constexpr std::size_t kMaxPatternLength = 1024;

// The set "[...]" starting at pattern[open]: whether c is in it, and where its ']' stands (npos
// when the set is not closed).
bool InSet(std::u16string_view pattern, std::size_t open, char16_t c, std::size_t* close) {
  std::size_t i = open + 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == u'!' || pattern[i] == u'^')) {
    negated = true;
    ++i;
  }
  bool found = false;
  // A ']' in first place is a member of the set, not its end, so "[]a]" holds ']' and 'a'.
  for (bool first = true; i < pattern.size(); first = false) {
    if (pattern[i] == u']' && !first) {
      *close = i;
      return found != negated;
    }
    char16_t low = pattern[i];
    if (low == u'\\' && i + 1 < pattern.size()) low = pattern[++i];
    ++i;
    char16_t high = low;
    // A '-' right before the closing ']' is no range, so "[a-]" holds 'a' and '-'.
    if (i + 1 < pattern.size() && pattern[i] == u'-' && pattern[i + 1] != u']') {
      high = pattern[i + 1];
      // The increment steps onto the backslash, so that the later i += 2 lands just past the
      // escaped character.
      if (high == u'\\' && i + 2 < pattern.size()) high = pattern[++i + 1];
      i += 2;
    }
    // A reversed range such as "z-a" matches nothing.
    if (c >= low && c <= high) found = true;
  }
  *close = std::u16string_view::npos;
  return false;
}

// Whole-string match of text against pattern (see the header for the syntax). Remembers what it
// tried, so that runs of stars cost at most the product of the two lengths.
bool Matches(std::u16string_view pattern, std::u16string_view text) {
  const std::size_t width = text.size() + 1;
  // One cell for each pair of pattern and text positions: -1 is untried, 0 no match, 1 match. The
  // extra column is for the end of the text, where a star can still match nothing.
  std::vector<signed char> memo((pattern.size() + 1) * width, -1);
  std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t p, std::size_t t) {
    if (p == pattern.size()) return t == text.size();
    // The reference stays valid through the recursive calls below because memo is never resized.
    signed char& known = memo[p * width + t];
    if (known >= 0) return known == 1;
    bool result = false;
    const char16_t c = pattern[p];
    if (c == u'*') {
      std::size_t end = p;
      while (end < pattern.size() && pattern[end] == u'*') ++end;
      const bool segmentStart = p == 0 || pattern[p - 1] == u'/';
      const bool segmentEnd = end == pattern.size() || pattern[end] == u'/';
      if (end - p >= 2 && segmentStart && end < pattern.size() && segmentEnd) {
        // "**/": no folder, or any number of them.
        result = match(end + 1, t);
        for (std::size_t k = t; !result && k < text.size(); ++k) {
          if (text[k] == u'/') result = match(end + 1, k + 1);
        }
      } else if (end - p >= 2 && segmentStart && segmentEnd) {
        // "/**" at the end: whatever lies inside; "**" alone: anything.
        result = p == 0 || t < text.size();
      } else {
        for (std::size_t k = t;; ++k) {
          if (match(end, k)) {
            result = true;
            break;
          }
          if (k == text.size() || text[k] == u'/') break;
        }
      }
    } else if (t == text.size()) {
      result = false;
    } else if (c == u'?') {
      result = text[t] != u'/' && match(p + 1, t + 1);
    } else if (c == u'[') {
      std::size_t close = 0;
      // An unclosed set makes InSet false, so close + 1 is not evaluated with npos.
      result = text[t] != u'/' && InSet(pattern, p, text[t], &close) && match(close + 1, t + 1);
    } else if (c == u'\\' && p + 1 < pattern.size()) {
      result = text[t] == pattern[p + 1] && match(p + 2, t + 1);
    } else {
      result = text[t] == c && match(p + 1, t + 1);
    }
    known = result ? 1 : 0;
    return result;
  };
  // Each recursive call moves forward in the pattern, so the depth is bounded by the pattern's
  // length.
  return match(0, 0);
}

// Why pattern cannot be used; empty when it can.
std::u16string PatternProblem(std::u16string_view pattern) {
  if (pattern.empty()) return texts::kIgnoreNothingToMatch;
  if (pattern.size() > kMaxPatternLength) return texts::kIgnoreTooLong;
  // Parse has already taken one leading '/', so one still in front means the line began with two.
  if (pattern.front() == u'/' || pattern.find(u"//") != std::u16string_view::npos) {
    return texts::kIgnoreEmptyComponent;
  }
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'\\') {
      if (i + 1 == pattern.size()) return texts::kIgnoreLoneBackslash;
      ++i;
    } else if (pattern[i] == u'[') {
      std::size_t close = 0;
      // Only the closing position matters here, so the character tested is arbitrary.
      InSet(pattern, i, 0, &close);
      if (close == std::u16string_view::npos) return texts::kIgnoreOpenBracket;
      // Jumping to the ']' keeps a '[' or a backslash inside the set from being checked as if it
      // stood outside.
      i = close;
    }
  }
  return {};
}

// An odd number of backslashes before the last character escapes it. With one, a trailing space is
// kept; with two, they form a literal backslash and the space can be dropped.
bool EndsWithUnescaped(std::u16string_view text, char16_t c) {
  if (text.empty() || text.back() != c) return false;
  std::size_t backslashes = 0;
  for (std::size_t i = text.size() - 1; i > 0 && text[i - 1] == u'\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

}  // namespace

IgnoreFile IgnoreFile::Parse(std::string_view text) {
  IgnoreFile file;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    // With no newline left, end is npos and substr takes the rest, so a last line without a line
    // end still counts.
    std::string_view bytes = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (bytes.ends_with('\r')) bytes.remove_suffix(1);
    std::u16string line = platform::Utf8ToUtf16(bytes);
    if (!platform::IsValidUtf8(bytes)) {
      file.m_problems.push_back({number, std::move(line), texts::kIgnoreNotUtf8});
      continue;
    }
    if (line.empty() || line.front() == u'#') continue;
    while (EndsWithUnescaped(line, u' ')) line.pop_back();
    if (line.empty()) continue;
    Rule rule;
    rule.line = number;
    rule.pattern = line;
    static constexpr std::u16string_view kAllow = u"!allow-secret";
    // The word must end here: "!allow-secrets.txt" is an ordinary '!' pattern.
    const bool allow =
        line.starts_with(kAllow) && (line.size() == kAllow.size() || line[kAllow.size()] == u' ' ||
                                     line[kAllow.size()] == u'\t');
    if (allow) {
      // "!allow-secret PATTERN # why": the reason is what makes the exception deliberate.
      std::u16string rest = line.substr(kAllow.size());
      // The space is part of the separator, so a '#' inside the pattern, as in "a#b", stays there.
      const std::size_t hash = rest.find(u" #");
      std::u16string reason = hash == std::u16string::npos ? u"" : rest.substr(hash + 2);
      // erase throws for a position beyond the end, so npos is brought down to the size.
      rest.erase(std::min(hash, rest.size()));
      const auto trim = [](std::u16string& text) {
        while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.erase(0, 1);
        while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
      };
      trim(rest);
      trim(reason);
      if (reason.empty()) {
        file.m_problems.push_back({number, std::move(line), texts::kIgnoreAllowWithoutReason});
        continue;
      }
      rule.pattern = rest;
      rule.reason = reason;
    } else if (rule.pattern.front() == u'!') {
      rule.negated = true;
      rule.pattern.erase(0, 1);
    }
    // The trailing '/' must go before the search for a '/' in the middle, or "build/" would count
    // as anchored and match only at the root. "/build/" ends up as "build", anchored and for
    // folders only.
    if (EndsWithUnescaped(rule.pattern, u'/')) {
      rule.foldersOnly = true;
      rule.pattern.pop_back();
    }
    if (!rule.pattern.empty() && rule.pattern.front() == u'/') {
      rule.anchored = true;
      rule.pattern.erase(0, 1);
    }
    rule.anchored = rule.anchored || rule.pattern.find(u'/') != std::u16string::npos;
    // Checked after stripping, so that a lone "!" or "/" is refused as empty. The problem still
    // carries the whole line.
    std::u16string problem = PatternProblem(rule.pattern);
    if (!problem.empty()) {
      file.m_problems.push_back({number, std::move(line), std::move(problem)});
      continue;
    }
    (allow ? file.m_allowRules : file.m_rules).push_back(std::move(rule));
  }
  return file;
}

IgnoreFile IgnoreFile::Load(std::u16string_view folder) {
  const std::u16string path = platform::JoinPath(folder, kFileName);
  // Anything of that name counts: a folder or a pipe there is no ignore file that can be read.
  platform::FileId id;
  if (!platform::IdentifyFile(path, &id)) return {};
  std::string content;
  if (!platform::ReadWholeFile(path, kMaxSize, &content)) {
    IgnoreFile file;
    std::string start;
    const char16_t* reason = texts::kIgnoreUnreadable;
    if (!platform::FileExists(path)) {
      reason = texts::kIgnoreNotAFile;
    } else if (platform::ReadFileStart(path, kMaxSize + 1, &start) && start.size() > kMaxSize) {
      reason = texts::kIgnoreTooLarge;
    }
    file.m_problems.push_back({0, kFileName, reason});
    return file;
  }
  return Parse(content);
}

IgnoreFile::Decision IgnoreFile::Decide(std::u16string_view relativePath) const {
  const Rule* rule = LastMatch(m_rules, relativePath);
  if (!rule) return {};
  return {rule->negated ? Verdict::kTick : Verdict::kUntick, rule->line};
}

// The pointer leads into this object's rules and is valid only as long as they are.
const std::u16string* IgnoreFile::AllowedSecret(std::u16string_view relativePath) const {
  const Rule* rule = LastMatch(m_allowRules, relativePath);
  return rule ? &rule->reason : nullptr;
}

const IgnoreFile::Rule* IgnoreFile::LastMatch(const std::vector<Rule>& rules,
                                              std::u16string_view relativePath) {
  if (rules.empty()) return nullptr;
  std::u16string path(relativePath);
  std::replace(path.begin(), path.end(), u'\\', u'/');
  // The folders above the file, then the file itself.
  struct Candidate {
    std::u16string_view whole;
    std::u16string_view name;
    bool folder;
  };
  // The candidates are views into path, which must not change from here on. For "a\b.txt" they are
  // the folder "a" and the file "a/b.txt" with the name "b.txt".
  std::vector<Candidate> candidates;
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'/') {
      const std::u16string_view whole = std::u16string_view(path).substr(0, i);
      candidates.push_back({whole, whole.substr(nameStart), i != path.size()});
      nameStart = i + 1;
    }
  }
  // Going backwards makes the first hit the last matching line: after "*.log" and "!keep.log",
  // keep.log meets the '!' rule first. The order of the candidates does not affect which rule
  // wins.
  for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
    for (const Candidate& candidate : candidates) {
      if (rule->foldersOnly && !candidate.folder) continue;
      if (Matches(rule->pattern, rule->anchored ? candidate.whole : candidate.name)) return &*rule;
    }
  }
  return nullptr;
}

}  // namespace catalogue
