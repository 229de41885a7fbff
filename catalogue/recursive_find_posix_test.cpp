// The walk over real trees with symbolic links, which only POSIX systems make freely.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "catalogue/recursive_find.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace catalogue {

namespace {

using test_support::TempTree;
using test_support::Utf8;

TEST(RecursiveFindTest, RealTreeWithLinkLoopHiddenNamesAndSizes) {
  TempTree tree;
  tree.Write("top.txt", "12345");
  tree.Write("sub/inner/two.bin", std::string(2048, 'z'));
  tree.Write(".hidden/secret.txt", "s");
  tree.Write("sub/.dotfile", "d");
  tree.Folder("emptydir");
  ASSERT_EQ(symlink("..", (tree.Root() / "sub" / "loop").c_str()), 0);

  std::vector<std::u16string> loops;
  CRecursiveFind finder;
  finder.SetSkipHandler([&](const std::u16string& name, SkipReason reason) {
    if (reason == SkipReason::kFolderCycle) loops.push_back(name);
  });
  ASSERT_TRUE(finder.Begin(platform::Utf8ToUtf16(Utf8(tree.Root())), u"*.*"));
  std::map<std::u16string, std::uint32_t> sizes;
  FoundFile found;
  while (finder.Next(&found)) sizes[found.cFileName] = found.nFileSizeLow;
  EXPECT_EQ(sizes, (std::map<std::u16string, std::uint32_t>{{u"top.txt", 5},
                                                            {u"sub\\inner\\two.bin", 2048}}));
  EXPECT_EQ(loops, std::vector<std::u16string>{u"sub\\loop"});

  CRecursiveFind missing;
  EXPECT_FALSE(missing.Begin(platform::Utf8ToUtf16(Utf8(tree.Root() / "nope")), u"*.*"));
  EXPECT_FALSE(missing.Next(&found));
}

// Twelve levels, each reached through two links from the level above: entered once per link, the
// one file at the bottom would be listed 4,096 times.
TEST(RecursiveFindTest, FolderLinksDoNotMultiplyTheWalk) {
  constexpr int kLevels = 12;
  TempTree tree;
  tree.Write(".store/d" + std::to_string(kLevels) + "/bottom.txt", "b");
  for (int level = 1; level < kLevels; ++level) tree.Folder(".store/d" + std::to_string(level));
  for (int level = 0; level < kLevels; ++level) {
    const auto from =
        level == 0 ? tree.Root() : tree.Root() / ".store" / ("d" + std::to_string(level));
    const std::string to = (tree.Root() / ".store" / ("d" + std::to_string(level + 1))).string();
    ASSERT_EQ(symlink(to.c_str(), (from / "a").c_str()), 0);
    ASSERT_EQ(symlink(to.c_str(), (from / "b").c_str()), 0);
  }

  int revisits = 0;
  CRecursiveFind finder;
  finder.SetSkipHandler([&](const std::u16string&, SkipReason reason) {
    revisits += reason == SkipReason::kFolderCycle;
  });
  ASSERT_TRUE(finder.Begin(platform::Utf8ToUtf16(Utf8(tree.Root())), u"*.*"));
  std::vector<std::u16string> names;
  FoundFile found;
  while (finder.Next(&found)) names.emplace_back(found.cFileName);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].ends_with(u"bottom.txt"));
  EXPECT_EQ(revisits, kLevels);  // the second link of every level
}

}  // namespace

}  // namespace catalogue
