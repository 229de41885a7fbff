// The enumeration contract of find_file.h, held against every implementation: the system's and
// the in-memory one the layers above are tested with. Another implementation joins by adding a
// tree type below to kEnumerators.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/find_file.h"
#include "platform/text.h"
#include "tests/support/memory_file_enumerator.h"
#include "tests/support/temp_tree.h"

namespace {

// A tree on disk, enumerated by the system.
class SystemTree {
 public:
  // The content is size copies of one character: the tests look at a file's length and never at
  // its bytes.
  void AddFile(const std::string& relative, std::size_t size) {
    m_tree.Write(relative, std::string(size, 'x'));
  }
  void AddFolder(const std::string& relative) { m_tree.Folder(relative); }
  std::u16string Path(const std::string& relative) const { return m_tree.Text(relative); }
  // The tree only supplies the folder on disk; the enumerator comes from the platform, so what is
  // tested is the implementation the program itself gets.
  platform::FileEnumerator& Enumerator() { return platform::SystemFileEnumerator(); }

 private:
  test_support::TempTree m_tree;
};

// The same tree in memory.
class MemoryTree {
 public:
  void AddFile(const std::string& relative, std::size_t size) {
    m_enumerator.AddFile(Path(relative), size);
  }
  void AddFolder(const std::string& relative) { m_enumerator.AddFolder(Path(relative)); }
  // Path("") is "M", the root every other path lies under, and Path("sub/inner.bin") is
  // "M\sub\inner.bin". The slashes are replaced after the join, so the tests can write relative
  // names with '/' for both kinds of tree.
  std::u16string Path(const std::string& relative) const {
    std::u16string path = u"M";
    if (!relative.empty()) path += u"\\" + platform::Utf8ToUtf16(relative);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
  }
  platform::FileEnumerator& Enumerator() { return m_enumerator; }

 private:
  test_support::MemoryFileEnumerator m_enumerator;
};

// What the tests compare of an entry's record. The defaulted comparison is what lets whole maps of
// entries be checked with one EXPECT_EQ.
struct Found {
  bool folder = false;
  std::uint64_t size = 0;
  bool operator==(const Found&) const = default;
};

template <class Tree>
class FileEnumeratorContractTest : public ::testing::Test {
 protected:
  // Every entry of folder under pattern, in enumeration order; nothing when it cannot be opened.
  std::vector<std::pair<std::u16string, Found>> Enumerate(const std::string& folder,
                                                          const std::u16string& pattern) {
    std::vector<std::pair<std::u16string, Found>> entries;
    platform::FileEnumerator& enumerator = m_tree.Enumerator();
    platform::FindData data;
    int error = 0;
    const platform::UniqueFindHandle handle =
        enumerator.FindFirst(m_tree.Path(folder) + u"\\" + pattern, &data, &error);
    // No handle covers both a folder that cannot be opened and a pattern that nothing matches; the
    // checks at the end are skipped for both.
    if (!handle) return entries;
    // FindFirst has already filled data with the first entry, so the body must run before FindNext
    // is asked; a plain while loop would lose that entry.
    do {
      const bool isFolder = (data.dwFileAttributes & platform::kAttributeDirectory) != 0;
      // The record splits the size into two 32-bit halves: high 1 and low 0 make 4294967296. The
      // high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
      const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
      // Whatever size a record gives for a folder is replaced by 0, so that the implementations
      // need not agree on it.
      entries.emplace_back(data.cFileName, Found{isFolder, isFolder ? 0 : size});
    } while (enumerator.FindNext(handle.Get(), &data, &error));
    EXPECT_EQ(error, 0) << "the end of an enumeration is no failure";
    EXPECT_FALSE(enumerator.FindNext(handle.Get(), &data, &error))
        << "an exhausted enumeration stays over";
    return entries;
  }

  Tree m_tree;
};

using kEnumerators = ::testing::Types<SystemTree, MemoryTree>;
// Gives the typed tests readable names instead of numbers. Any type but SystemTree is called
// "Memory", so a further tree type needs a branch of its own here.
class EnumeratorNames {
 public:
  template <class Tree>
  static std::string GetName(int) {
    return std::is_same_v<Tree, SystemTree> ? "System" : "Memory";
  }
};
TYPED_TEST_SUITE(FileEnumeratorContractTest, kEnumerators, EnumeratorNames);

// Only the places of "." and ".." are fixed; the other entries may come in any order and are
// therefore compared as a map.
TYPED_TEST(FileEnumeratorContractTest, DotEntriesFirstThenEveryEntryOnceWithItsRecord) {
  this->m_tree.AddFile("a.txt", 5);
  this->m_tree.AddFolder("sub");
  this->m_tree.AddFile("sub/inner.bin", 3000);
  this->m_tree.AddFile("名字.dat", 0);

  const auto entries = this->Enumerate("", u"*.*");
  // Stops the test here when entries are lacking, since the indexing and the begin() + 2 below
  // need two of them.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, u".");
  EXPECT_EQ(entries[1].first, u"..");
  EXPECT_TRUE(entries[0].second.folder && entries[1].second.folder);
  // A map keeps one entry per name, so a name delivered twice makes it smaller than the list it
  // was built from.
  const std::map<std::u16string, Found> rest(entries.begin() + 2, entries.end());
  EXPECT_EQ(rest.size(), entries.size() - 2) << "a name came twice";
  EXPECT_EQ(rest, (std::map<std::u16string, Found>{
                      {u"a.txt", {false, 5}}, {u"sub", {true, 0}}, {u"名字.dat", {false, 0}}}));
  // The two dot entries and inner.bin; the listing of the root above must not contain inner.bin,
  // as an enumeration does not descend.
  EXPECT_EQ(this->Enumerate("sub", u"*.*").size(), 3u);
}

// "*.txt" must cover the whole name, which rules out "c.txt.bak", and the dot entries pass through
// the pattern like other names. "*.none" matches nothing, so Enumerate returns an empty list.
TYPED_TEST(FileEnumeratorContractTest, TheWildcardChoosesTheNames) {
  this->m_tree.AddFile("a.txt", 1);
  this->m_tree.AddFile("b.xml", 1);
  this->m_tree.AddFile("c.txt.bak", 1);
  this->m_tree.AddFile("readme", 1);
  struct Case {
    std::u16string pattern;
    std::vector<std::u16string> names;  // sorted
  } const cases[] = {
      {u"*.txt", {u"a.txt"}},
      {u"?.xml", {u"b.xml"}},
      {u"*", {u".", u"..", u"a.txt", u"b.xml", u"c.txt.bak", u"readme"}},
      {u"*.*", {u".", u"..", u"a.txt", u"b.xml", u"c.txt.bak", u"readme"}},  // even "readme"
      {u"*.none", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> names;
    for (const auto& entry : this->Enumerate("", c.pattern)) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << platform::Utf16ToUtf8(c.pattern);
  }
}

// The walk lists such a folder as out of reach rather than failing.
TYPED_TEST(FileEnumeratorContractTest, AMissingFolderCannotBeOpenedAndIsOutOfReach) {
  this->m_tree.AddFile("a.txt", 1);
  platform::FindData data;
  // Two ways for a folder to be missing: "nowhere" does not exist, and "a.txt" exists but is a
  // file with nothing below it to list.
  for (const char* folder : {"nowhere", "a.txt"}) {
    int error = -1;
    EXPECT_FALSE(
        this->m_tree.Enumerator().FindFirst(this->m_tree.Path(folder) + u"\\*.*", &data, &error))
        << folder;
    EXPECT_TRUE(platform::IsFolderOutOfReach(error)) << folder << ": " << error;
  }
}

// The walk tells a folder met again from a new one by its identity.
TYPED_TEST(FileEnumeratorContractTest, AFolderKeepsItsIdentityAndOthersDiffer) {
  this->m_tree.AddFolder("one");
  this->m_tree.AddFolder("two");
  platform::FileEnumerator& enumerator = this->m_tree.Enumerator();
  // Each call opens an enumeration of its own and closes it on return, so equal results show that
  // the identity belongs to the folder and not to the handle. The checks are EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  auto identity = [&](const std::string& folder) {
    platform::FindData data;
    int error = 0;
    const platform::UniqueFindHandle handle =
        enumerator.FindFirst(this->m_tree.Path(folder) + u"\\*.*", &data, &error);
    EXPECT_TRUE(handle) << folder;
    platform::FileId id;
    EXPECT_TRUE(enumerator.GetFolderId(handle.Get(), &id)) << folder;
    return id;
  };
  EXPECT_EQ(identity("one"), identity("one"));
  EXPECT_FALSE(identity("one") == identity("two"));
}

}  // namespace
