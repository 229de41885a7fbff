#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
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

// A range copy lands at its offset and stops short at the source's end, whichever way the system
// copies it; distinct ranges of one file copy from several threads at once.
TEST(FileIoTest, CopyFileRangePlacesTheRangeAndStopsAtTheSourceEnd) {
  TempTree tree;
  std::string source(300000, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 % 251);
  tree.Write("source.bin", source);
  platform::FileLocator locator(1024);
  int error = 0;
  const platform::ReadableFile from =
      platform::ReadableFile::Open(locator.Locate(Wide(tree.Root() / "source.bin")), &error);
  ASSERT_TRUE(from) << error;
  struct Case {
    std::uint64_t fromOffset;
    std::size_t size;
    std::uint64_t toOffset;
    long long copied;
  };
  const Case cases[] = {
      {0, 300000, 0, 300000},     // whole
      {4097, 70000, 123, 70000},  // unaligned both sides
      {299990, 100, 5, 10},       // short: the source ends
      {300000, 10, 0, 0},         // nothing left
  };
  for (const Case& c : cases) {
    const std::u16string path = Wide(tree.Root() / "copy.bin");
    platform::WritableFile to =
        platform::WritableFile::Open(path, platform::WritableFile::Mode::kCreate, &error);
    ASSERT_TRUE(to) << error;
    bool readFailed = true;
    EXPECT_EQ(
        platform::CopyFileRange(from, c.fromOffset, to, c.toOffset, c.size, &error, &readFailed),
        c.copied)
        << c.fromOffset;
    EXPECT_EQ(to.Close(), 0);
    const std::string copied = test_support::ReadFile(tree.Root() / "copy.bin");
    const auto copiedSize = static_cast<std::size_t>(c.copied);
    ASSERT_EQ(copied.size(), c.copied > 0 ? c.toOffset + copiedSize : 0) << c.fromOffset;
    EXPECT_TRUE(copied.substr(static_cast<std::size_t>(c.toOffset)) ==
                source.substr(static_cast<std::size_t>(c.fromOffset), copiedSize))
        << c.fromOffset;
  }

  const std::u16string path = Wide(tree.Root() / "halves.bin");
  platform::WritableFile to =
      platform::WritableFile::Open(path, platform::WritableFile::Mode::kCreate, &error);
  ASSERT_TRUE(to) << error;
  const auto copyHalf = [&](std::uint64_t at) {
    int failure = 0;
    bool readFailed = false;
    return platform::CopyFileRange(from, at, to, at, 150000, &failure, &readFailed);
  };
  long long second = 0;
  std::thread other([&] { second = copyHalf(150000); });
  EXPECT_EQ(copyHalf(0), 150000);
  other.join();
  EXPECT_EQ(second, 150000);
  EXPECT_EQ(to.Close(), 0);
  EXPECT_TRUE(test_support::ReadFile(tree.Root() / "halves.bin") == source);
}

// A write in place shows in the stamp of a file held open, once the file system's clock has moved
// past the file's last change (the clock may count in ticks of several milliseconds).
TEST(FileIoTest, StampShowsAWriteInPlace) {
  TempTree tree;
  tree.Write("package.zip", "0123456789");
  const std::u16string path = Wide(tree.Root() / "package.zip");
  platform::FileLocator locator(1024);
  int error = 0;
  const platform::ReadableFile file = platform::ReadableFile::Open(locator.Locate(path), &error);
  ASSERT_TRUE(file) << error;
  platform::FileStamp before;
  platform::FileStamp again;
  ASSERT_TRUE(file.Stamp(&before));
  ASSERT_TRUE(file.Stamp(&again));
  EXPECT_EQ(before, again);
  EXPECT_EQ(before.size, 10u);
  platform::FileId id;
  ASSERT_TRUE(file.Identify(&id));
  EXPECT_EQ(before.id, id);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    platform::WritableFile probe = platform::WritableFile::Open(
        Wide(tree.Root() / "probe"), platform::WritableFile::Mode::kCreate, &error);
    platform::FileStamp now;
    ASSERT_TRUE(probe && probe.Stamp(&now));
    if (now.changed > before.changed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  platform::WritableFile update =
      platform::WritableFile::Open(path, platform::WritableFile::Mode::kUpdate, &error);
  if (!update) GTEST_SKIP() << "the system keeps a file open for reading from being written";
  ASSERT_EQ(update.WriteAt(3, "x", 1), 0);
  ASSERT_EQ(update.Close(), 0);
  platform::FileStamp after;
  ASSERT_TRUE(file.Stamp(&after));
  EXPECT_NE(after, before);
  EXPECT_EQ(after.size, before.size);
}

}  // namespace
