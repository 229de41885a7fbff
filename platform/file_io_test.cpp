#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

using test_support::TempTree;
using test_support::Utf8;

std::u16string Wide(const std::filesystem::path& path) { return platform::Utf8ToUtf16(Utf8(path)); }

// A moved-from handle must be closed, and the moved-to one the only owner: a double close would
// take a descriptor that some other file has been given meanwhile.
TEST(FileIoTest, WrittenBytesReadBackThroughMovedHandles) {
  TempTree tree;
  const std::u16string path = Wide(tree.Root() / "out.bin");
  int error = 0;
  platform::WritableFile created =
      platform::WritableFile::Open(path, platform::WritableFile::Mode::kCreate, &error);
  ASSERT_TRUE(created) << error;
  platform::WritableFile file = std::move(created);
  EXPECT_FALSE(created);  // NOLINT(bugprone-use-after-move): a moved-from file is closed
  EXPECT_EQ(file.WriteAt(4, "tail", 4), 0);
  EXPECT_EQ(file.WriteAt(0, "head", 4), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_FALSE(file);

  platform::WritableFile update =
      platform::WritableFile::Open(path, platform::WritableFile::Mode::kUpdate, &error);
  ASSERT_TRUE(update) << error;
  std::uint64_t size = 0;
  ASSERT_TRUE(update.Size(&size, &error));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(update.WriteAt(2, "AD", 2), 0);
  EXPECT_EQ(update.Close(), 0);

  platform::FileLocator locator(1024);
  const platform::FileLocation location = locator.Locate(path);
  platform::ReadableFile opened = platform::ReadableFile::Open(location, &error);
  ASSERT_TRUE(opened) << error;
  platform::ReadableFile reader;
  reader = std::move(opened);
  EXPECT_FALSE(opened);  // NOLINT(bugprone-use-after-move): a moved-from file is closed
  EXPECT_EQ(reader.Size(), 8u);
  char bytes[16] = {};
  EXPECT_EQ(reader.ReadAt(1, bytes, sizeof bytes, &error), 7);
  EXPECT_EQ(std::string(bytes, 7), "eADtail");
  // A file that grew while read is read again from its start: each read begins there, wherever
  // the one before ended, and stops short at the end.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(reader.ReadFromStart(bytes, sizeof bytes, &error), 8) << attempt;
    EXPECT_EQ(std::string(bytes, 8), "heADtail");
  }
  EXPECT_EQ(reader.ReadFromStart(bytes, 3, &error), 3);
  EXPECT_EQ(reader.ReadAt(6, bytes, sizeof bytes, &error), 2);
  EXPECT_EQ(reader.ReadFromStart(bytes, sizeof bytes, &error), 8);
}

TEST(FileIoTest, FailuresSayWhy) {
  TempTree tree;
  tree.Folder("folder");
  platform::FileLocator locator(1024);
  struct Case {
    const char* name;
    bool missing;
  } cases[] = {{"gone", true}, {"folder", true}, {"gone/below", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int error = 0;
    EXPECT_FALSE(platform::ReadableFile::Open(locator.Locate(Wide(tree.Root() / c.name)), &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(platform::IsMissingFileError(error), c.missing);
  }
  int error = 0;
  EXPECT_FALSE(platform::WritableFile::Open(Wide(tree.Root() / "gone" / "new.zip"),
                                            platform::WritableFile::Mode::kCreate, &error));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(platform::WritableFile::Open(Wide(tree.Root() / "absent.zip"),
                                            platform::WritableFile::Mode::kUpdate, &error));
}

}  // namespace
