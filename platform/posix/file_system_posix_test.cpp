// Where a package lands on POSIX: links followed to their final name, and what may not be
// written over named by its kind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

using Code = platform::Status::Code;

// Builds one tree with each kind of destination, then runs ResolveDestination over it case by
// case. A failure met on the way names the path reached, so "to-folder" reports "folder"; a loop
// runs out of hops and names the path first given.
TEST(PosixFileSystemTest, DestinationsFollowLinksAndNameWhatCannotBeReplaced) {
  test_support::TempTree tree;
  const auto root = tree.Root();
  tree.Write("real.zip", "PK");
  tree.Folder("folder");
  // A regular file used as a folder makes lstat fail with ENOTDIR rather than ENOENT, so
  // "file/x.zip" is refused instead of counting as a new file.
  tree.Write("file", "not a folder");
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("real.zip", root / "to-file");
  // Two relative hops, to-link to to-file to real.zip, each resolved against the folder that holds
  // the link.
  std::filesystem::create_symlink("to-file", root / "to-link");
  // The target does not exist: a dangling link resolves to the name the new file will get.
  std::filesystem::create_symlink("new.zip", root / "to-new");
  std::filesystem::create_symlink("folder", root / "to-folder");
  std::filesystem::create_symlink("loop-b", root / "loop-a");
  std::filesystem::create_symlink("loop-a", root / "loop-b");
  struct Case {
    const char* path;
    Code code;
    int error;             // for kSystem
    const char* resolved;  // when ok
    const char* named;     // the path the failure names
  } const cases[] = {
      {"real.zip", Code::kOk, 0, "real.zip", ""},
      {"to-link", Code::kOk, 0, "real.zip", ""},
      {"to-new", Code::kOk, 0, "new.zip", ""},
      {"to-folder", Code::kFolderNotFile, 0, "", "folder"},
      {"pipe", Code::kNotRegularFile, 0, "", "pipe"},
      {"loop-a", Code::kSystem, ELOOP, "", "loop-a"},
      {"file/x.zip", Code::kSystem, ENOTDIR, "", "file/x.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::u16string resolved;
    const platform::Status status = platform::ResolveDestination(tree.Text(c.path), &resolved);
    EXPECT_EQ(status.code(), c.code);
    // Kinds other than kSystem are expected to carry error 0.
    EXPECT_EQ(status.SystemError(), c.error);
    if (status) {
      EXPECT_EQ(std::filesystem::path(platform::Utf16ToUtf8(resolved)).lexically_normal(),
                root / c.resolved);
    } else {
      EXPECT_EQ(std::filesystem::path(platform::Utf16ToUtf8(status.Path())), root / c.named);
    }
  }
}

}  // namespace
