#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "catalogue/starting_tick.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace catalogue {

namespace {

using test_support::TempTree;
using test_support::Utf8;

// An archive from an independent writer holding the given first entry.
void WritePackage(const std::filesystem::path& path, const std::string& firstEntry) {
  ASSERT_TRUE(test_support::WriteZip(path, {{firstEntry, "<x/>"}, {"demo/readme.txt", "hello"}}));
}

FoundFile Record(const std::u16string& relativeName) {
  FoundFile file;
  file.dwFileAttributes = platform::kAttributeNormal;
  std::copy(relativeName.begin(), relativeName.end(), file.cFileName);
  return file;
}

// Only the root was looked at once: a package written to dist\ started ticked and was nested
// into the next one.
TEST(EarlierPackageTest, AnEarlierPackageAtAnyDepthStartsUnticked) {
  TempTree tree;
  tree.Folder("sub");
  WritePackage(tree.Root() / "demo.zip", "vyxPluginInfo.xml");
  WritePackage(tree.Root() / "renamed.bin",
               "vyxPluginInfo.xml");  // the content decides, not the name
  WritePackage(tree.Root() / "sub" / "demo.zip", "vyxPluginInfo.xml");
  WritePackage(tree.Root() / "sub" / "UPPER.ZIP", "vyxPluginInfo.xml");
  // Below the top only names ending in .zip are opened: every file of a large tree would be.
  WritePackage(tree.Root() / "sub" / "renamed.bin", "vyxPluginInfo.xml");
  WritePackage(tree.Root() / "other.zip", "readme.txt");
  WritePackage(tree.Root() / "near.zip", "vyxPluginInfo.xml.bak");
  tree.Write("short.zip", "PK\x03\x04");
  tree.Write("readme.txt", std::string(100, 'r'));
  const std::u16string folder = platform::Utf8ToUtf16(Utf8(tree.Root()));

  struct Case {
    std::u16string name;
    bool ticked;
  } const cases[] = {
      {u"demo.zip", false},       {u"renamed.bin", false},     {u"sub\\demo.zip", false},
      {u"sub\\UPPER.ZIP", false}, {u"sub\\renamed.bin", true}, {u"other.zip", true},
      {u"near.zip", true},        {u"short.zip", true},        {u"readme.txt", true},
      {u"missing.zip", true},
  };
  for (const Case& c : cases) {
    const FoundFile file = Record(c.name);
    EXPECT_EQ(StartingTicks(folder).For(file).ticked, c.ticked) << platform::Utf16ToUtf8(c.name);
    EXPECT_EQ(IsEarlierPackage(folder, file), !c.ticked) << platform::Utf16ToUtf8(c.name);
  }
  // Build artefacts stay unticked as before.
  EXPECT_FALSE(StartingTicks(folder).For(Record(u"Debug\\a.txt")).ticked);
  EXPECT_FALSE(IsEarlierPackage(folder, Record(u"Debug\\a.txt")));
}

}  // namespace

}  // namespace catalogue
