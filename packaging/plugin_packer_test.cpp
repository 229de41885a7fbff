#include "packaging/plugin_packer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "platform/text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace {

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
    setenv("TMPDIR", (tree.root() / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& folder : {tree.root() / "tmp", tree.root() / "out"}) {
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
    return packer.Pack(Wide(tree.root() / folder), names, Wide(package));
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
    const auto package = tree.root() / "out.zip";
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
  EXPECT_FALSE(Pack(packer, {u"bad.b.c.xml", u"cfg\\a.b.c.xml"}, tree.root() / "out.zip"));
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
  EXPECT_FALSE(Pack(noFolder, {u"cfg\\a.b.c.xml"}, tree.root() / "missing" / "demo.zip"));
  std::u16string message;
  EXPECT_FALSE(noFolder.GetErrorText(&message));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PackerTest, UnreadableAndSelfEntriesAreLeftOut) {
  // The package lives inside the plugin folder and an earlier one is listed: it must not nest.
  const auto package = tree.root() / "demo" / "demo.zip";
  std::ofstream(package) << "old package";
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml", u"gone.txt", u"demo.zip", u"main.js"}, package));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries),
            (std::vector<std::string>{"vyxPluginInfo.xml", "demo/cfg/a.b.c.xml", "demo/main.js"}));
}

TEST_F(PackerTest, EntryNamesFromTrailingSeparatorAndNonAsciiNames) {
  tree.Write("demo/文档.txt", "text");
  const auto package = tree.root() / "out.zip";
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

// The XML library took paths for URIs: with "%41" in the temporary folder's path it saved the
// reduced copy into the folder "tA" beside it, and the package got the empty private file instead.
TEST_F(PackerTest, PercentEscapeInTheTemporaryFolderStillGivesTheReducedDescriptor) {
  tree.Folder("t%41");
  tree.Folder("tA");
  setenv("TMPDIR", (tree.root() / "t%41").c_str(), 1);
  const auto package = tree.root() / "out.zip";
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml"}, package));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0].content, kReduced);
  EXPECT_TRUE(std::filesystem::is_empty(tree.root() / "tA"));
  EXPECT_TRUE(std::filesystem::is_empty(tree.root() / "t%41"));
}

// A copy that cannot be written in full fails the rewrite, also when an older file stands at the
// output path; the error text holds only reasons found in the descriptor itself.
TEST_F(PackerTest, RewriteFailsWithoutMessageWhenTheCopyCannotBeWritten) {
  const std::u16string source = Wide(tree.root() / "demo" / "cfg" / "a.b.c.xml");
  const auto fifo = tree.root() / "fifo.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto older = tree.Write("older.xml", std::string(4096, 'o'));

  CPluginPacker packer;
  EXPECT_FALSE(packer.RewriteDescriptor(source, Wide(tree.root() / "missing" / "out.xml")));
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
