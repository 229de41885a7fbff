/*
 * Checks how paths are normalized, told absolute from relative, and turned into native form.
 */
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

TEST(PosixPathTest, RootsAreLeadingSlashes) {
  struct Case {
    std::u16string path, normal;
    bool absolute;
  } const cases[] = {
      {u"/home/a", u"\\home\\a", true},
      {u"//home//a", u"\\home\\a", true},
      {u"C:\\work", u"C:\\work", false},  // a name with a colon, relative
      {u"demo", u"demo", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::NormalPath(c.path), c.normal) << platform::Utf16ToUtf8(c.path);
    EXPECT_EQ(platform::IsAbsolutePath(c.path), c.absolute) << platform::Utf16ToUtf8(c.path);
  }
  // Both kinds of separator come out as slashes.
  EXPECT_EQ(platform::NativePath(u"/a/b\\c\\d.txt"), "/a/b/c/d.txt");
  EXPECT_TRUE(platform::BackslashIsNameCharacter());
  // Resolved by text alone, so the folders need not exist: "b/.." cancels out and the last slash
  // goes.
  EXPECT_EQ(platform::AbsolutePath(u"/a/./b/../c/"), u"/a/c");
}

}  // namespace
