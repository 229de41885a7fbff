/*
 * Checks how the text of an ignore file decides which paths are unticked, ticked again or left
 * alone. Each test hands a literal text to IgnoreFile::Parse and questions the result, so no file
 * on disk is involved. Decide gives a verdict with the number of the line behind it, Problems
 * lists the lines that were refused, and AllowedSecret gives the reason written for a path or
 * null. The tests share no state, and line numbers are checked throughout because they prove which
 * rule won.
 */
#include "catalogue/ignore_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace catalogue {

namespace {

using Verdict = IgnoreFile::Verdict;

// One ignore file per case, with the paths it decides: '-' unticked, '+' ticked again, '=' no
// line matches. Each path is decided by the last matching line, which the case names as well.
struct Case {
  const char* what;
  const char* text;
  // Paths are written with backslashes although patterns use slashes, so each entry also checks
  // that the two separators are matched to each other.
  std::vector<std::pair<std::u16string, std::pair<Verdict, int>>> decisions;
};

// Lines count from 1, which leaves 0 free to mean that no line decided.
constexpr std::pair<Verdict, int> kNo{Verdict::kNoLine, 0};
constexpr std::pair<Verdict, int> Un(int line) { return {Verdict::kUntick, line}; }
constexpr std::pair<Verdict, int> Re(int line) { return {Verdict::kTick, line}; }

TEST(IgnoreFileTest, SyntaxDecidesEachPathByItsLastMatchingLine) {
  const Case cases[] = {
      {"a name matches at any depth, exactly",
       "secret.txt\n",
       {{u"secret.txt", Un(1)},
        {u"a\\b\\secret.txt", Un(1)},
        {u"Secret.txt", kNo},
        {u"secret.txt.bak", kNo},
        {u"secret.txt\\inner.js", Un(1)}}},
      {"comments, blank lines and trailing spaces",
       "# a comment\n\n  \n*.log   \n\\#hash\n",
       {{u"x.log", Un(4)}, {u"# a comment", kNo}, {u"#hash", Un(5)}}},
      {"an escaped trailing space stays", "name\\ \n", {{u"name ", Un(1)}, {u"name", kNo}}},
      {"star and question mark stop at a separator",
       "*.map\nv?.txt\n",
       {{u"a.map", Un(1)}, {u"d\\a.map", Un(1)}, {u"v1.txt", Un(2)}, {u"v10.txt", kNo}}},
      {"a leading slash anchors at the root",
       "/build.txt\n",
       {{u"build.txt", Un(1)}, {u"sub\\build.txt", kNo}}},
      {"a slash in the middle anchors too",
       "docs/*.md\n",
       {{u"docs\\a.md", Un(1)}, {u"docs\\x\\a.md", kNo}, {u"src\\docs\\a.md", kNo}}},
      {"a trailing slash matches folders only",
       "out/\n",
       {{u"out\\a.js", Un(1)}, {u"src\\out\\b\\c.js", Un(1)}, {u"out", kNo}}},
      {"double stars",
       "**/tmp\nlogs/**\na/**/z.txt\n",
       {{u"tmp", Un(1)},
        {u"x\\y\\tmp\\f", Un(1)},
        {u"logs\\a\\b.txt", Un(2)},
        {u"logs", kNo},
        {u"a\\z.txt", Un(3)},
        {u"a\\b\\c\\z.txt", Un(3)},
        {u"b\\a\\z.txt", kNo}}},
      {"sets and ranges",
       "file[0-9].txt\nx[!a].js\n[]].c\n",
       {{u"file7.txt", Un(1)},
        {u"fileA.txt", kNo},
        {u"xb.js", Un(2)},
        {u"xa.js", kNo},
        {u"].c", Un(3)}}},
      {"a bang ticks again, the last line decides",
       "*.txt\n!keep.txt\nkeep.txt\n!docs/\n",
       {{u"a.txt", Un(1)}, {u"keep.txt", Un(3)}, {u"docs\\a.txt", Re(4)}}},
      {"an escaped bang is a name", "\\!important\n", {{u"!important", Un(1)}}},
      {"CR line ends and a byte-order mark",
       "\xEF\xBB\xBF*.bak\r\n!x.bak\r\n",
       {{u"a.bak", Un(1)}, {u"x.bak", Re(2)}}},
      {"names beyond ASCII", "\xE8\xAF\xB4\xE6\x98\x8E.txt\n", {{u"说明.txt", Un(1)}}},
  };
  for (const Case& c : cases) {
    const IgnoreFile file = IgnoreFile::Parse(c.text);
    // A pattern refused by the parser would match nothing, and the kNo entries would then pass for
    // the wrong reason.
    EXPECT_TRUE(file.Problems().empty()) << c.what;
    for (const auto& [path, expected] : c.decisions) {
      const IgnoreFile::Decision decision = file.Decide(path);
      EXPECT_EQ(decision.verdict, expected.first) << c.what << ": " << platform::Utf16ToUtf8(path);
      EXPECT_EQ(decision.line, expected.second) << c.what << ": " << platform::Utf16ToUtf8(path);
    }
  }
}

// Each bad line is reported with its number and left out; the lines around it still apply.
TEST(IgnoreFileTest, BadLinesAreReportedByNumberAndTheRestApplies) {
  // The bad lines are a lone bang, a lone slash, an unclosed set, a backslash with nothing after
  // it, a byte that is not UTF-8, an empty path segment and a name of 1100 letters.
  const IgnoreFile file =
      IgnoreFile::Parse("a.txt\n!\n/\nfile[0-9.txt\nend\\\nbad\xFFutf8\nb//c\n" +
                        std::string(1100, 'x') + "\nz.txt\n");
  std::vector<int> lines;
  for (const IgnoreFile::Problem& problem : file.Problems()) {
    lines.push_back(problem.line);
    EXPECT_FALSE(problem.reason.empty());
  }
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(file.Decide(u"a.txt").line, 1);
  EXPECT_EQ(file.Decide(u"z.txt").line, 9);
}

TEST(IgnoreFileTest, AllowSecretLinesNeedAReasonAndTickNothing) {
  const IgnoreFile file = IgnoreFile::Parse(
      "!allow-secret keys/*.pem # the test server's throwaway key\n"
      "!allow-secret config.json\n"
      "!allow-secret #no pattern\n"
      "!allow-secret   web/app.js   #   demo token  \n"
      "!allow-secretive.txt\n");
  // An assertion that ends the test here, since the next lines index both entries.
  ASSERT_EQ(file.Problems().size(), 2u);
  EXPECT_EQ(file.Problems()[0].line, 2);  // no reason
  EXPECT_EQ(file.Problems()[1].line, 3);  // no pattern
  const std::u16string* reason = file.AllowedSecret(u"keys\\server.pem");
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(*reason, u"the test server's throwaway key");
  ASSERT_NE(file.AllowedSecret(u"web\\app.js"), nullptr);
  // The spaces around the pattern and around the reason are not part of either.
  EXPECT_EQ(*file.AllowedSecret(u"web\\app.js"), u"demo token");
  // A line refused for want of a reason must not allow the path all the same.
  EXPECT_EQ(file.AllowedSecret(u"config.json"), nullptr);
  EXPECT_EQ(file.AllowedSecret(u"other\\keys\\server.pem"), nullptr);  // anchored
  // Allowing is not ticking; a name merely starting like the keyword is an ordinary '!' line.
  EXPECT_EQ(file.Decide(u"keys\\server.pem").verdict, Verdict::kNoLine);
  EXPECT_EQ(file.Decide(u"allow-secretive.txt").verdict, Verdict::kTick);
}

// Runs of stars against a long path stay cheap: the matcher remembers what it tried.
TEST(IgnoreFileTest, ManyStarsAgainstALongNameFinishQuickly) {
  // The name holds no b, so no match exists, and a matcher that only backtracks would try every
  // way of sharing 250 letters among the stars before giving up.
  const IgnoreFile file = IgnoreFile::Parse("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b\n");
  EXPECT_EQ(file.Decide(std::u16string(250, u'a')).verdict, Verdict::kNoLine);
}

}  // namespace

}  // namespace catalogue
