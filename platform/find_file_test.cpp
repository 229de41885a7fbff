/*
 * Checks the wildcard matcher, the ownership of enumeration handles and the system's enumeration
 * of real folders. The ownership test runs on the in-memory enumerator, whose count of open
 * handles shows when one is closed; the system tests build a temporary tree and search its root
 * with a pattern appended. FindFirst delivers the first entry together with the handle, and
 * FindNext overwrites the same record with each further one until it returns false.
 */
#include "platform/find_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <utility>

#include "platform/file_system.h"
#include "platform/text.h"
#include "tests/support/file_time.h"
#include "tests/support/memory_file_enumerator.h"
#include "tests/support/temp_tree.h"

namespace {

using test_support::FileTicks;
using test_support::TempTree;
using test_support::Utf8;

// "*.*" takes names without a dot as well, while '?' stands for exactly one character, so "a?"
// matches "ab" but not "a". In "abcabd" the star of "a*d" has to cover "bcab", and in the empty
// name it covers nothing.
TEST(WildcardTest, MatchesLikeTheWindowsEnumeration) {
  struct Case {
    std::u16string name, pattern;
    bool matches;
  } const cases[] = {
      {u"readme", u"*.*", true},  {u"a.b.c", u"*.*", true},     {u".", u"*.*", true},
      {u"x.xml", u"*.xml", true}, {u"x.xmlx", u"*.xml", false}, {u"ab", u"a?", true},
      {u"a", u"a?", false},       {u"abcabd", u"a*d", true},    {u"", u"*", true},
  };
  for (const Case& c : cases) {
    // Each UTF-16 unit is narrowed to one char for the message, which keeps the text intact only
    // because the cases are ASCII.
    EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.matches)
        << std::string(c.name.begin(), c.name.end()) << " ~ "
        << std::string(c.pattern.begin(), c.pattern.end());
  }
}

// Each enumeration is closed once, by whichever owner holds it last.
TEST(UniqueFindHandleTest, ClosesOnceThroughItsEnumeratorWhenItsLastOwnerGoes) {
  test_support::MemoryFileEnumerator enumerator;
  enumerator.AddFile(u"R\\a.txt");
  platform::FindData data;
  int error = 0;
  {
    platform::UniqueFindHandle first = enumerator.FindFirst(u"R\\*.*", &data, &error);
    ASSERT_TRUE(first);
    // The move hands the enumeration over without opening or closing anything, so the count below
    // stays at 1.
    platform::UniqueFindHandle moved(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from handle owns nothing
    EXPECT_EQ(enumerator.OpenHandles(), 1);
    platform::UniqueFindHandle second = enumerator.FindFirst(u"R\\*.*", &data, &error);
    EXPECT_EQ(enumerator.OpenHandles(), 2);
    // moved still owns the first enumeration here. The assignment has to close it before or while
    // taking over the second, which brings the count from 2 to 1; the FindNext below shows that
    // the one kept is still usable.
    moved = std::move(second);
    EXPECT_EQ(enumerator.OpenHandles(), 1) << "the handle moved over is closed";
    EXPECT_TRUE(enumerator.FindNext(moved.Get(), &data, &error));
  }
  // first and second were moved from, so only moved had something to close at the end of the
  // block.
  EXPECT_EQ(enumerator.OpenHandles(), 0);
  EXPECT_FALSE(enumerator.FindFirst(u"missing\\*.*", &data, &error));
  EXPECT_EQ(enumerator.OpenHandles(), 0);
}

TEST(SystemEnumerationTest, DeliversDotEntriesFirstThenEveryEntryWithItsRecord) {
  TempTree tree;
  tree.Write("file.bin", std::string(3000, 'x'));
  tree.Folder("sub");
  // A leading dot hides a file from many POSIX listings; the enumeration has to deliver it like
  // any other.
  tree.Write(".hidden", "");

  auto& enumerator = platform::SystemFileEnumerator();
  platform::FindData data;
  const std::u16string search = platform::Utf8ToUtf16(Utf8(tree.Root())) + u"\\*.*";
  int error = 0;
  const platform::UniqueFindHandle handle = enumerator.FindFirst(search, &data, &error);
  ASSERT_TRUE(handle);
  EXPECT_EQ(std::u16string(data.cFileName), u".");
  ASSERT_TRUE(enumerator.FindNext(handle.Get(), &data, &error));
  EXPECT_EQ(std::u16string(data.cFileName), u"..");

  std::set<std::u16string> names;
  // The dot entries were consumed above, so the set collects only the real ones. Being a set, it
  // checks neither their order nor whether a name comes twice.
  while (enumerator.FindNext(handle.Get(), &data, &error)) {
    const std::u16string name = data.cFileName;
    names.insert(name);
    if (name == u"file.bin") {
      EXPECT_EQ(data.nFileSizeLow, 3000u);
      EXPECT_EQ(data.dwFileAttributes & platform::kAttributeDirectory, 0u);
      // The standard library's own reading of the time, through its own clock.
      const auto written = std::chrono::file_clock::to_sys(
          std::filesystem::last_write_time(tree.Root() / "file.bin"));
      EXPECT_EQ(test_support::FileTimeToSystem(FileTicks(data.ftLastWriteTime)),
                std::chrono::floor<std::chrono::seconds>(written));
    }
    if (name == u"sub") {
      EXPECT_NE(data.dwFileAttributes & platform::kAttributeDirectory, 0u);
    }
  }
  EXPECT_EQ(names, (std::set<std::u16string>{u"file.bin", u"sub", u".hidden"}));
}

// The packer holds each file it opens against the identity the walk saw: the two must agree for
// every entry, and tell entries apart.
TEST(SystemEnumerationTest, EachEntrysIdIsTheIdentityOfTheFileOpened) {
  TempTree tree;
  tree.Write("a.txt", "a");
  tree.Write("b.txt", "b");
  auto& enumerator = platform::SystemFileEnumerator();
  platform::FindData data;
  const std::u16string root = platform::Utf8ToUtf16(Utf8(tree.Root()));
  int error = 0;
  // "*.txt" keeps "." and ".." out, which leaves exactly the two files to be opened by name.
  const platform::UniqueFindHandle handle = enumerator.FindFirst(root + u"\\*.txt", &data, &error);
  ASSERT_TRUE(handle);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  do {
    platform::FileId listed, opened;
    // The id asked for is that of the entry delivered last, so it must be fetched before FindNext
    // moves on.
    ASSERT_TRUE(enumerator.GetEntryId(handle.Get(), &listed)) << Utf8(data.cFileName);
    ASSERT_TRUE(platform::IdentifyFile(root + u"\\" + data.cFileName, &opened));
    EXPECT_EQ(listed, opened) << Utf8(data.cFileName);
    seen.insert({listed.device, listed.inode});
  } while (enumerator.FindNext(handle.Get(), &data, &error));
  // Agreement alone would also hold if every file got the same id; two distinct pairs of device
  // and inode rule that out.
  EXPECT_EQ(seen.size(), 2u);
}

// Both searches return an empty handle, and only error tells them apart. It is not reset between
// them, so the 0 expected after the second has to be written by FindFirst itself.
TEST(SystemEnumerationTest, MissingFolderAndNoMatchGiveNoHandle) {
  TempTree tree;
  tree.Write("a.txt", "");
  platform::FindData data;
  auto& enumerator = platform::SystemFileEnumerator();
  const std::u16string root = platform::Utf8ToUtf16(Utf8(tree.Root()));
  int error = 0;
  EXPECT_FALSE(enumerator.FindFirst(root + u"\\missing\\*.*", &data, &error));
  EXPECT_TRUE(platform::IsFolderOutOfReach(error)) << error;
  EXPECT_FALSE(enumerator.FindFirst(root + u"\\*.none", &data, &error));
  EXPECT_EQ(error, 0) << "nothing matching is no failure";
}

}  // namespace
