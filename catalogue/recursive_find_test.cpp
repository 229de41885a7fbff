#include "catalogue/recursive_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/memory_file_enumerator.h"
#include "tests/support/system_errors.h"
#include "tests/support/temp_tree.h"

namespace catalogue {

namespace {

using test_support::MemoryFileEnumerator;
using test_support::TempTree;

struct Yielded {
  std::u16string name;
  bool folder;
  std::uint32_t size;
  bool operator==(const Yielded&) const = default;
};

std::vector<Yielded> Walk(CRecursiveFind& finder) {
  std::vector<Yielded> out;
  FoundFile found;
  while (finder.Next(&found)) {
    out.push_back({found.cFileName, (found.dwFileAttributes & 0x10) != 0, found.nFileSizeLow});
  }
  return out;
}

TEST(RecursiveFindTest, DepthFirstInFolderOrderSkippingDotNames) {
  MemoryFileEnumerator fake;
  fake.Entries(u"R") = {{u"a.txt", false, 1}, {u"lib", true},   {u".git", true},
                        {u"z.txt", false, 3}, {u"empty", true}, {u".env", false}};
  fake.Entries(u"R\\lib") = {{u"x.dll", false, 2}, {u"deep", true}};
  fake.Entries(u"R\\lib\\deep") = {{u"y.a.b", false, 4}};
  fake.Entries(u"R\\.git") = {{u"HEAD", false, 9}};
  fake.Entries(u"R\\empty") = {};

  CRecursiveFind finder(fake);
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  EXPECT_EQ(Walk(finder), (std::vector<Yielded>{{u"a.txt", false, 1},
                                                {u"lib\\deep\\y.a.b", false, 4},
                                                {u"lib\\x.dll", false, 2},
                                                {u"z.txt", false, 3}}));
  EXPECT_EQ(fake.OpenHandles(), 0);
  FoundFile found;
  EXPECT_FALSE(finder.Next(&found));  // stays over
  // The hidden folder was never opened.
  for (const auto& search : fake.Searches()) EXPECT_EQ(search.find(u".git"), std::u16string::npos);
}

TEST(RecursiveFindTest, RootLevelFirstEntryIsExaminedButSubfolderDotIsConsumed) {
  MemoryFileEnumerator fake;
  // A root whose first entry is a real file (no dot entries) must still yield it.
  fake.Entries(u"R") = {{u"first.txt"}, {u"sub", true}};
  fake.Entries(u"R\\sub") = {{u"inner.txt"}, {u"second.txt"}};
  fake.OmitDots(u"R");
  fake.OmitDots(u"R\\sub");
  CRecursiveFind finder(fake);
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  // The subfolder's first entry stands where "." always does, so it is passed over unexamined.
  EXPECT_EQ(Walk(finder),
            (std::vector<Yielded>{{u"first.txt", false, 0}, {u"sub\\second.txt", false, 0}}));
}

TEST(RecursiveFindTest, UnopenableSubfolderIsYieldedAsFolderRecord) {
  MemoryFileEnumerator fake;
  fake.Entries(u"R") = {{u"locked", true, 0}, {u"b.txt", false, 5}};
  CRecursiveFind finder(fake);
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  EXPECT_EQ(Walk(finder), (std::vector<Yielded>{{u"b.txt", false, 5}, {u"locked", true, 0}}));
}

// A folder out of this user's reach is listed as such and the walk goes on; the system failing to
// open or read one (too many open files, a failing disk) stops the walk, which says where and why:
// it once went on and listed such folders as empty files, and the pack shipped without them.
TEST(RecursiveFindTest, AFolderOutOfReachIsYieldedButTheSystemFailingStopsTheWalk) {
  struct Case {
    const char* name;
    const char16_t* folder;  // the folder that fails
    bool onOpen;             // opening it fails; else reading it after its entries
    int error;
    bool begins;
    std::vector<Yielded> yielded;
    int failure;
    const char16_t* failedFolder;
  };
  const int denied = test_support::kErrorAccessDenied;
  const int exhausted = test_support::kErrorTooManyOpenFiles;
  const Case cases[] = {
      {"subfolder not permitted",
       u"R\\lib",
       true,
       denied,
       true,
       {{u"a.txt", false, 1}, {u"lib", true, 0}, {u"z.txt", false, 3}},
       0,
       u""},
      {"subfolder, too many open files",
       u"R\\lib",
       true,
       exhausted,
       true,
       {{u"a.txt", false, 1}},
       exhausted,
       u"lib"},
      // Each folder is read whole before it is walked (to be ordered), so none of its entries
      // comes out before the error.
      {"subfolder, read error",
       u"R\\lib",
       false,
       platform::kErrorInputOutput,
       true,
       {{u"a.txt", false, 1}},
       platform::kErrorInputOutput,
       u"lib"},
      {"root, too many open files", u"R", true, exhausted, false, {}, exhausted, u""},
      {"root not permitted", u"R", true, denied, false, {}, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileEnumerator fake;
    fake.Entries(u"R") = {{u"a.txt", false, 1}, {u"lib", true}, {u"z.txt", false, 3}};
    fake.Entries(u"R\\lib") = {{u"x.dll", false, 2}};
    if (c.onOpen) {
      fake.SetOpenError(c.folder, c.error);
    } else {
      fake.SetReadError(c.folder, c.error);
    }
    CRecursiveFind finder(fake);
    EXPECT_EQ(finder.Begin(u"R", u"*.*"), c.begins);
    std::vector<Yielded> yielded;
    std::vector<int> folderErrors;
    FoundFile found;
    while (finder.Next(&found)) {
      yielded.push_back(
          {found.cFileName, (found.dwFileAttributes & 0x10) != 0, found.nFileSizeLow});
      folderErrors.push_back(finder.FolderError());
    }
    EXPECT_EQ(yielded, c.yielded);
    const platform::Status& failure = finder.Failure();
    EXPECT_EQ(failure.code(),
              c.failure != 0 ? platform::Status::Code::kSystem : platform::Status::Code::kOk);
    EXPECT_EQ(failure.SystemError(), c.failure);
    EXPECT_EQ(failure.Path(), c.failure != 0 ? c.failedFolder : u"");
    for (std::size_t i = 0; i < yielded.size(); ++i) {
      EXPECT_EQ(folderErrors[i], yielded[i].folder ? c.error : 0) << i;
    }
    EXPECT_FALSE(finder.Next(&found));
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
}

TEST(RecursiveFindTest, BeginClosesTheWalkUnderWayAndTrailingBackslashIsKept) {
  MemoryFileEnumerator fake;
  fake.Entries(u"R") = {{u"sub", true}};
  fake.Entries(u"R\\sub") = {{u"a"}, {u"b"}};
  fake.Entries(u"Q\\") = {{u"q.txt"}};
  CRecursiveFind finder(fake);
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  FoundFile found;
  ASSERT_TRUE(finder.Next(&found));  // two levels open now
  EXPECT_EQ(fake.OpenHandles(), 2);
  ASSERT_TRUE(finder.Begin(u"Q\\", u"*.*"));
  EXPECT_EQ(fake.OpenHandles(), 1);
  EXPECT_EQ(Walk(finder), (std::vector<Yielded>{{u"q.txt", false, 0}}));
  EXPECT_FALSE(finder.Begin(u"missing", u"*.*"));
  EXPECT_FALSE(finder.Next(&found));
  EXPECT_EQ(fake.OpenHandles(), 0);
}

TEST(RecursiveFindTest, NamesThatCannotTravelAreReportedNotYielded) {
  MemoryFileEnumerator fake;
  const std::u16string longName(258, u'n');  // with "d\\" one code unit too many
  fake.Entries(u"R") = {{u"a\\b.txt"}, {u"d", true}, {u"ok.txt"}};
  fake.Entries(u"R\\d") = {{longName}, {u"short"}};
  fake.SetFolderId(u"R", {1, 1});
  fake.SetFolderId(u"R\\d", {1, 2});
  std::vector<std::pair<std::u16string, SkipReason>> skipped;
  CRecursiveFind finder(fake);
  finder.SetSkipHandler(
      [&](const std::u16string& name, SkipReason reason) { skipped.emplace_back(name, reason); });
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  EXPECT_EQ(Walk(finder), (std::vector<Yielded>{{u"d\\short", false, 0}, {u"ok.txt", false, 0}}));
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].second, SkipReason::kBackslashInName);
  EXPECT_EQ(skipped[1].first, u"d\\" + longName);
  EXPECT_EQ(skipped[1].second, SkipReason::kNameTooLong);
}

// The fake's identities: a folder met again by another path is entered once, and a begin starts
// a fresh record of what was entered.
TEST(RecursiveFindTest, AFolderMetAgainIsReportedAndEachBeginStartsAfresh) {
  MemoryFileEnumerator fake;
  fake.Entries(u"R") = {{u"one", true}, {u"two", true}};
  fake.Entries(u"R\\one") = {{u"x.txt"}};
  fake.Entries(u"R\\two") = {{u"x.txt"}};
  fake.SetFolderId(u"R", {1, 1});
  fake.SetFolderId(u"R\\one", {1, 7});
  fake.SetFolderId(u"R\\two", {1, 7});  // the same folder under a second name
  std::vector<std::pair<std::u16string, SkipReason>> skipped;
  CRecursiveFind finder(fake);
  finder.SetSkipHandler(
      [&](const std::u16string& name, SkipReason reason) { skipped.emplace_back(name, reason); });
  for (int walk = 0; walk < 2; ++walk) {
    skipped.clear();
    ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
    EXPECT_EQ(Walk(finder), (std::vector<Yielded>{{u"one\\x.txt", false, 0}}));
    EXPECT_EQ(
        skipped,
        (std::vector<std::pair<std::u16string, SkipReason>>{{u"two", SkipReason::kFolderCycle}}));
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
}

// Two listings of one tree, as two file systems may give them, walk alike: names are taken as
// NTFS orders them, upper-cased, so "_" follows the letters and "Ärger" follows "Zebra".
TEST(RecursiveFindTest, TheWalkOrderDoesNotDependOnTheListingOrder) {
  const std::vector<MemoryFileEnumerator::Entry> root = {
      {u"b.txt"}, {u"_notes.txt"}, {u"Zebra.txt"},  {u"\u00c4rger.txt"}, {u"A.txt"},
      {u"a.txt"}, {u"sub", true},  {u"Sub2", true}, {u"10.txt"},         {u"9.txt"}};
  const std::vector<MemoryFileEnumerator::Entry> sub = {{u"y"}, {u"X"}, {u"\u044f"}, {u"\u0430"}};
  std::vector<std::vector<Yielded>> walks;
  for (bool reversed : {false, true}) {
    MemoryFileEnumerator fake;
    fake.Entries(u"R") = root;
    fake.Entries(u"R\\sub") = sub;
    fake.Entries(u"R\\Sub2") = {{u"k"}};
    if (reversed) {
      std::reverse(fake.Entries(u"R").begin(), fake.Entries(u"R").end());
      std::reverse(fake.Entries(u"R\\sub").begin(), fake.Entries(u"R\\sub").end());
    }
    CRecursiveFind finder(fake);
    ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
    walks.push_back(Walk(finder));
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
  std::vector<std::u16string> names;
  for (const Yielded& y : walks[0]) names.push_back(y.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"10.txt", u"9.txt", u"A.txt", u"a.txt", u"b.txt",
                                                u"sub\\X", u"sub\\y", u"sub\\\u0430",
                                                u"sub\\\u044f", u"Sub2\\k", u"Zebra.txt",
                                                u"_notes.txt", u"\u00c4rger.txt"}));
  EXPECT_EQ(walks[0], walks[1]);
}

}  // namespace

}  // namespace catalogue
