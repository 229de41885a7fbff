#include "packaging/plugin_packer.h"

#include <gtest/gtest.h>

#include "packaging/plugin_packer_test_support.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace {

TEST_F(PackerTest, PackageHoldsReducedDescriptorThenListedFilesInOrder) {
  const auto package = tree.Folder("out") / "demo.zip";
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"main.js", u"cfg\\a.b.c.xml", u"res\\icon.png"}, package));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries), (std::vector<std::string>{"vyxPluginInfo.xml", "demo/main.js",
                                                       "demo/cfg/a.b.c.xml", "demo/res/icon.png"}));
  EXPECT_EQ((*entries)[0].content, kReduced);
  EXPECT_EQ((*entries)[1].content, "console.log(1);\n");
  EXPECT_EQ((*entries)[2].content, kDescriptor);
  for (const auto& entry : *entries) EXPECT_FALSE(entry.utf8Flag) << entry.name;
  EXPECT_TRUE(Leftovers().empty());
  std::u16string message;
  EXPECT_FALSE(packer.GetErrorText(&message));
}

TEST_F(PackerTest, DescriptorIsTheFirstNameWithExactlyThreeStopsEndingInXml) {
  tree.Write("demo/x.y/z.w.xml", kDescriptor);
  tree.Write("demo/bad.b.c.xml", "<wrong/>");
  struct Case {
    FileNameList names;
    bool found;
  } const cases[] = {
      {{u"a.b.c.d.xml", u"a.b.xml", u"a.b.c.XML", u"vyxPluginInfo.xml"}, false},
      {{}, false},
      {{u"main.js", u"x.y\\z.w.xml"}, true},        // stops in folder names count
      {{u"cfg\\a.b.c.xml", u"bad.b.c.xml"}, true},  // the first qualifying name wins
  };
  for (const Case& c : cases) {
    CPluginPacker packer;
    const auto package = tree.Root() / "out.zip";
    EXPECT_EQ(Pack(packer, c.names, package), c.found);
    std::u16string message;
    if (!c.found) {
      ASSERT_TRUE(packer.GetErrorText(&message));
      EXPECT_EQ(message, u"没有找到插件的配置文件！");
      EXPECT_FALSE(std::filesystem::exists(package));
    }
    std::filesystem::remove(package);
  }
  CPluginPacker packer;
  EXPECT_FALSE(Pack(packer, {u"bad.b.c.xml", u"cfg\\a.b.c.xml"}, tree.Root() / "out.zip"));
  std::u16string message;
  ASSERT_TRUE(packer.GetErrorText(&message));
  EXPECT_EQ(message, u"配置文件根目录错误，请用qbnplugin标记节点作为根目录！");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PackerTest, FailureKeepsTheEarlierPackageAndLeavesNothingBehind) {
  const auto package = tree.Folder("out") / "demo.zip";
  std::ofstream(package) << "earlier package";
  tree.Write("demo/cfg/a.b.c.xml", "<qbnplugin><property id=''/></qbnplugin>");
  CPluginPacker invalid;
  EXPECT_FALSE(Pack(invalid, {u"cfg\\a.b.c.xml"}, package));
  EXPECT_EQ(ReadFile(package), "earlier package");

  tree.Write("demo/cfg/a.b.c.xml", kDescriptor);
  CPluginPacker noFolder;
  EXPECT_FALSE(Pack(noFolder, {u"cfg\\a.b.c.xml"}, tree.Root() / "missing" / "demo.zip"));
  std::u16string message;
  ASSERT_TRUE(noFolder.GetErrorText(&message));  // the author learns why: the system's reason
  int missingFolder = 0;
  ASSERT_FALSE(platform::WritableFile::Open(Wide(tree.Root() / "missing" / "x"),
                                            platform::WritableFile::Mode::kCreate, &missingFolder));
  EXPECT_NE(message.find(platform::SystemErrorText(missingFolder)), std::u16string::npos)
      << platform::Utf16ToUtf8(message);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PackerTest, UnreadableAndSelfEntriesAreLeftOut) {
  // The package lives inside the plugin folder and an earlier one is listed: it must not nest.
  const auto package = tree.Root() / "demo" / "demo.zip";
  std::ofstream(package) << "old package";
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml", u"gone.txt", u"demo.zip", u"main.js"}, package));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries),
            (std::vector<std::string>{"vyxPluginInfo.xml", "demo/cfg/a.b.c.xml", "demo/main.js"}));
  // The missing file is reported by its listed name; the replaced package is not missing.
  ASSERT_EQ(packer.LeftOut().size(), 1u);
  EXPECT_EQ(packer.LeftOut()[0].entryName, u"gone.txt");
}

// Its files went in under a folder of the descriptor entry's name beside that entry: unzip and
// Python could not unpack the package, and the pack reported success.
TEST_F(PackerTest, AFolderNamedLikeTheDescriptorEntryIsRefused) {
  for (const char* name : {"vyxPluginInfo.xml", "VYXPLUGININFO.XML"}) {
    SCOPED_TRACE(name);
    tree.Write(std::string(name) + "/cfg/a.b.c.xml", kDescriptor);
    const auto package = tree.Folder("out") / "p.zip";
    CPluginPacker packer;
    EXPECT_FALSE(Pack(packer, {u"cfg\\a.b.c.xml"}, package, name));
    std::u16string message;
    ASSERT_TRUE(packer.GetErrorText(&message));
    EXPECT_NE(message.find(u"vyxPluginInfo.xml"), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_TRUE(Leftovers().empty());
    std::filesystem::remove_all(tree.Root() / name);
  }
  // Only the whole name: a folder that merely starts like it packs.
  tree.Write("vyxPluginInfo.xml.d/cfg/a.b.c.xml", kDescriptor);
  CPluginPacker near;
  EXPECT_TRUE(Pack(near, {u"cfg\\a.b.c.xml"}, tree.Root() / "near.zip", "vyxPluginInfo.xml.d"));
}

TEST_F(PackerTest, EntryNamesFromTrailingSeparatorAndNonAsciiNames) {
  tree.Write("demo/文档.txt", "text");
  const auto package = tree.Root() / "out.zip";
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml", u"文档.txt"}, package, "demo/"));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[1].name, "demo/cfg/a.b.c.xml");
  EXPECT_FALSE((*entries)[1].utf8Flag);
  EXPECT_EQ((*entries)[2].name, "demo/文档.txt");
  EXPECT_TRUE((*entries)[2].utf8Flag);
}

// An empty folder box, a relative path or a vanished folder made the packer read from the working
// folder (and write the package there); each must fail before anything is read or written.
TEST_F(PackerTest, EmptyRelativeOrMissingPathsFailBeforeAnythingIsRead) {
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::u16string out = Wide(tree.Root() / "out.zip");
  const std::u16string gone = Wide(tree.Root() / "gone");
  struct Case {
    std::string workingFolder;  // holds a valid plugin, so reading from it would succeed
    std::u16string folder, package, message;
  } const cases[] = {
      {"demo", u"", out, u"没有指定插件文件夹！"},
      {"", u"demo", out, u"插件文件夹不是完整路径：demo"},
      {"", gone, out, u"插件文件夹不存在：" + gone},
      {"", Wide(tree.Root() / "demo"), u"out.zip", u"打包文件不是完整路径：out.zip"},
  };
  for (const Case& c : cases) {
    std::filesystem::current_path(tree.Root() / c.workingFolder);
    CPluginPacker packer;
    EXPECT_FALSE(packer.Pack(c.folder, {u"cfg\\a.b.c.xml", u"main.js"}, c.package));
    std::u16string message;
    EXPECT_TRUE(packer.GetErrorText(&message));
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(std::filesystem::exists(tree.Root() / "out.zip"));
    EXPECT_FALSE(std::filesystem::exists(tree.Root() / c.workingFolder / "out.zip"));
  }
  std::filesystem::current_path(previous);
  EXPECT_TRUE(Leftovers().empty());
}

// "pack ." wrote entries under "./" and ".." leaked the same way: the top folder is named after the
// folder once "." and ".." are resolved.
TEST_F(PackerTest, DotAndDotDotInTheFolderPathStayOutOfTheEntryNames) {
  for (const char* folder : {"demo/.", "demo/cfg/..", "demo/./res/../"}) {
    const auto package = tree.Root() / "out.zip";
    CPluginPacker packer;
    ASSERT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml", u"main.js"}, package, folder)) << folder;
    const auto entries = ListZip(package);
    ASSERT_TRUE(entries);
    EXPECT_EQ(Names(*entries),
              (std::vector<std::string>{"vyxPluginInfo.xml", "demo/cfg/a.b.c.xml", "demo/main.js"}))
        << folder;
  }
}

// Cancel did not cancel: the job ran on and published its package over the earlier one.
TEST_F(PackerTest, CancelPublishesNothingAndKeepsTheEarlierPackage) {
  FileNameList names = {u"cfg\\a.b.c.xml"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = "many/file" + std::to_string(i) + ".txt";
    tree.Write("demo/" + name, std::string(5000, 'a' + i % 26));
    names.push_back(u"many\\file" + platform::Utf8ToUtf16(std::to_string(i)) + u".txt");
  }
  const auto package = tree.Folder("out") / "demo.zip";
  const std::string earlier("earlier\0package", 15);
  std::ofstream(package, std::ios::binary) << earlier;

  CPluginPacker midway;  // cancelled from the writer's thread once the first entry is in
  midway.SetProgressCallback([&midway](const packaging::ZipProgress&) { midway.Cancel(); });
  CPluginPacker early;  // cancelled before it starts
  early.Cancel();
  for (CPluginPacker* packer : {&midway, &early}) {
    EXPECT_FALSE(Pack(*packer, names, package));
    std::u16string message;
    ASSERT_TRUE(packer->GetErrorText(&message));
    EXPECT_EQ(message, u"打包已取消。");
    EXPECT_EQ(ReadFile(package), earlier);
    EXPECT_TRUE(Leftovers().empty());
  }
  EXPECT_LT(midway.LastProgress().entriesWritten, names.size());
}

}  // namespace
