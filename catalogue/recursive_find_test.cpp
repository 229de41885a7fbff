#include "catalogue/recursive_find.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

struct FakeEntry {
  std::u16string name;
  bool folder = false;
  std::uint32_t size = 0;
};

// Folders by search path, each entry list in the order the test chooses. Folders not in the map
// cannot be opened. Every folder delivers "." and ".." first, like the real enumeration.
class FakeEnumerator : public platform::FileEnumerator {
 public:
  std::map<std::u16string, std::vector<FakeEntry>> folders;
  std::map<std::u16string, platform::FolderId> ids;
  int open = 0;
  std::vector<std::u16string> searches;
  std::set<std::u16string> withoutDots;  // folders whose enumeration has no "." and ".."

  platform::FindHandle FindFirst(const std::u16string& searchPath,
                                 platform::FindData* data) override {
    searches.push_back(searchPath);
    auto it = folders.find(searchPath);
    if (it == folders.end()) return platform::kInvalidFindHandle;
    auto* cursor = new Cursor{searchPath, {}, 0};
    if (!withoutDots.contains(searchPath)) cursor->entries = {{u"."}, {u".."}};
    cursor->entries.insert(cursor->entries.end(), it->second.begin(), it->second.end());
    ++open;
    Fill(*cursor, data);
    return reinterpret_cast<platform::FindHandle>(cursor);
  }
  bool FindNext(platform::FindHandle handle, platform::FindData* data) override {
    auto* cursor = reinterpret_cast<Cursor*>(handle);
    if (++cursor->next >= cursor->entries.size()) return false;
    Fill(*cursor, data);
    return true;
  }
  void FindClose(platform::FindHandle handle) override {
    --open;
    delete reinterpret_cast<Cursor*>(handle);
  }
  bool GetFolderId(platform::FindHandle handle, platform::FolderId* id) override {
    auto it = ids.find(reinterpret_cast<Cursor*>(handle)->search);
    if (it == ids.end()) return false;
    *id = it->second;
    return true;
  }

 private:
  struct Cursor {
    std::u16string search;
    std::vector<FakeEntry> entries;
    std::size_t next;
  };
  static void Fill(const Cursor& cursor, platform::FindData* data) {
    const FakeEntry& entry = cursor.entries[cursor.next];
    *data = platform::FindData{};
    data->dwFileAttributes = entry.folder || entry.name == u"." || entry.name == u".."
                                 ? platform::kAttributeDirectory
                                 : platform::kAttributeNormal;
    data->nFileSizeLow = entry.size;
    std::copy(entry.name.begin(), entry.name.end(), data->cFileName);
  }
};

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

TEST(RecursiveFindTest, DepthFirstInEnumerationOrderSkippingDotNames) {
  FakeEnumerator fake;
  fake.folders[u"R\\*.*"] = {{u"a.txt", false, 1}, {u"lib", true},   {u".git", true},
                             {u"z.txt", false, 3}, {u"empty", true}, {u".env", false}};
  fake.folders[u"R\\lib\\*.*"] = {{u"x.dll", false, 2}, {u"deep", true}};
  fake.folders[u"R\\lib\\deep\\*.*"] = {{u"y.a.b", false, 4}};
  fake.folders[u"R\\.git\\*.*"] = {{u"HEAD", false, 9}};
  fake.folders[u"R\\empty\\*.*"] = {};

  CRecursiveFind finder(fake);
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  EXPECT_EQ(Walk(finder), (std::vector<Yielded>{{u"a.txt", false, 1},
                                                {u"lib\\x.dll", false, 2},
                                                {u"lib\\deep\\y.a.b", false, 4},
                                                {u"z.txt", false, 3}}));
  EXPECT_EQ(fake.open, 0);
  FoundFile found;
  EXPECT_FALSE(finder.Next(&found));  // stays over
  // The hidden folder was never opened.
  for (const auto& search : fake.searches) EXPECT_EQ(search.find(u".git"), std::u16string::npos);
}

TEST(RecursiveFindTest, RootLevelFirstEntryIsExaminedButSubfolderDotIsConsumed) {
  FakeEnumerator fake;
  // A root whose first entry is a real file (no dot entries) must still yield it.
  fake.folders[u"R\\*.*"] = {{u"first.txt"}, {u"sub", true}};
  fake.folders[u"R\\sub\\*.*"] = {{u"inner.txt"}, {u"second.txt"}};
  fake.withoutDots = {u"R\\*.*", u"R\\sub\\*.*"};
  CRecursiveFind finder(fake);
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  // The subfolder's first entry stands where "." always does, so it is passed over unexamined.
  EXPECT_EQ(Walk(finder),
            (std::vector<Yielded>{{u"first.txt", false, 0}, {u"sub\\second.txt", false, 0}}));
}

TEST(RecursiveFindTest, UnopenableSubfolderIsYieldedAsFolderRecord) {
  FakeEnumerator fake;
  fake.folders[u"R\\*.*"] = {{u"locked", true, 0}, {u"b.txt", false, 5}};
  CRecursiveFind finder(fake);
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  EXPECT_EQ(Walk(finder), (std::vector<Yielded>{{u"locked", true, 0}, {u"b.txt", false, 5}}));
}

TEST(RecursiveFindTest, BeginClosesTheWalkUnderWayAndTrailingBackslashIsKept) {
  FakeEnumerator fake;
  fake.folders[u"R\\*.*"] = {{u"sub", true}};
  fake.folders[u"R\\sub\\*.*"] = {{u"a"}, {u"b"}};
  fake.folders[u"Q\\\\*.*"] = {{u"q.txt"}};
  CRecursiveFind finder(fake);
  ASSERT_TRUE(finder.Begin(u"R", u"*.*"));
  FoundFile found;
  ASSERT_TRUE(finder.Next(&found));  // two levels open now
  EXPECT_EQ(fake.open, 2);
  ASSERT_TRUE(finder.Begin(u"Q\\", u"*.*"));
  EXPECT_EQ(fake.open, 1);
  EXPECT_EQ(Walk(finder), (std::vector<Yielded>{{u"q.txt", false, 0}}));
  EXPECT_FALSE(finder.Begin(u"missing", u"*.*"));
  EXPECT_FALSE(finder.Next(&found));
  EXPECT_EQ(fake.open, 0);
}

TEST(RecursiveFindTest, NamesThatCannotTravelAreReportedNotYielded) {
  FakeEnumerator fake;
  const std::u16string longName(258, u'n');  // with "d\\" one code unit too many
  fake.folders[u"R\\*.*"] = {{u"a\\b.txt"}, {u"d", true}, {u"ok.txt"}};
  fake.folders[u"R\\d\\*.*"] = {{longName}, {u"short"}};
  fake.ids[u"R\\*.*"] = {1, 1};
  fake.ids[u"R\\d\\*.*"] = {1, 2};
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
  FakeEnumerator fake;
  fake.folders[u"R\\*.*"] = {{u"one", true}, {u"two", true}};
  fake.folders[u"R\\one\\*.*"] = {{u"x.txt"}};
  fake.folders[u"R\\two\\*.*"] = {{u"x.txt"}};
  fake.ids[u"R\\*.*"] = {1, 1};
  fake.ids[u"R\\one\\*.*"] = {1, 7};
  fake.ids[u"R\\two\\*.*"] = {1, 7};  // the same folder under a second name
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
    EXPECT_EQ(fake.open, 0);
  }
}

}  // namespace
