// The packer's tests share a plugin folder "demo" and a private temporary folder.
#ifndef FERROBOX_PACKAGING_PLUGIN_PACKER_TEST_SUPPORT_H_
#define FERROBOX_PACKAGING_PLUGIN_PACKER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packaging/plugin_packer.h"
#include "platform/text.h"
#include "tests/support/environment.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace packaging {

using test_support::ReadFile;

using test_support::kTemporaryFolderVariable;
using test_support::ListZip;
using test_support::Names;
using test_support::SetEnvironment;
using test_support::TempTree;
using test_support::Utf8;

inline constexpr char kDescriptor[] =
    R"(<qbnplugin><property id="demo" version="1.0" type="x" name="Demo"/></qbnplugin>)";
// What the tests expect the packer to make of kDescriptor. They compare it byte for byte, so the
// declaration, the double quotes and both line ends count.
inline constexpr char kReduced[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<qbnplugin><property id=\"demo\" version=\"1.0\" type=\"x\" name=\"Demo\"/></qbnplugin>\n";

inline std::u16string Wide(const std::filesystem::path& path) {
  return platform::Utf8ToUtf16(Utf8(path));
}

// Leftovers in the temporary folder and beside the package can be counted.
class PackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_tree.Write("demo/main.js", "console.log(1);\n");
    m_tree.Write("demo/cfg/a.b.c.xml", kDescriptor);
    m_tree.Write("demo/res/icon.png", std::string(300, '\x89'));
    m_tree.Folder("tmp");
    const char* old = std::getenv(kTemporaryFolderVariable);
    // A later change to the environment may invalidate getenv's pointer, so the text is copied; an
    // unset variable is remembered as empty.
    m_oldTmp = old ? old : "";
    // The variable belongs to the whole process: unless TearDown puts the old value back, later
    // tests keep pointing at this test's folder.
    SetEnvironment(kTemporaryFolderVariable, Utf8(m_tree.Root() / "tmp"));
  }
  void TearDown() override { SetEnvironment(kTemporaryFolderVariable, m_oldTmp); }

  // In "tmp" everything counts as left behind; in "out", where packages belong, just names
  // starting with a dot do, like the hidden temporary file written beside a package.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& folder : {m_tree.Root() / "tmp", m_tree.Root() / "out"}) {
      // Some tests make no "out", and directory_iterator throws on a missing folder.
      if (!std::filesystem::exists(folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().string());
        if (folder.filename() == "tmp") names.push_back(entry.path().string());
      }
    }
    return names;
  }

  // The folder is joined to the root unresolved, so "demo/" or "demo/cfg/.." reaches the packer
  // with its separator or dots intact.
  bool Pack(CPluginPacker& packer, const catalogue::FileNameList& names,
            const std::filesystem::path& package, const std::string& folder = "demo") {
    return packer.Pack(Wide(m_tree.Root() / folder), names, Wide(package));
  }

  TempTree m_tree;
  std::string m_oldTmp;
};

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_PLUGIN_PACKER_TEST_SUPPORT_H_
