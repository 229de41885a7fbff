#include "catalogue/windows_names.h"

#include <gtest/gtest.h>

#include "catalogue/name_order.h"
#include "platform/text.h"

namespace catalogue {

namespace {

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::u16string UpperCaseFolded(std::u16string name) {
  for (char16_t& c : name) c = UpperCaseCodeUnit(c);
  return name;
}

TEST(WindowsNamesTest, OneNameOnItsOwn) {
  using enum WindowsNameProblem;
  struct Case {
    std::u16string name;
    bool bad;
    WindowsNameProblem problem;
  } const cases[] = {
      {u"readme.txt", false, {}},
      {u"web\\index.html", false, {}},
      {u"CON", true, kReservedName},
      {u"aux.txt", true, kReservedName},
      {u"nul.dll", true, kReservedName},
      {u"Com1", true, kReservedName},
      {u"lpt9.tar.gz", true, kReservedName},
      {u"prn .txt", true, kReservedName},          // the spaces before the extension go too
      {u"docs\\con\\a.txt", true, kReservedName},  // any component
      {u"CONOUT$", true, kReservedName},
      {u"COM\u00b9", true, kReservedName},
      {u"COM0", false, {}},
      {u"console.txt", false, {}},
      {u"nul_x", false, {}},
      {u"lpt10", false, {}},
      {u"notes.", true, kTrailingDotOrSpace},
      {u"notes ", true, kTrailingDotOrSpace},
      {u"dir.\\a.txt", true, kTrailingDotOrSpace},
      {u"a b.txt", false, {}},
      {u"a<b", true, kForbiddenCharacter},
      {u"a>b", true, kForbiddenCharacter},
      {u"c:d", true, kForbiddenCharacter},
      {u"say \"hi\"", true, kForbiddenCharacter},
      {u"a|b", true, kForbiddenCharacter},
      {u"why?", true, kForbiddenCharacter},
      {u"all*", true, kForbiddenCharacter},
      {u"tab\there", true, kForbiddenCharacter},
      {u"esc\x1b[31m", true, kForbiddenCharacter},
      {u"插件\\说明.txt", false, {}},
  };
  for (const Case& c : cases) {
    WindowsNameProblem problem{};
    EXPECT_EQ(HasWindowsNameProblem(c.name, &problem), c.bad) << Utf8(c.name);
    if (c.bad) {
      EXPECT_EQ(problem, c.problem) << Utf8(c.name);
    }
  }
}

// One overwrites the other when unpacked: a file and a file, or a file and a folder, whatever the
// order; names that merely share a folder spelled differently merge harmlessly.
TEST(WindowsNamesTest, NamesEqualWithoutCaseClash) {
  const FileNameList names = {u"Readme.txt", u"web\\a.js",  u"README.TXT", u"Web\\b.js",
                              u"lib",        u"LIB\\x.dll", u"img\\Ä.png", u"IMG\\ä.png",
                              u"данные.txt", u"ДАННЫЕ.TXT", u"web\\A.JS",  u"ＡＢ.txt",
                              u"ａｂ.txt",   u"ß.txt",      u"SS.txt"};
  const std::vector<WindowsNameIssue> issues = FindWindowsNameIssues(names);
  std::vector<std::pair<std::u16string, std::u16string>> clashes;
  for (const WindowsNameIssue& issue : issues) {
    EXPECT_EQ(issue.problem, WindowsNameProblem::kCaseClash) << Utf8(issue.name);
    clashes.emplace_back(issue.name, issue.other);
  }
  EXPECT_EQ(clashes, (std::vector<std::pair<std::u16string, std::u16string>>{
                         {u"README.TXT", u"Readme.txt"},
                         {u"LIB\\x.dll", u"lib"},
                         {u"IMG\\ä.png", u"img\\Ä.png"},
                         {u"ДАННЫЕ.TXT", u"данные.txt"},
                         {u"web\\A.JS", u"web\\a.js"},
                         {u"ａｂ.txt", u"ＡＢ.txt"},
                     }));
}

// The case clash and the folder order once folded case by two tables that disagreed (Armenian,
// accented Greek, final sigma, the micro sign): a pair could be twins for one and not the other.
TEST(WindowsNamesTest, TwinsAreExactlyTheNamesTheFolderOrderCannotTellApart) {
  const std::pair<std::u16string, std::u16string> pairs[] = {
      {u"բառ.txt", u"ԲԱՌ.txt"}, {u"λόγος.txt", u"ΛΌΓΟΣ.txt"}, {u"µ.txt", u"Μ.txt"},
      {u"ÿ.txt", u"Ÿ.txt"},     {u"a.txt", u"b.txt"},         {u"ß.txt", u"SS.txt"},
      {u"данные", u"ДАННЫЕ"},   {u"ı.txt", u"I.txt"},
  };
  for (const auto& [a, b] : pairs) {
    const bool sameInOrder = UpperCaseFolded(a) == UpperCaseFolded(b);
    const bool twins = !FindWindowsNameIssues(FileNameList{a, b}).empty();
    EXPECT_EQ(twins, sameInOrder) << Utf8(a) << " / " << Utf8(b);
  }
  EXPECT_FALSE(FindWindowsNameIssues(FileNameList{u"բառ.txt", u"ԲԱՌ.txt"}).empty());
  EXPECT_FALSE(FindWindowsNameIssues(FileNameList{u"λόγος.txt", u"ΛΌΓΟΣ.txt"}).empty());
}

// Names come a folder at a time, and a folder's later files are looked up more cheaply than its
// first: each still clashes with what it would clash with alone.
TEST(WindowsNamesTest, EveryFileOfAFolderClashesAsItsFirstWould) {
  const FileNameList names = {u"lib",     u"LIB\\x.dll", u"LIB\\y.dll", u"a\\b\\1",
                              u"a\\b\\2", u"a\\c\\3",    u"A\\B",       u"a\\b\\3\\4",
                              u"a\\b\\5", u"A",          u"z\\ok",      u"Z\\ok2"};
  std::vector<std::pair<std::u16string, std::u16string>> clashes;
  for (const WindowsNameIssue& issue : FindWindowsNameIssues(names)) {
    clashes.emplace_back(issue.name, issue.other);
  }
  EXPECT_EQ(clashes, (std::vector<std::pair<std::u16string, std::u16string>>{
                         {u"LIB\\x.dll", u"lib"},
                         {u"LIB\\y.dll", u"lib"},
                         {u"A\\B", u"a\\b\\1"},
                         {u"A", u"a\\b\\1"},
                     }));
}

TEST(WindowsNamesTest, EveryOffendingNameIsReportedInListOrder) {
  const FileNameList names = {u"ok.txt", u"aux.h", u"OK.TXT", u"end.", u"fine\\x.txt", u"q?"};
  std::vector<std::u16string> reported;
  for (const WindowsNameIssue& issue : FindWindowsNameIssues(names)) reported.push_back(issue.name);
  EXPECT_EQ(reported, (std::vector<std::u16string>{u"aux.h", u"OK.TXT", u"end.", u"q?"}));
  EXPECT_TRUE(FindWindowsNameIssues({u"a.txt", u"b\\a.txt", u"cfg\\demo.plugin.info.xml"}).empty());
}

}  // namespace

}  // namespace catalogue
