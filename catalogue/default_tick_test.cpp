/*
 * Checks the starting tick against real files in a temporary folder: archives made by Python,
 * lookalikes that fail at different points of the header check, and a pipe. A table pairs names
 * with expected ticks, and both public functions are asked about the same record.
 */
#include "catalogue/default_tick.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

using test_support::TempTree;

// Writes a ZIP archive with Python's zipfile, an implementation independent of ours, holding the
// given entry names in order.
void WriteZip(const std::filesystem::path& path, const std::string& firstEntry) {
  // The given entry is written first, because only the first local header is examined; the readme
  // after it must not matter.
  const std::string command =
      "python3 -c \"import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  z.writestr(sys.argv[2], '<x/>')\n"
      "  z.writestr('demo/readme.txt', 'hello')\" '" +
      path.string() + "' '" + firstEntry + "'";
  // A fatal assertion returns from this helper only, so the calling test is marked failed but
  // carries on.
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Builds the record by hand instead of walking the folder, so it can also name a file that does
// not exist. The copy is unbounded: the name must fit cFileName.
FoundFile Record(const std::u16string& relativeName) {
  FoundFile file;
  file.dwFileAttributes = platform::kAttributeNormal;
  std::copy(relativeName.begin(), relativeName.end(), file.cFileName);
  return file;
}

TEST(DefaultTickTest, AnEarlierPackageAtTheRootStartsUnticked) {
  TempTree tree;
  tree.Folder("sub");
  WriteZip(tree.Root() / "demo.zip", "vyxPluginInfo.xml");
  WriteZip(tree.Root() / "renamed.bin", "vyxPluginInfo.xml");  // the content decides, not the name
  WriteZip(tree.Root() / "sub" / "demo.zip", "vyxPluginInfo.xml");  // below the root: ticked
  WriteZip(tree.Root() / "other.zip", "readme.txt");
  // Shares the descriptor's leading characters, so the name length has to tell them apart.
  WriteZip(tree.Root() / "near.zip", "vyxPluginInfo.xml.bak");
  // Valid signature, but only 4 bytes long: too short to hold a name.
  tree.Write("short.zip", "PK\x03\x04");
  // Long enough to be read as a header, so it is the signature that fails.
  tree.Write("readme.txt", std::string(100, 'r'));
  ASSERT_EQ(mkfifo((tree.Root() / "pipe").c_str(), 0600), 0);  // must not block the scan
  const std::u16string folder = platform::Utf8ToUtf16(tree.Root().string());

  struct Case {
    std::u16string name;
    bool ticked;
  } const cases[] = {
      {u"demo.zip", false},  {u"renamed.bin", false}, {u"sub\\demo.zip", true},
      {u"other.zip", true},  {u"near.zip", true},     {u"short.zip", true},
      {u"readme.txt", true}, {u"pipe", true},         {u"missing.zip", true},
  };
  for (const Case& c : cases) {
    const FoundFile file = Record(c.name);
    // None of the names in the table holds an exclusion pattern, so the two answers must be
    // opposites.
    EXPECT_EQ(StartsTicked(folder, file), c.ticked) << platform::Utf16ToUtf8(c.name);
    EXPECT_EQ(IsEarlierPackage(folder, file), !c.ticked) << platform::Utf16ToUtf8(c.name);
  }
  // Build artefacts stay unticked as before.
  EXPECT_FALSE(StartsTicked(folder, Record(u"Debug\\a.txt")));
  // Shows that the exclusion rule alone unticked this file.
  EXPECT_FALSE(IsEarlierPackage(folder, Record(u"Debug\\a.txt")));
}

}  // namespace
