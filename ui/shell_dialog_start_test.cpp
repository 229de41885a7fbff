#include "ui/shell_dialog_start.h"

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace ui {
namespace {

// A bare name proposed anywhere but in an existing folder would be saved wherever the dialog was
// last, so only an existing folder gets one.
TEST(ShellDialogStartTest, OnlyAnExistingFolderOpensTheDialogsThere) {
  test_support::TempTree tree;
  tree.Folder("demo");
  tree.Write("file.txt", "x");
  const std::u16string demo = tree.Text("demo");
  const std::u16string package = tree.Text("demo/demo.zip");
  struct Case {
    const char* name;
    std::u16string folder;
    SaveDialogStart expected;
  } cases[] = {
      {"existing folder", demo, {demo, u"demo.zip"}},
      {"missing folder", tree.Text("gone"), {u"", package}},
      {"a file", tree.Text("file.txt"), {u"", package}},
      {"no folder", u"", {u"", package}},
  };
  for (const Case& c : cases) {
    SaveFileOptions options;
    options.proposedPath = package;
    options.folder = c.folder;
    const SaveDialogStart start = SaveDialogStartOf(options);
    EXPECT_EQ(start.folder, c.expected.folder) << c.name;
    EXPECT_EQ(start.name, c.expected.name) << c.name;
    EXPECT_EQ(FolderBrowserStart(c.folder), c.expected.folder) << c.name;
  }
}

}  // namespace
}  // namespace ui
