#include "packaging/plugin_packer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "platform/text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace {

using test_support::ListZip;
using test_support::Names;
using test_support::ReadFile;
using test_support::TempTree;

constexpr char kDescriptor[] =
    R"(<qbnplugin><property id="demo" version="1.0" type="x" name="Demo"/></qbnplugin>)";
constexpr char kReduced[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<qbnplugin><property id=\"demo\" version=\"1.0\" type=\"x\" name=\"Demo\"/></qbnplugin>\n";

std::u16string Wide(const std::filesystem::path& path) {
  return platform::Utf8ToUtf16(path.string());
}

// A plugin folder "demo" and a private temporary folder, so that leftovers can be counted.
class PackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.Write("demo/main.js", "console.log(1);\n");
    tree.Write("demo/cfg/a.b.c.xml", kDescriptor);
    tree.Write("demo/res/icon.png", std::string(300, '\x89'));
    tree.Folder("tmp");
    const char* old = getenv("TMPDIR");
    oldTmp = old ? old : "";
    setenv("TMPDIR", (tree.Root() / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& folder : {tree.Root() / "tmp", tree.Root() / "out"}) {
      if (!std::filesystem::exists(folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().string());
        if (folder.filename() == "tmp") names.push_back(entry.path().string());
      }
    }
    return names;
  }

  bool Pack(CPluginPacker& packer, const FileNameList& names, const std::filesystem::path& package,
            const std::string& folder = "demo") {
    return packer.Pack(Wide(tree.Root() / folder), names, Wide(package));
  }

  TempTree tree;
  std::string oldTmp;
};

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
  // A package is the user's file: it gets the usual permissions, not a scratch file's.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(package.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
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
  ASSERT_TRUE(noFolder.GetErrorText(&message));  // the author learns why
  EXPECT_NE(message.find(u"No such file or directory"), std::u16string::npos)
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

// The destination was replaced whatever it was: a folder, a pipe or a device lost its name, and a
// symbolic link was replaced instead of its target.
TEST_F(PackerTest, DestinationThatIsNotARegularFileIsRefused) {
  const auto out = tree.Folder("out");
  ASSERT_EQ(mkfifo((out / "pipe.zip").c_str(), 0644), 0);
  std::filesystem::create_directory(out / "folder.zip");
  std::filesystem::create_symlink("pipe.zip", out / "link-to-pipe.zip");
  for (const std::filesystem::path& destination :
       {out / "pipe.zip", out / "folder.zip", out / "link-to-pipe.zip",
        std::filesystem::path("/dev/null")}) {
    CPluginPacker packer;
    EXPECT_FALSE(Pack(packer, {u"cfg\\a.b.c.xml"}, destination)) << destination;
    std::u16string message;
    ASSERT_TRUE(packer.GetErrorText(&message));
    EXPECT_EQ(message.rfind(u"无法写入打包文件" + Wide(destination) + u"：", 0), 0u)
        << platform::Utf16ToUtf8(message);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(out / "pipe.zip"));
  EXPECT_TRUE(std::filesystem::is_directory(out / "folder.zip"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PackerTest, LinkedDestinationReplacesItsTargetKeepingItsMode) {
  const auto out = tree.Folder("out");
  tree.Write("out/real.zip", "old");
  ASSERT_EQ(chmod((out / "real.zip").c_str(), 0604), 0);
  std::filesystem::create_symlink("real.zip", out / "link.zip");
  // A hard-linked destination: the name gets the new package, the other name keeps the old file.
  tree.Write("out/hard.zip", "old");
  std::filesystem::create_hard_link(out / "hard.zip", out / "other.zip");

  CPluginPacker viaLink;
  ASSERT_TRUE(Pack(viaLink, {u"cfg\\a.b.c.xml"}, out / "link.zip"));
  EXPECT_TRUE(std::filesystem::is_symlink(out / "link.zip"));
  EXPECT_TRUE(ListZip(out / "real.zip"));
  struct stat st;
  ASSERT_EQ(stat((out / "real.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  CPluginPacker viaHardLink;
  ASSERT_TRUE(Pack(viaHardLink, {u"cfg\\a.b.c.xml"}, out / "hard.zip"));
  EXPECT_TRUE(ListZip(out / "hard.zip"));
  EXPECT_EQ(ReadFile(out / "other.zip"), "old");
  EXPECT_TRUE(Leftovers().empty());
}

// A package name of 241 to 255 bytes failed with a bare "打包失败，": the hidden temporary name
// beside it went over the file-name limit.
TEST_F(PackerTest, PackageNamedUpToTheFileNameLimitIsWritten) {
  const auto out = tree.Folder("out");
  std::string chinese;
  for (int i = 0; i < 83; ++i) chinese += "包";  // 249 bytes in UTF-8
  for (const std::string& name :
       {std::string(237, 'p') + ".zip", std::string(251, 'p') + ".zip", chinese + ".zip"}) {
    CPluginPacker packer;
    EXPECT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml", u"main.js"}, out / name)) << name.size();
    EXPECT_TRUE(ListZip(out / name)) << name.size();
    std::filesystem::remove(out / name);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// The XML library took paths for URIs: with "%41" in the temporary folder's path it saved the
// reduced copy into the folder "tA" beside it, and the package got the empty private file instead.
TEST_F(PackerTest, PercentEscapeInTheTemporaryFolderStillGivesTheReducedDescriptor) {
  tree.Folder("t%41");
  tree.Folder("tA");
  setenv("TMPDIR", (tree.Root() / "t%41").c_str(), 1);
  const auto package = tree.Root() / "out.zip";
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml"}, package));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0].content, kReduced);
  EXPECT_TRUE(std::filesystem::is_empty(tree.Root() / "tA"));
  EXPECT_TRUE(std::filesystem::is_empty(tree.Root() / "t%41"));
}

// A copy that cannot be written in full fails the rewrite, also when an older file stands at the
// output path; the error text holds only reasons found in the descriptor itself.
TEST_F(PackerTest, RewriteFailsWithoutMessageWhenTheCopyCannotBeWritten) {
  const std::u16string source = Wide(tree.Root() / "demo" / "cfg" / "a.b.c.xml");
  const auto fifo = tree.Root() / "fifo.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto older = tree.Write("older.xml", std::string(4096, 'o'));

  CPluginPacker packer;
  EXPECT_FALSE(packer.RewriteDescriptor(source, Wide(tree.Root() / "missing" / "out.xml")));
  // Nothing reads the FIFO: opening it for writing used to wait for a reader for good.
  EXPECT_FALSE(packer.RewriteDescriptor(source, Wide(fifo)));
  // A file-size limit below the copy's size stops the write part-way.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = packer.RewriteDescriptor(source, Wide(older));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  std::u16string message;
  EXPECT_FALSE(packer.GetErrorText(&message));

  EXPECT_TRUE(packer.RewriteDescriptor(source, Wide(older)));
  EXPECT_EQ(ReadFile(older), kReduced);
}

}  // namespace
