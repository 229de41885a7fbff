#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalogue/starting_tick.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace catalogue {

namespace {

using test_support::TempTree;
using test_support::Utf8;

// Reading a FIFO's first bytes would wait for a writer and block the scan for good.
TEST(EarlierPackageTest, AFifoAtTheRootIsNoEarlierPackage) {
  TempTree tree;
  ASSERT_EQ(mkfifo((tree.Root() / "pipe").c_str(), 0600), 0);
  FoundFile file;
  file.dwFileAttributes = platform::kAttributeNormal;
  std::copy_n(u"pipe", 5, file.cFileName);
  const std::u16string folder = platform::Utf8ToUtf16(Utf8(tree.Root()));
  EXPECT_FALSE(IsEarlierPackage(folder, file));
  EXPECT_TRUE(StartingTicks(folder).For(file).ticked);
}

}  // namespace

}  // namespace catalogue
