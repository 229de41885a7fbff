#include "packaging/plugin_packer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "packaging/plugin_packer_test_support.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace packaging {
namespace {

TEST_F(PackerTest, PackageHoldsReducedDescriptorThenListedFilesInOrder) {
  const auto package = m_tree.Folder("out") / "demo.zip";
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
  m_tree.Write("demo/x.y/z.w.xml", kDescriptor);
  m_tree.Write("demo/bad.b.c.xml", "<wrong/>");
  struct Case {
    catalogue::FileNameList names;
    bool found;
  } const cases[] = {
      {{u"a.b.c.d.xml", u"a.b.xml", u"a.b.c.XML", u"vyxPluginInfo.xml"}, false},
      {{}, false},
      {{u"main.js", u"x.y\\z.w.xml"}, true},        // stops in folder names count
      {{u"cfg\\a.b.c.xml", u"bad.b.c.xml"}, true},  // the first qualifying name wins
  };
  for (const Case& c : cases) {
    CPluginPacker packer;
    const auto package = m_tree.Root() / "out.zip";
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
  EXPECT_FALSE(Pack(packer, {u"bad.b.c.xml", u"cfg\\a.b.c.xml"}, m_tree.Root() / "out.zip"));
  std::u16string message;
  ASSERT_TRUE(packer.GetErrorText(&message));
  EXPECT_EQ(message, u"配置文件根目录错误，请用qbnplugin标记节点作为根目录！");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PackerTest, FailureKeepsTheEarlierPackageAndLeavesNothingBehind) {
  const auto package = m_tree.Folder("out") / "demo.zip";
  std::ofstream(package) << "earlier package";
  m_tree.Write("demo/cfg/a.b.c.xml", "<qbnplugin><property id=''/></qbnplugin>");
  CPluginPacker invalid;
  EXPECT_FALSE(Pack(invalid, {u"cfg\\a.b.c.xml"}, package));
  EXPECT_EQ(ReadFile(package), "earlier package");

  m_tree.Write("demo/cfg/a.b.c.xml", kDescriptor);
  CPluginPacker noFolder;
  EXPECT_FALSE(Pack(noFolder, {u"cfg\\a.b.c.xml"}, m_tree.Root() / "missing" / "demo.zip"));
  std::u16string message;
  ASSERT_TRUE(noFolder.GetErrorText(&message));  // the author learns why: the system's reason
  int missingFolder = 0;
  ASSERT_FALSE(platform::WritableFile::Open(Wide(m_tree.Root() / "missing" / "x"),
                                            platform::WritableFile::Mode::kCreate, &missingFolder));
  EXPECT_NE(message.find(platform::SystemErrorText(missingFolder)), std::u16string::npos)
      << platform::Utf16ToUtf8(message);
  EXPECT_TRUE(Leftovers().empty());
}

// Packed on Linux, these once made packages that Windows unpacks with files lost or renamed.
TEST_F(PackerTest, NamesTheHostCannotUnpackFailThePackBeforeAnythingIsWritten) {
  const auto package = m_tree.Folder("out") / "demo.zip";
  std::ofstream(package) << "earlier package";
  CPluginPacker packer;
  EXPECT_FALSE(
      Pack(packer, {u"cfg\\a.b.c.xml", u"Main.js", u"aux.txt", u"main.JS", u"notes."}, package));
  std::u16string message;
  ASSERT_TRUE(packer.GetErrorText(&message));
  EXPECT_EQ(
      message,
      u"以下文件在 Windows 上解压时会丢失或出错，请改名或取消勾选："
      u"aux.txt（含设备保留名）、main.JS（与 Main.js 仅大小写不同）、notes.（以句点或空格结尾）");
  EXPECT_EQ(ReadFile(package), "earlier package");
  EXPECT_TRUE(Leftovers().empty());
}

// On Windows a plugin folder whose files lay past 260 characters packed nothing (Wine has no such
// limit; the paths the platform hands to the system are checked in platform/win32).
TEST_F(PackerTest, PluginFolderPastThreeHundredCharactersPacks) {
  const std::string folder =
      "deep/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
  m_tree.Write(folder + "/cfg/a.b.c.xml", kDescriptor);
  m_tree.Write(folder + "/main.js", "x");
  const auto package = m_tree.Root() / folder / "demo.zip";
  CPluginPacker earlier;
  ASSERT_TRUE(Pack(earlier, {u"cfg\\a.b.c.xml"}, package, folder));
  CPluginPacker packer;
  ASSERT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml", u"main.js"}, package, folder));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  const std::string top = std::string(100, 'c');
  EXPECT_EQ(Names(*entries), (std::vector<std::string>{"vyxPluginInfo.xml", top + "/cfg/a.b.c.xml",
                                                       top + "/main.js"}));
}

TEST_F(PackerTest, UnreadableAndSelfEntriesAreLeftOut) {
  // The package lives inside the plugin folder and an earlier one is listed: it must not nest.
  const auto package = m_tree.Root() / "demo" / "demo.zip";
  CPluginPacker earlier;
  ASSERT_TRUE(Pack(earlier, {u"cfg\\a.b.c.xml"}, package));
  // A folder where the list had a file, and a file replaced by another since it was listed.
  m_tree.Write("demo/sub/inner.txt", "x");
  const auto swapped = m_tree.Write("demo/swapped.txt", "listed");
  platform::FileId listed;
  ASSERT_TRUE(platform::IdentifyFile(platform::Utf8ToUtf16(Utf8(swapped)), &listed));
  std::filesystem::rename(m_tree.Write("demo/other.txt", "another"), swapped);
  CPluginPacker packer;
  packer.SetListedIds({{u"swapped.txt", listed}});
  ASSERT_TRUE(Pack(
      packer, {u"cfg\\a.b.c.xml", u"gone.txt", u"demo.zip", u"main.js", u"sub", u"swapped.txt"},
      package));
  const auto entries = ListZip(package);
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries),
            (std::vector<std::string>{"vyxPluginInfo.xml", "demo/cfg/a.b.c.xml", "demo/main.js"}));
  // Each is reported by its listed name, with the reason for the user; the replaced package is not
  // missing.
  ASSERT_EQ(packer.LeftOut().size(), 3u);
  EXPECT_EQ(packer.LeftOut()[0].entryName, u"gone.txt");
  EXPECT_FALSE(packer.LeftOut()[0].reason.empty());
  EXPECT_EQ(packer.LeftOut()[1].entryName, u"sub");
  EXPECT_EQ(packer.LeftOut()[1].reason, u"是无法读取的文件夹");
  EXPECT_EQ(packer.LeftOut()[2].entryName, u"swapped.txt");
  EXPECT_EQ(packer.LeftOut()[2].reason, u"列出后被换成了另一个文件");
}

// On Windows a folder Maps holding the plugin's own maps.zip lost it to the package Maps.zip.
TEST_F(PackerTest, ADestinationNamingAPluginFileInAnotherCaseIsRefusedWhereCaseFolds) {
  m_tree.Write("demo/data.zip", "the plugin's own archive");
  const bool folds = std::filesystem::exists(m_tree.Root() / "demo" / "DATA.ZIP");
  CPluginPacker packer;
  EXPECT_EQ(Pack(packer, {u"cfg\\a.b.c.xml", u"data.zip"}, m_tree.Root() / "demo" / "DATA.ZIP"),
            !folds);
  EXPECT_EQ(ReadFile(m_tree.Root() / "demo" / "data.zip"), "the plugin's own archive");
}

// An ignore file that could not be read was dropped whole: every exclusion was ignored.
TEST_F(PackerTest, AnIgnoreFileThatCannotBeReadFailsThePack) {
  m_tree.Folder("demo/.ferroboxignore");
  const auto package = m_tree.Root() / "out.zip";
  CPluginPacker packer;
  EXPECT_FALSE(Pack(packer, {u"cfg\\a.b.c.xml", u"main.js"}, package));
  std::u16string message;
  ASSERT_TRUE(packer.GetErrorText(&message));
  EXPECT_EQ(message,
            u".ferroboxignore（不是普通文件）无法使用，不知哪些文件不该打包，请修正或删除它");
  EXPECT_FALSE(std::filesystem::exists(package));
}

// Its files went in under a folder of the descriptor entry's name beside that entry: unzip and
// Python could not unpack the package, and the pack reported success.
TEST_F(PackerTest, AFolderNamedLikeTheDescriptorEntryIsRefused) {
  for (const char* name : {"vyxPluginInfo.xml", "VYXPLUGININFO.XML"}) {
    SCOPED_TRACE(name);
    m_tree.Write(std::string(name) + "/cfg/a.b.c.xml", kDescriptor);
    const auto package = m_tree.Folder("out") / "p.zip";
    CPluginPacker packer;
    EXPECT_FALSE(Pack(packer, {u"cfg\\a.b.c.xml"}, package, name));
    std::u16string message;
    ASSERT_TRUE(packer.GetErrorText(&message));
    EXPECT_NE(message.find(u"vyxPluginInfo.xml"), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_TRUE(Leftovers().empty());
    std::filesystem::remove_all(m_tree.Root() / name);
  }
  // Only the whole name: a folder that merely starts like it packs.
  m_tree.Write("vyxPluginInfo.xml.d/cfg/a.b.c.xml", kDescriptor);
  CPluginPacker near;
  EXPECT_TRUE(Pack(near, {u"cfg\\a.b.c.xml"}, m_tree.Root() / "near.zip", "vyxPluginInfo.xml.d"));
}

TEST_F(PackerTest, EntryNamesFromTrailingSeparatorAndNonAsciiNames) {
  m_tree.Write("demo/文档.txt", "text");
  const auto package = m_tree.Root() / "out.zip";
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
  const std::u16string out = Wide(m_tree.Root() / "out.zip");
  const std::u16string gone = Wide(m_tree.Root() / "gone");
  struct Case {
    std::string workingFolder;  // holds a valid plugin, so reading from it would succeed
    std::u16string folder, package, message;
  } const cases[] = {
      {"demo", u"", out, u"没有指定插件文件夹！"},
      {"", u"demo", out, u"插件文件夹不是完整路径：demo"},
      {"", gone, out, u"插件文件夹不存在：" + gone},
      {"", Wide(m_tree.Root() / "demo"), u"out.zip", u"打包文件不是完整路径：out.zip"},
  };
  for (const Case& c : cases) {
    std::filesystem::current_path(m_tree.Root() / c.workingFolder);
    CPluginPacker packer;
    EXPECT_FALSE(packer.Pack(c.folder, {u"cfg\\a.b.c.xml", u"main.js"}, c.package));
    std::u16string message;
    EXPECT_TRUE(packer.GetErrorText(&message));
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(std::filesystem::exists(m_tree.Root() / "out.zip"));
    EXPECT_FALSE(std::filesystem::exists(m_tree.Root() / c.workingFolder / "out.zip"));
  }
  std::filesystem::current_path(previous);
  EXPECT_TRUE(Leftovers().empty());
}

// "pack ." wrote entries under "./" and ".." leaked the same way: the top folder is named after the
// folder once "." and ".." are resolved.
TEST_F(PackerTest, DotAndDotDotInTheFolderPathStayOutOfTheEntryNames) {
  for (const char* folder : {"demo/.", "demo/cfg/..", "demo/./res/../"}) {
    const auto package = m_tree.Root() / "out.zip";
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
  catalogue::FileNameList names = {u"cfg\\a.b.c.xml"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = "many/file" + std::to_string(i) + ".txt";
    m_tree.Write("demo/" + name, std::string(5000, 'a' + i % 26));
    names.push_back(u"many\\file" + platform::Utf8ToUtf16(std::to_string(i)) + u".txt");
  }
  const auto package = m_tree.Folder("out") / "demo.zip";
  const std::string earlier("earlier\0package", 15);
  std::ofstream(package, std::ios::binary) << earlier;

  CPluginPacker midway;  // cancelled from the writer's thread once the first entry is in
  midway.SetProgressCallback([&midway](const zip::ZipProgress&) { midway.Cancel(); });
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
}  // namespace packaging

namespace packaging {
namespace {

std::filesystem::file_time_type FileClockTime(std::chrono::sys_seconds time) {
  return std::chrono::file_clock::from_sys(time);
}

constexpr std::chrono::sys_seconds kOld = std::chrono::sys_days{std::chrono::year{2005} / 6 / 7} +
                                          std::chrono::hours{8} + std::chrono::minutes{9} +
                                          std::chrono::seconds{10};

// Clears SOURCE_DATE_EPOCH again whatever the test's outcome.
struct SourceDateEpoch {
  explicit SourceDateEpoch(const std::string& value) { SetEnvironment("SOURCE_DATE_EPOCH", value); }
  ~SourceDateEpoch() { SetEnvironment("SOURCE_DATE_EPOCH", ""); }
};

const catalogue::FileNameList kNames = {u"main.js", u"cfg\\a.b.c.xml", u"res\\icon.png"};

}  // namespace

// Two packs of an unchanged folder are the same bytes: the descriptor entry once took the time of
// packing, so packs a second apart differed.
TEST_F(PackerTest, DescriptorEntryCarriesTheSourceDescriptorsTimeSoPacksRepeat) {
  std::filesystem::last_write_time(m_tree.Root() / "demo/cfg/a.b.c.xml", FileClockTime(kOld));
  CPluginPacker first;
  ASSERT_TRUE(Pack(first, kNames, m_tree.Root() / "one.zip"));
  const auto entries = ListZip(m_tree.Root() / "one.zip");
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0].date, (*entries)[2].date);  // both in the same local time
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  CPluginPacker second;
  ASSERT_TRUE(Pack(second, kNames, m_tree.Root() / "two.zip"));
  EXPECT_EQ(ReadFile(m_tree.Root() / "one.zip"), ReadFile(m_tree.Root() / "two.zip"));
}

// With SOURCE_DATE_EPOCH, later times are clamped to it and earlier ones kept, all as UTC; a value
// that is not whole seconds fails the pack before anything is written.
TEST_F(PackerTest, SourceDateEpochClampsLaterTimesInUniversalTime) {
  std::filesystem::last_write_time(m_tree.Root() / "demo/main.js", FileClockTime(kOld));
  {
    const SourceDateEpoch epoch("1262304000");  // 2010-01-01 00:00:00 UTC
    CPluginPacker packer;
    ASSERT_TRUE(Pack(packer, kNames, m_tree.Root() / "out.zip"));
  }
  const auto entries = ListZip(m_tree.Root() / "out.zip");
  ASSERT_TRUE(entries);
  std::vector<std::string> dates;
  for (const auto& entry : *entries) dates.push_back(entry.date);
  EXPECT_EQ(dates, (std::vector<std::string>{"2010-01-01T00:00:00", "2005-06-07T08:09:10",
                                             "2010-01-01T00:00:00", "2010-01-01T00:00:00"}));

  for (const char* bad : {"soon", "-5", "1.5", "12345678901234567890"}) {
    const SourceDateEpoch epoch(bad);
    CPluginPacker packer;
    EXPECT_FALSE(Pack(packer, kNames, m_tree.Root() / "bad.zip")) << bad;
    std::u16string message;
    ASSERT_TRUE(packer.GetErrorText(&message));
    EXPECT_EQ(message, u"环境变量 SOURCE_DATE_EPOCH 不是有效的时间：" + platform::Utf8ToUtf16(bad));
    EXPECT_FALSE(std::filesystem::exists(m_tree.Root() / "bad.zip"));
  }
}

// The desktop program and the command line both repack through the packer: over its own earlier
// package it takes the entries whose files are unchanged and still writes a fresh pack's bytes.
TEST_F(PackerTest, RepackTakesUnchangedEntriesFromThePackageItReplaces) {
  const auto package = m_tree.Folder("out") / "demo.zip";
  CPluginPacker first;
  ASSERT_TRUE(Pack(first, kNames, package));
  EXPECT_EQ(first.LastProgress().entriesReused, 0u);
  m_tree.Write("demo/main.js", "console.log(2);\n");  // the same size, maybe the same time
  CPluginPacker repack;
  ASSERT_TRUE(Pack(repack, kNames, package));
  EXPECT_EQ(repack.LastProgress().entriesReused, 2u);  // not main.js, nor the descriptor
  CPluginPacker afresh;
  ASSERT_TRUE(Pack(afresh, kNames, m_tree.Root() / "fresh.zip"));
  EXPECT_EQ(ReadFile(package), ReadFile(m_tree.Root() / "fresh.zip"));
  // A repack cancelled midway leaves the package it was taking entries from as it was.
  const std::string packed = ReadFile(package);
  CPluginPacker cancelled;
  cancelled.SetProgressCallback([&cancelled](const zip::ZipProgress&) { cancelled.Cancel(); });
  EXPECT_FALSE(Pack(cancelled, kNames, package));
  EXPECT_EQ(ReadFile(package), packed);
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace packaging
