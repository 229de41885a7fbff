#include "platform/file_system.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

using test_support::ReadFile;
using test_support::TempTree;
using test_support::Utf8;

TEST(FileSystemTest, PathPieces) {
  struct Case {
    std::u16string path, last, parent;
  } const cases[] = {
      {u"/home/a/demo", u"demo", u"/home/a"},
      {u"/home/a/demo/", u"demo", u"/home/a/demo"},
      {u"D:\\work\\demo", u"demo", u"D:\\work"},
      {u"demo", u"demo", u""},
      {u"/", u"", u"/"},
  };
  // The two helpers treat a trailing separator differently: LastPathComponent skips it while
  // ParentPath cuts at it, so "/home/a/demo/" gives "demo" and "/home/a/demo". For "/" the parent
  // stays the root and no component is left.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::LastPathComponent(c.path), c.last);
    EXPECT_EQ(platform::ParentPath(c.path), c.parent);
  }
  EXPECT_EQ(platform::JoinPath(u"/a/b", u"c\\d.txt"), u"/a/b\\c\\d.txt");
  EXPECT_EQ(platform::JoinPath(u"/a/b/", u"c"), u"/a/b/c");
}

TEST(FileSystemTest, NormalPathResolvesDotsLexically) {
  struct Case {
    std::u16string path, normal;
  } const cases[] = {
      {u"/home/a/demo/", u"\\home\\a\\demo"},
      {u"/home/a/./demo/sub/..", u"\\home\\a\\demo"},
      {u"/..", u"\\"},
      {u"/", u"\\"},
      {u"demo/..", u""},
      {u"../demo", u"..\\demo"},
      {u"", u""},
  };
  // In "/home/a/./demo/sub/.." the ".." cancels "sub"; in "../demo" there is nothing before it to
  // cancel, so it stays.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::NormalPath(c.path), c.normal) << platform::Utf16ToUtf8(c.path);
  }
}

TEST(FileSystemTest, UniqueFilesAreNewAndDistinct) {
  TempTree tree;
  const std::u16string folder = platform::Utf8ToUtf16(Utf8(tree.Root()));
  std::u16string a, b;
  ASSERT_TRUE(
      platform::CreateUniqueFile(folder, u".pkg.", u".part", platform::FileAccess::kOwnerOnly, &a));
  ASSERT_TRUE(
      platform::CreateUniqueFile(folder, u".pkg.", u".part", platform::FileAccess::kOwnerOnly, &b));
  EXPECT_NE(a, b);
  EXPECT_TRUE(platform::FileExists(a));
  EXPECT_TRUE(platform::RemoveFile(a));
  EXPECT_FALSE(platform::FileExists(a));
  EXPECT_FALSE(platform::RemoveFile(a));
  EXPECT_TRUE(platform::RemoveFile(b));
  std::u16string none;
  const platform::Status missing = platform::CreateUniqueFile(
      folder + u"/missing", u"x", u"", platform::FileAccess::kOwnerOnly, &none);
  EXPECT_EQ(missing.code(), platform::Status::Code::kSystem);
  EXPECT_NE(missing.SystemError(), 0);
  EXPECT_EQ(missing.Path(), folder + u"/missing");
  EXPECT_TRUE(none.empty());
}

TEST(FileSystemTest, WholeFilesReadUpToTheLimit) {
  TempTree tree;
  const auto path = tree.Write("five.txt", "12345");
  const std::u16string file = platform::Utf8ToUtf16(Utf8(path));
  std::string content;
  EXPECT_TRUE(platform::ReadWholeFile(file, 5, &content));
  EXPECT_EQ(content, "12345");
  EXPECT_FALSE(platform::ReadWholeFile(file, 4, &content));
  const std::u16string empty = platform::Utf8ToUtf16(Utf8(tree.Write("empty.txt", "")));
  EXPECT_TRUE(platform::ReadWholeFile(empty, 0, &content));
  EXPECT_EQ(content, "");
  // Folders are not read.
  const std::u16string folder = platform::Utf8ToUtf16(Utf8(tree.Root()));
  EXPECT_FALSE(platform::ReadWholeFile(folder, 100, &content));
}

// Where a package may be written: a new name or a regular file; never a folder.
TEST(FileSystemTest, DestinationsResolveToFilesOnly) {
  TempTree tree;
  const std::u16string file = platform::Utf8ToUtf16(Utf8(tree.Write("demo.zip", "PK")));
  const std::u16string fresh = platform::Utf8ToUtf16(Utf8(tree.Root() / "new.zip"));
  const std::u16string folder = platform::Utf8ToUtf16(Utf8(tree.Folder("sub")));
  for (const std::u16string& path : {file, fresh}) {
    std::u16string resolved;
    EXPECT_TRUE(platform::ResolveDestination(path, &resolved)) << platform::Utf16ToUtf8(path);
    EXPECT_EQ(platform::FinalPath(resolved).empty(), path == fresh);
  }
  std::u16string resolved = u"untouched";
  const platform::Status status = platform::ResolveDestination(folder, &resolved);
  EXPECT_EQ(status.code(), platform::Status::Code::kFolderNotFile);
  EXPECT_FALSE(platform::SystemErrorText(status).empty());
  EXPECT_EQ(resolved, u"untouched");
}

}  // namespace
