#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

using platform::AtomicFile;
using platform::Status;
using test_support::ReadFile;
using test_support::TempTree;
using test_support::Utf8;

// Makes the file at path hold content.
bool WriteWhole(std::u16string_view path, std::string_view content) {
  int error = 0;
  platform::WritableFile file =
      platform::WritableFile::Open(path, platform::WritableFile::Mode::kCreate, &error);
  return file && file.WriteAt(0, content.data(), content.size()) == 0 && file.Close() == 0;
}

// Every name below the tree's root, '/' between components, sorted.
std::vector<std::string> Names(const TempTree& tree) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::recursive_directory_iterator(tree.Root())) {
    std::string name = Utf8(std::filesystem::relative(item.path(), tree.Root()));
    std::replace(name.begin(), name.end(), '\\', '/');
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The life of a file written beside its destination: hidden and named after it, in place only
// once committed, gone on every other way out (abandon, destruction, a move over it).
TEST(AtomicFileTest, CommitsInPlaceOrLeavesNothingBehind) {
  TempTree tree;
  const auto destination = tree.Write("demo.zip", "earlier");
  const std::u16string target = platform::Utf8ToUtf16(Utf8(destination));
  {
    AtomicFile file;
    ASSERT_TRUE(file.Begin(target, u".part"));
    const std::u16string name = platform::LastPathComponent(file.Path());
    EXPECT_EQ(name.rfind(u".demo.zip.", 0), 0u);
    EXPECT_EQ(platform::ParentPath(file.Path()), platform::ParentPath(target));
    ASSERT_TRUE(WriteWhole(file.Path(), "abandoned"));
  }
  {
    AtomicFile file;
    ASSERT_TRUE(file.Begin(target, u".part"));
    AtomicFile moved = std::move(file);
    EXPECT_TRUE(file.Path().empty());  // NOLINT(bugprone-use-after-move): what a move leaves
    AtomicFile other;
    ASSERT_TRUE(other.Begin(target, u".part"));
    other = std::move(moved);  // abandons other's own file
    other.Abandon();
    EXPECT_TRUE(other.Path().empty());
  }
  EXPECT_EQ(ReadFile(destination), "earlier");
  EXPECT_EQ(Names(tree), std::vector<std::string>{"demo.zip"});

  AtomicFile file;
  ASSERT_TRUE(file.Begin(target, u".part"));
  ASSERT_TRUE(WriteWhole(file.Path(), "new"));
  const std::u16string staged = file.Path();
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(file.Path().empty());
  EXPECT_EQ(ReadFile(destination), "new");
  EXPECT_FALSE(platform::FileExists(staged));
  EXPECT_EQ(file.Commit().code(), Status::Code::kRefused);
}

TEST(AtomicFileTest, FailuresSayWhichFileAndWhy) {
  TempTree tree;
  const std::u16string root = platform::Utf8ToUtf16(Utf8(tree.Root()));
  AtomicFile file;
  const Status begun = file.Begin(platform::JoinPath(root, u"missing\\demo.zip"), u".part");
  EXPECT_EQ(begun.code(), Status::Code::kSystem);
  EXPECT_NE(begun.SystemError(), 0);
  EXPECT_TRUE(file.Path().empty());

  // A folder in the destination's place: the file stays, to be abandoned.
  tree.Write("taken/inside.txt", "x");
  const std::u16string taken = platform::JoinPath(root, u"taken");
  ASSERT_TRUE(file.Begin(taken, u".part"));
  const Status committed = file.Commit();
  EXPECT_EQ(committed.code(), Status::Code::kSystem);
  EXPECT_NE(committed.SystemError(), 0);
  EXPECT_EQ(committed.Path(), taken);
  EXPECT_TRUE(platform::FileExists(file.Path()));
  file.Abandon();
  EXPECT_EQ(Names(tree), (std::vector<std::string>{"taken", "taken/inside.txt"}));
}

}  // namespace
