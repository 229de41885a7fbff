// Faults that only Windows has: files held open by another program without sharing, and
// read-only files in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/win32/win32.h"
#include "tests/support/temp_tree.h"

namespace {

using test_support::TempTree;
using test_support::Utf8;

std::u16string Wide(const std::filesystem::path& path) { return platform::Utf8ToUtf16(Utf8(path)); }

// Makes the file at path (any length, through the platform's own path handling) hold content.
bool WriteWhole(std::u16string_view path, std::string_view content) {
  int error = 0;
  platform::WritableFile file =
      platform::WritableFile::Open(path, platform::WritableFile::Mode::kCreate, &error);
  return file && file.WriteAt(0, content.data(), content.size()) == 0 && file.Close() == 0;
}

// Another program's handle on a file: share is what it lets others do meanwhile.
platform::win32::UniqueHandle HoldOpen(const std::filesystem::path& path, DWORD access,
                                       DWORD share) {
  return platform::win32::UniqueHandle(CreateFileW(path.c_str(), access, share, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A file locked by another program, or open there for writing, counts as a file not there for us
// (left out of the package with the system's reason); one open there for reading only is read.
TEST(Win32FileTest, FilesHeldByAnotherProgramAreLeftOutUnlessOnlyRead) {
  TempTree tree;
  const auto path = tree.Write("held.txt", "content");
  struct Case {
    const char* name;
    DWORD access, share;
    bool readable;
  } const cases[] = {
      {"locked", GENERIC_READ, 0, false},
      {"open for writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"open for reading", GENERIC_READ, FILE_SHARE_READ, true},
  };
  platform::FileLocator locator(1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto other = HoldOpen(path, c.access, c.share);
    ASSERT_TRUE(other);
    int error = 0;
    platform::ReadableFile file = platform::ReadableFile::Open(locator.Locate(Wide(path)), &error);
    EXPECT_EQ(static_cast<bool>(file), c.readable);
    if (!c.readable) {
      EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
      EXPECT_TRUE(platform::IsMissingFileError(error));
      EXPECT_FALSE(platform::SystemErrorText(error).empty());
    }
  }
}

// A read-only package in the way is kept: the new one is not published over it, and the reason
// says so.
TEST(Win32FileTest, ReadOnlyDestinationIsNotReplaced) {
  TempTree tree;
  const auto destination = tree.Write("demo.zip", "earlier");
  ASSERT_TRUE(SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_READONLY));
  std::u16string partial;
  ASSERT_TRUE(platform::CreateUniqueFile(Wide(tree.Root()), u".demo.zip.", u".part",
                                         platform::FileAccess::kShared, &partial));
  ASSERT_TRUE(WriteWhole(partial, "new"));
  const platform::Status refused = platform::PublishFile(partial, Wide(destination));
  EXPECT_EQ(refused.code(), platform::Status::Code::kSystem);
  EXPECT_EQ(refused.SystemError(), static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(test_support::ReadFile(destination), "earlier");
  EXPECT_TRUE(platform::FileExists(partial));
  SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(platform::PublishFile(partial, Wide(destination)));
  EXPECT_EQ(test_support::ReadFile(destination), "new");
}

// Devices answer to names in every folder; none is a file to read or to write a package over.
TEST(Win32FileTest, DeviceNamesAreNoFiles) {
  std::string content;
  EXPECT_FALSE(platform::ReadWholeFile(u"NUL", 100, &content));
  EXPECT_FALSE(platform::ReadFileStart(u"CON", 4, &content));
  std::u16string resolved;
  const platform::Status status = platform::ResolveDestination(u"NUL", &resolved);
  EXPECT_FALSE(status);
  EXPECT_FALSE(platform::SystemErrorText(status).empty());
}

// A plugin folder whose files lie past 300 characters: every file service of the platform takes
// such paths (the walk, reads, the package's partial file and its replacement).
TEST(Win32FileTest, FilesPastThreeHundredCharactersAreServed) {
  TempTree tree;
  std::u16string folder = Wide(tree.Root());
  for (int level = 0; level < 3; ++level) {
    folder += u"\\" + std::u16string(90, char16_t(u'a' + level));
    ASSERT_TRUE(CreateDirectoryW(platform::win32::WidePath(folder).c_str(), nullptr));
  }
  const std::u16string file = folder + u"\\readme.txt";
  ASSERT_GT(file.size(), 300u);
  ASSERT_TRUE(WriteWhole(file, "content"));
  EXPECT_TRUE(platform::FolderExists(folder));
  EXPECT_TRUE(platform::IsReadableFolder(folder));
  EXPECT_TRUE(platform::FileExists(file));
  std::string content;
  EXPECT_TRUE(platform::ReadWholeFile(file, 100, &content));
  EXPECT_EQ(content, "content");
  platform::FileLocator locator(1024);
  int error = 0;
  EXPECT_TRUE(platform::ReadableFile::Open(locator.Locate(file), &error)) << error;

  platform::FindData found;
  platform::FileEnumerator& enumerator = platform::SystemFileEnumerator();
  platform::UniqueFindHandle find = enumerator.FindFirst(folder + u"\\*.*", &found, &error);
  ASSERT_TRUE(find);
  std::vector<std::u16string> names{found.cFileName};
  while (enumerator.FindNext(find.Get(), &found, &error)) names.emplace_back(found.cFileName);
  platform::FileId id;
  EXPECT_TRUE(enumerator.GetFolderId(find.Get(), &id));
  find.Reset();
  EXPECT_NE(std::find(names.begin(), names.end(), u"readme.txt"), names.end());

  const std::u16string package = folder + u"\\demo.zip";
  std::u16string resolved;
  const platform::Status resolvedStatus = platform::ResolveDestination(package, &resolved);
  ASSERT_TRUE(resolvedStatus) << platform::Utf16ToUtf8(platform::SystemErrorText(resolvedStatus));
  std::u16string partial;
  ASSERT_TRUE(platform::CreateUniqueFile(folder, u".demo.zip.", u".part",
                                         platform::FileAccess::kShared, &partial));
  EXPECT_EQ(partial.rfind(folder, 0), 0u);  // kept in the product's own spelling
  ASSERT_TRUE(WriteWhole(partial, "package"));
  ASSERT_TRUE(platform::PublishFile(partial, package));
  EXPECT_TRUE(platform::ReadWholeFile(package, 100, &content));
  EXPECT_EQ(content, "package");
  platform::FileId byName, byOtherCase;
  EXPECT_TRUE(platform::IdentifyFile(package, &byName));
  EXPECT_TRUE(platform::IdentifyFile(folder + u"\\DEMO.ZIP", &byOtherCase));
  EXPECT_EQ(byName, byOtherCase);
  EXPECT_TRUE(byName.Known());
  EXPECT_TRUE(platform::RemoveFile(package));
  EXPECT_TRUE(platform::RemoveFile(file));
  for (int level = 0; level < 3; ++level) {
    RemoveDirectoryW(platform::win32::WidePath(folder).c_str());
    folder = platform::ParentPath(folder);
  }
}

// A plugin folder holding a file named like a device (made on another system) reaches the device
// through it: asking it failed the whole pack with "Bad device type". It is no regular file, to
// be left out and named, and so is told apart from a file missing or unreadable for a reason.
TEST(Win32FileTest, FilesNamedLikeDevicesAreNoRegularFiles) {
  TempTree tree;
  tree.Write("CONTROL.txt", "c");
  const std::u16string folder = Wide(tree.Root()) + u"\\";
  platform::FileLocator locator(1024);
  for (const char16_t* name :
       {u"CON", u"NUL", u"nul.dll", u"PRN.txt", u"AUX", u"LPT9", u"COM1.txt", u"con .txt"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(name));
    const platform::FileLocation location = locator.Locate(folder + name);
    std::uint64_t size = 0;
    std::time_t modified = 0;
    int error = 0;
    EXPECT_FALSE(platform::StatReadableFile(location, &size, &modified, &error));
    EXPECT_EQ(error, platform::kNotRegularFile);
    error = 0;
    EXPECT_FALSE(platform::ReadableFile::Open(location, &error));
    EXPECT_EQ(error, platform::kNotRegularFile);
    EXPECT_FALSE(platform::ReadableFile::OpenListed(location, 0, &error));
    EXPECT_EQ(error, platform::kNotRegularFile);
  }
  // Names that only begin like one are files like any other.
  std::uint64_t size = 0;
  std::time_t modified = 0;
  int error = 0;
  EXPECT_TRUE(platform::StatReadableFile(locator.Locate(folder + u"CONTROL.txt"), &size, &modified,
                                         &error));
  EXPECT_EQ(size, 1u);
}

}  // namespace
