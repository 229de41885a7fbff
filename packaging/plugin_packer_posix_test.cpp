// The packer on what only POSIX systems offer: modes, FIFOs, devices, symbolic links, byte-length
// name limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unordered_map>

#include "packaging/plugin_packer_test_support.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "tests/support/environment.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace packaging {
namespace {

TEST_F(PackerTest, PackageGetsTheUsualPermissions) {
  const auto package = m_tree.Folder("out") / "demo.zip";
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"main.js", u"cfg\\a.b.c.xml"}, package));
  // A package is the user's file: it gets the usual permissions, not a scratch file's.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(package.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// A data archive named after its folder, a ticked source given as the package path, and links to
// the plugin's own files were overwritten by the package, with success reported.
TEST_F(PackerTest, ADestinationThatIsOneOfThePluginsFilesIsRefusedAndKept) {
  m_tree.Write("demo/demo.zip", "PK\x03\x04 a data archive of the plugin's own");
  m_tree.Write("elsewhere/shared.js", "shared");
  std::filesystem::create_symlink("cfg/a.b.c.xml", m_tree.Root() / "demo" / "descriptor-link");
  std::filesystem::create_symlink(m_tree.Root() / "elsewhere", m_tree.Root() / "demo" / "lib");
  std::filesystem::create_hard_link(m_tree.Root() / "demo" / "main.js", m_tree.Root() / "main.js");
  struct Case {
    const char* destination;  // relative to the tree
    const char* named;        // the file that must stay as it was
  } const cases[] = {
      {"demo/demo.zip", "demo/demo.zip"},
      {"demo/main.js", "demo/main.js"},
      {"demo/descriptor-link", "demo/cfg/a.b.c.xml"},
      {"main.js", "demo/main.js"},                     // a hard link to a packed file
      {"elsewhere/shared.js", "elsewhere/shared.js"},  // a packed file reached through a link
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    const std::string before = ReadFile(m_tree.Root() / c.named);
    CPluginPacker packer;
    catalogue::FileNameList names{u"cfg\\a.b.c.xml", u"main.js", u"demo.zip", u"lib\\shared.js"};
    std::unordered_map<std::u16string, platform::FileId> ids;
    for (const std::u16string& name : names) {
      platform::FileId id;
      ASSERT_TRUE(platform::IdentifyFile(Wide(m_tree.Root() / "demo") + u"/" + name, &id));
      ids.emplace(name, id);
    }
    packer.SetListedIds(ids);
    EXPECT_FALSE(Pack(packer, names, m_tree.Root() / c.destination));
    std::u16string message;
    ASSERT_TRUE(packer.GetErrorText(&message));
    EXPECT_NE(message.find(u"打包文件不能是插件自己的文件"), std::u16string::npos);
    EXPECT_EQ(ReadFile(m_tree.Root() / c.named), before);
  }
  EXPECT_TRUE(Leftovers().empty());
}

// The destination was replaced whatever it was: a folder, a pipe or a device lost its name, and a
// symbolic link was replaced instead of its target.
TEST_F(PackerTest, DestinationThatIsNotARegularFileIsRefused) {
  const auto out = m_tree.Folder("out");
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
  const auto out = m_tree.Folder("out");
  m_tree.Write("out/real.zip", "old");
  ASSERT_EQ(chmod((out / "real.zip").c_str(), 0604), 0);
  std::filesystem::create_symlink("real.zip", out / "link.zip");
  // A hard-linked destination: the name gets the new package, the other name keeps the old file.
  m_tree.Write("out/hard.zip", "old");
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
  const auto out = m_tree.Folder("out");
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
  m_tree.Folder("t%41");
  m_tree.Folder("tA");
  SetEnvironment(kTemporaryFolderVariable, Utf8(m_tree.Root() / "t%41"));
  const auto package = m_tree.Root() / "out.zip";
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml"}, package));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0].content, kReduced);
  EXPECT_TRUE(std::filesystem::is_empty(m_tree.Root() / "tA"));
  EXPECT_TRUE(std::filesystem::is_empty(m_tree.Root() / "t%41"));
}

}  // namespace

// Under SOURCE_DATE_EPOCH the user's time zone cannot reach the bytes: a pack in UTC+8 equals one
// in UTC.
TEST_F(PackerTest, SourceDateEpochPackagesDoNotDependOnTheTimeZone) {
  const char* oldZone = std::getenv("TZ");
  const std::string restore = oldZone ? oldZone : "";
  SetEnvironment("SOURCE_DATE_EPOCH", "1262304000");
  std::vector<std::string> packages;
  for (const char* zone : {"UTC0", "CST-8"}) {
    SetEnvironment("TZ", zone);
    tzset();
    CPluginPacker packer;
    const auto package = m_tree.Root() / (std::string(zone) + ".zip");
    EXPECT_TRUE(Pack(packer, {u"main.js", u"cfg\\a.b.c.xml"}, package));
    packages.push_back(ReadFile(package));
  }
  SetEnvironment("SOURCE_DATE_EPOCH", "");
  SetEnvironment("TZ", restore);
  tzset();
  EXPECT_EQ(packages[0], packages[1]);
}

}  // namespace packaging
