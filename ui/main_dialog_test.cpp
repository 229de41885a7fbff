#include "ui/main_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "packaging/packing_job.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/gated_file_enumerator.h"
#include "tests/support/system_errors.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"
#include "window/fake_window_services.h"

namespace {

namespace fs = std::filesystem;
using test_support::Utf8;
using test_support::WriteZip;
using ui::MessageKind;

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_temp.Root();
    fs::create_directories(m_root / "demo" / "Debug");
    std::ofstream(m_root / "demo" / "a.txt") << "a";
    std::ofstream(m_root / "demo" / "Debug" / "b.obj") << "b";
    std::ofstream(m_root / "demo" / "demo.plugin.info.xml")
        << "<qbnplugin><property id=\"d\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>";
    m_window->AddListView(CMainDlg::kIdFileList, m_view);
    m_result = Send(MessageKind::kInitDialog);
  }
  void TearDown() override { m_workers.Wait(m_services); }

  int Send(MessageKind kind, int id = 0, int code = 0) {
    return ui::SendDialogMessage(m_dialog, m_window, kind, id, code);
  }
  // A command, and then the listing it started, played to its end.
  void Command(int id, int code = ui::kButtonClicked) {
    Send(MessageKind::kCommand, id, code);
    FinishListing();
  }
  // Plays the walk timer, as the backend would, until the listing is over.
  void FinishListing() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_window->TimerRunning(CMainDlg::kWalkTimerId) &&
           std::chrono::steady_clock::now() < deadline) {
      Send(MessageKind::kTimer, CMainDlg::kWalkTimerId);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::u16string Folder() { return platform::Utf8ToUtf16(Utf8(m_root / "demo")); }
  // The status line without its counts and descriptor lines: what the list left out.
  std::u16string Omissions() {
    std::u16string kept;
    const std::u16string status = m_window->Text(CMainDlg::kIdListStatus);
    std::u16string_view text = status;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find(u'\n'), text.size());
      const std::u16string_view line = text.substr(0, end);
      if (!line.starts_with(u"共 ") && !line.starts_with(u"配置文件") &&
          !line.starts_with(u"没有勾选的配置文件")) {
        if (!kept.empty()) kept += u'\n';
        kept += line;
      }
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    return kept;
  }
  int TickedRows() {
    int ticked = 0;
    for (const auto& row : m_view->Listing()) ticked += row[0] == u'+';
    return ticked;
  }

  test_support::TempTree m_temp;
  fs::path m_root;
  ui::FakeWindowServices m_services;
  packaging::PackingWorkers m_workers;
  std::shared_ptr<ui::FakeDialogWindow> m_window = std::make_shared<ui::FakeDialogWindow>();
  std::shared_ptr<ui::FakeListView> m_view = std::make_shared<ui::FakeListView>();
  CMainDlg m_dialog{m_services, m_workers};
  int m_result = 0;
};

TEST_F(MainDialogTest, StartsCentredWithItsIconColumnsAndNoRows) {
  EXPECT_EQ(m_result, 1);  // focus goes to the first tab stop
  EXPECT_TRUE(m_window->Centered());
  EXPECT_EQ(m_window->Icon(), CMainDlg::kIconId);
  EXPECT_EQ(m_view->Columns().size(), 3u);
  EXPECT_TRUE(m_view->Rows().empty());
}

// Untick a file, click into the box and out again (on the way to "打包..."): the tick must stay,
// while the list still follows the disk as "刷新" does. Another text in the box rescans.
TEST_F(MainDialogTest, LeavingTheBoxOnTheListedFolderKeepsHandSetTicks) {
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditChange);
  Command(CMainDlg::kIdFolderEdit, ui::kEditSetFocus);
  EXPECT_TRUE(m_view->Rows().empty());
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  auto listing = m_view->Listing();
  const auto a = std::find(listing.begin(), listing.end(), u"+a.txt");
  ASSERT_NE(a, listing.end());
  ASSERT_EQ(listing.size(), 3u);

  m_view->SetItemState(int(a - listing.begin()), ui::kStateUnchecked, ui::kStateImageMask);
  std::ofstream(m_root / "demo" / "new.txt") << "n";
  fs::remove(m_root / "demo" / "Debug" / "b.obj");
  Command(CMainDlg::kIdFolderEdit, ui::kEditSetFocus);
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  listing = m_view->Listing();
  std::sort(listing.begin(), listing.end());
  EXPECT_EQ(listing,
            (std::vector<std::u16string>{u"+demo.plugin.info.xml", u"+new.txt", u"-a.txt"}));

  // Another folder, then the first one again: both are scans, so the tick is back to its default.
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder() + u"/Debug");
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_TRUE(m_view->Rows().empty());
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(TickedRows(), 3);
}

// The box once showed a long path while the list showed the folder its first 259 characters
// named. Here those 259 characters name the plugin folder itself (separators padded), while the
// whole path names its Debug folder.
TEST_F(MainDialogTest, ATypedPathLongerThan259ListsThatFolderNotItsParent) {
  std::u16string padded = Folder();
  padded.append(259 - padded.size(), u'/');
  const std::u16string longPath = padded + u"Debug";
  m_window->SetItemText(CMainDlg::kIdFolderEdit, longPath);
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(m_view->Listing(), std::vector<std::u16string>{u"-b.obj"});
  std::u16string folder;
  m_dialog.FileList().GetFolder(&folder);
  EXPECT_EQ(folder, longPath);

  // A text that fills the whole read may have been cut: nothing is listed rather than another
  // folder.
  m_window->SetItemText(CMainDlg::kIdFolderEdit,
                        padded + std::u16string(CMainDlg::kFolderTextCapacity, u'/'));
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_TRUE(m_view->Rows().empty());
  m_dialog.FileList().GetFolder(&folder);
  EXPECT_EQ(folder, u"");
}

// A change of the folder box stops a running walk: it lists a folder the box no longer names.
// "打包..." pressed during a walk waits for it, and asks nothing once it was stopped.
TEST_F(MainDialogTest, ChangingTheBoxStopsTheWalkAndPackWaitsForIt) {
  test_support::GatedFileEnumerator gate;
  CMainDlg dialog(m_services, m_workers, gate);
  auto window = std::make_shared<ui::FakeDialogWindow>();
  window->AddListView(CMainDlg::kIdFileList, std::make_shared<ui::FakeListView>());
  const auto send = [&](MessageKind kind, int id, int code = ui::kButtonClicked) {
    ui::SendDialogMessage(dialog, window, kind, id, code);
  };
  send(MessageKind::kInitDialog, 0);
  m_services.saveAnswer.reset();

  gate.Shut();
  window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  send(MessageKind::kCommand, CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_TRUE(window->TimerRunning(CMainDlg::kWalkTimerId));
  send(MessageKind::kCommand, CMainDlg::kIdPack);
  EXPECT_TRUE(m_services.saveRequests.empty());
  EXPECT_NE(window->Text(CMainDlg::kIdListStatus).find(u"列完后打包"), std::u16string::npos);
  send(MessageKind::kCommand, CMainDlg::kIdFolderEdit, ui::kEditChange);
  EXPECT_FALSE(window->TimerRunning(CMainDlg::kWalkTimerId));
  EXPECT_FALSE(dialog.FileList().Walking());
  EXPECT_NE(window->Text(CMainDlg::kIdListStatus).find(u"停止列出"), std::u16string::npos);
  gate.Open();
  EXPECT_TRUE(m_services.saveRequests.empty()) << "a stopped walk still led to packing";
}

// A name the list cannot hold (here one with a backslash, legal on POSIX) and a second link to a
// folder already listed must leave a trace in the dialog.
TEST_F(MainDialogTest, ListStatusSaysWhatTheListLeftOut) {
  if (!platform::BackslashIsNameCharacter()) GTEST_SKIP() << "no backslash in names here";
  std::ofstream(m_root / "demo" / "odd\\name.txt") << "o";
  fs::create_directory_symlink(m_root / "demo" / "Debug", m_root / "demo" / "again");
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(m_view->Rows().size(), 3u);
  EXPECT_EQ(Omissions(), u"未列出: 名称含反斜杠 1, 重复的文件夹 1");

  fs::remove(m_root / "demo" / "odd\\name.txt");
  fs::remove(m_root / "demo" / "again");
  Command(CMainDlg::kIdRefresh);
  EXPECT_EQ(Omissions(), u"");
}

// The desktop packed such names without a word; now the line below the list counts them, ticked
// or not, after a scan and after a refresh.
TEST_F(MainDialogTest, ListStatusCountsNamesWindowsCannotUnpack) {
  if (!platform::BackslashIsNameCharacter()) GTEST_SKIP() << "the walk meets no such names here";
  std::ofstream(m_root / "demo" / "aux.txt") << "x";
  std::ofstream(m_root / "demo" / "A.TXT") << "x";
  m_services.folderAnswer = Folder();
  Command(CMainDlg::kIdBrowse);
  EXPECT_EQ(Omissions(), u"2 个文件名在 Windows 上无法解压");

  fs::remove(m_root / "demo" / "aux.txt");
  std::ofstream(m_root / "demo" / "odd\\name.txt") << "o";
  Command(CMainDlg::kIdRefresh);
  EXPECT_EQ(Omissions(), u"未列出: 名称含反斜杠 1\n1 个文件名在 Windows 上无法解压");
}

TEST_F(MainDialogTest, OmissionTextNamesEachKindLeftOut) {
  CPluginFileList::Omissions many;
  many.tooLong = 2;
  many.rowLimit = true;
  EXPECT_EQ(CMainDlg::OmissionText(many, 200000), u"未列出: 名称过长 2, 第 200000 个以后的文件");
  many.ignoreProblems = 2;
  many.firstIgnoreLine = 7;
  EXPECT_EQ(
      CMainDlg::OmissionText(many, 200000),
      u"未列出: 名称过长 2, 第 200000 个以后的文件; .ferroboxignore 第 7 行无法使用（共 2 处）");
  CPluginFileList::Omissions unreadable;
  unreadable.ignoreProblems = 1;
  EXPECT_EQ(CMainDlg::OmissionText(unreadable, 200000), u".ferroboxignore 文件无法使用");
  CPluginFileList::Omissions failed;
  const int exhausted = test_support::kErrorTooManyOpenFiles;
  const std::u16string why = platform::SystemErrorText(exhausted);
  failed.walkFailure = platform::Status::System(exhausted, u"lib\\x");
  EXPECT_EQ(CMainDlg::OmissionText(failed, 200000),
            u"未列出: 无法读取的文件夹 lib\\x 及其后的文件（" + why + u"）");
  failed.walkFailure = platform::Status::System(exhausted);
  EXPECT_EQ(CMainDlg::OmissionText(failed, 200000),
            u"未列出: 全部文件（无法读取插件文件夹：" + why + u"）");
}

// A package saved into the plugin folder (where the save dialog proposes it) must not be packed
// into the next one.
TEST_F(MainDialogTest, AnEarlierPackageInThePluginFolderStartsUnticked) {
  ASSERT_TRUE(
      WriteZip(m_root / "demo" / "demo.zip", {{"vyxPluginInfo.xml", "<x/>"}, {"demo/a.txt", "a"}}));
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  auto listing = m_view->Listing();
  EXPECT_NE(std::find(listing.begin(), listing.end(), u"-demo.zip"), listing.end());
  EXPECT_EQ(TickedRows(), 2);
}

TEST_F(MainDialogTest, EnterMovesTheFocusOnAndKeepsTheDialogOpen) {
  Command(ui::kIdOk);
  EXPECT_EQ(m_window->TabKeysPosted(), 1);
  EXPECT_FALSE(m_window->EndCode().has_value());
}

TEST_F(MainDialogTest, SelectAllAlternatesFromItsFirstPress) {
  Command(CMainDlg::kIdSelectAll);  // on an empty list it still flips the flag
  const bool afterFirst = CMainDlg::s_selectAll;
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);

  Command(CMainDlg::kIdSelectAll);
  EXPECT_EQ(CMainDlg::s_selectAll, !afterFirst);
  EXPECT_EQ(TickedRows(), CMainDlg::s_selectAll ? 3 : 0);
  Command(CMainDlg::kIdSelectAll);
  EXPECT_EQ(TickedRows(), CMainDlg::s_selectAll ? 3 : 0);
  EXPECT_EQ(CMainDlg::s_selectAll, afterFirst);
}

TEST_F(MainDialogTest, BrowseOpensAtTheBoxsFolderFillsTheBoxAndScansOnlyOnOk) {
  Command(CMainDlg::kIdBrowse);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdFolderEdit), u"");

  m_services.folderAnswer = Folder();
  Command(CMainDlg::kIdBrowse);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdFolderEdit), Folder());
  EXPECT_EQ(m_view->Rows().size(), 3u);
  Command(CMainDlg::kIdBrowse);
  EXPECT_EQ(m_services.browseStartFolders, (std::vector<std::u16string>{u"", u"", Folder()}));
}

// The author unticks a secret, then picks the same folder again with "...": the tick must stay, as
// it does when the box is left, while the list still follows the disk.
TEST_F(MainDialogTest, BrowsingToTheListedFolderAgainKeepsHandSetTicks) {
  std::ofstream(m_root / "demo" / "secret.txt") << "s";
  m_services.folderAnswer = Folder();
  Command(CMainDlg::kIdBrowse);
  auto listing = m_view->Listing();
  const auto secret = std::find(listing.begin(), listing.end(), u"+secret.txt");
  ASSERT_NE(secret, listing.end());
  m_view->SetItemState(int(secret - listing.begin()), ui::kStateUnchecked, ui::kStateImageMask);
  std::ofstream(m_root / "demo" / "new.txt") << "n";

  Command(CMainDlg::kIdBrowse);
  listing = m_view->Listing();
  std::sort(listing.begin(), listing.end());
  EXPECT_EQ(listing, (std::vector<std::u16string>{u"+a.txt", u"+demo.plugin.info.xml", u"+new.txt",
                                                  u"-Debug\\b.obj", u"-secret.txt"}));
}

// A folder dropped onto the window is listed as if typed; a dropped file lists its folder, and the
// listed folder dropped again keeps hand-set ticks.
TEST_F(MainDialogTest, ADroppedFolderOrFileListsItsFolder) {
  const auto drop = [&](const std::u16string& path) {
    int result = 0;
    m_dialog.ProcessWindowMessage(m_window, {MessageKind::kDropFiles, 0, 0, {path}}, &result);
    FinishListing();
  };
  EXPECT_TRUE(m_dialog.AcceptsDroppedFiles());
  drop(Folder());
  EXPECT_EQ(m_window->Text(CMainDlg::kIdFolderEdit), Folder());
  EXPECT_EQ(m_view->Rows().size(), 3u);
  m_view->SetItemState(0, ui::kStateUnchecked, ui::kStateImageMask);
  const auto before = m_view->Listing();

  drop(platform::JoinPath(Folder(), u"demo.plugin.info.xml"));
  EXPECT_EQ(m_window->Text(CMainDlg::kIdFolderEdit), Folder());
  EXPECT_EQ(m_view->Listing(), before);

  fs::create_directories(m_root / "other");
  std::ofstream(m_root / "other" / "x.txt") << "x";
  drop(platform::Utf8ToUtf16(Utf8(m_root / "other")));
  EXPECT_EQ(m_view->Listing(), (std::vector<std::u16string>{u"+x.txt"}));
}

TEST_F(MainDialogTest, CancelEndsWithTwo) {
  Command(ui::kIdCancel);
  EXPECT_EQ(m_window->EndCode(), 2);
}

TEST_F(MainDialogTest, PackProposesTheFolderPackageAndRunsNoJobWhenCancelled) {
  m_services.folderAnswer = Folder();
  Command(CMainDlg::kIdBrowse);
  Command(CMainDlg::kIdPack);
  ASSERT_EQ(m_services.saveRequests.size(), 1u);
  const ui::SaveFileOptions& options = m_services.saveRequests[0];
  EXPECT_EQ(options.proposedPath, Folder() + u"\\demo.zip");
  EXPECT_EQ(options.folder, Folder());  // also where a bare proposed name is saved
  EXPECT_EQ(options.filterDescription, u"zip压缩文件(.zip)");
  EXPECT_EQ(options.filterPattern, u"*.zip");
  EXPECT_EQ(options.defaultExtension, u"zip");  // a name typed without one gets ".zip"
  EXPECT_TRUE(options.confirmOverwrite);
  EXPECT_TRUE(m_services.modalTemplates.empty());
}

TEST_F(MainDialogTest, PackRunsTheJobUnderTheProgressDialog) {
  EXPECT_TRUE(m_window->Hidden(CMainDlg::kIdShowPackage));  // no package yet
  m_services.folderAnswer = Folder();
  Command(CMainDlg::kIdBrowse);
  const fs::path package = m_root / "out";  // used as the save dialog returns it
  m_services.saveAnswer = platform::Utf8ToUtf16(Utf8(package));
  std::u16string outcome;
  m_services.modalScript = [&](ui::DialogLogic&, const std::shared_ptr<ui::FakeDialogWindow>& w) {
    w->WaitFor([](ui::FakeDialogWindow& fw) { return fw.EndedLocked(); });
    outcome = w->Text(CCompresInfoDlg::kIdElapsed);
  };
  Command(CMainDlg::kIdPack);
  EXPECT_EQ(m_services.modalTemplates, std::vector<int>{CCompresInfoDlg::kTemplateId});
  EXPECT_EQ(outcome, u"打包成功,用时:0秒");
  EXPECT_TRUE(fs::is_regular_file(package));
  EXPECT_EQ(m_view->Rows().size(), 3u);  // the rows are left as they were
  // The line below the list says where the package went.
  EXPECT_EQ(
      m_window->Text(CMainDlg::kIdListStatus).rfind(u"已保存到：" + *m_services.saveAnswer, 0), 0u);
  // Beside it, the button that opens the package's folder.
  EXPECT_FALSE(m_window->Hidden(CMainDlg::kIdShowPackage));
  Command(CMainDlg::kIdShowPackage);
  EXPECT_EQ(m_services.shownInFolder, std::vector<std::u16string>{*m_services.saveAnswer});
  // Another folder listed: the package is no longer named, nor its button shown.
  fs::create_directories(m_root / "other");
  m_services.folderAnswer = platform::Utf8ToUtf16(Utf8(m_root / "other"));
  Command(CMainDlg::kIdBrowse);
  EXPECT_TRUE(m_window->Hidden(CMainDlg::kIdShowPackage));
}

// Killing the desktop program mid-pack (SIGTERM, a session that ends) left its hidden partial
// package in the plugin folder; the earlier package must stay as it was.
TEST_F(MainDialogTest, EndingTheSessionMidPackRemovesThePartialPackage) {
  {
    std::ofstream big(m_root / "demo" / "big.bin", std::ios::binary);
    std::uint32_t state = 2;
    for (int i = 0; i < (96 << 20) / 4; ++i) {
      state = state * 1664525u + 1013904223u;
      big.write(reinterpret_cast<const char*>(&state), sizeof state);
    }
  }
  // The start of a package of ours: only such a file may be replaced inside the plugin folder.
  const std::string earlier = std::string("PK\x03\x04") + std::string(22, '\0') +
                              std::string("\x11\0\0\0", 4) + "vyxPluginInfo.xml";
  std::ofstream(m_root / "demo" / "demo.zip", std::ios::binary) << earlier;
  m_services.folderAnswer = Folder();
  Command(CMainDlg::kIdBrowse);
  m_services.saveAnswer = platform::Utf8ToUtf16(Utf8(m_root / "demo" / "demo.zip"));
  const auto partials = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(m_root / "demo")) {
      count += entry.path().filename().string().ends_with(".ferrobox-partial");
    }
    return count;
  };
  bool sawPartial = false;
  m_services.modalScript = [&](ui::DialogLogic& logic,
                               const std::shared_ptr<ui::FakeDialogWindow>& w) {
    for (int i = 0; i < 20000 && !sawPartial && !w->EndCode(); ++i) {
      sawPartial = partials() > 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // As the backend does: the main dialog first, then whatever is still open.
    Send(MessageKind::kEndSession);
    ui::SendDialogMessage(logic, w, MessageKind::kCommand, ui::kIdCancel);
  };
  Command(CMainDlg::kIdPack);
  ASSERT_TRUE(sawPartial) << "the pack ended before the session did";
  EXPECT_EQ(m_window->EndCode(), 2);
  EXPECT_EQ(partials(), 0);
  EXPECT_EQ(test_support::ReadFile(m_root / "demo" / "demo.zip"), earlier);
}

// A pack with no usable folder once asked where to save and only then said the folder was
// missing: the reason must come at once, without the save dialog.
TEST_F(MainDialogTest, PackWithoutAUsableFolderFailsBeforeTheSaveDialog) {
  const struct {
    const char* name;
    std::u16string folder;
    std::u16string text;
  } cases[] = {
      {"none", u"", u"打包失败，没有指定插件文件夹！"},
      // Made whole against the working folder, where there is no such folder.
      {"relative", u"no-such-demo",
       u"打包失败，插件文件夹不存在：" + platform::AbsolutePath(u"no-such-demo")},
      {"missing", Folder() + u"/gone", u"打包失败，插件文件夹不存在：" + Folder() + u"/gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_window->SetItemText(CMainDlg::kIdFolderEdit, c.folder);
    Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
    std::u16string shown;
    m_services.modalScript = [&](ui::DialogLogic& logic,
                                 const std::shared_ptr<ui::FakeDialogWindow>& w) {
      w->WaitFor([](ui::FakeDialogWindow& fw) {
        return fw.TextLocked(CCompresInfoDlg::kIdElapsed).rfind(u"打包失败", 0) == 0;
      });
      shown = w->Text(CCompresInfoDlg::kIdElapsed);
      ui::SendDialogMessage(logic, w, MessageKind::kCommand, ui::kIdCancel);
    };
    Command(CMainDlg::kIdPack);
    EXPECT_EQ(shown, c.text);
    EXPECT_TRUE(m_services.saveRequests.empty());
  }
}

// Emptying the box after a listing and packing packed the folder listed before: the pack takes
// the box's last scan, which names no folder, while the rows stay on screen.
TEST_F(MainDialogTest, PackAfterEmptyingTheBoxPacksNoFolder) {
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  ASSERT_EQ(m_view->Rows().size(), 3u);
  m_window->SetItemText(CMainDlg::kIdFolderEdit, u"");
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(m_view->Rows().size(), 3u);
  std::u16string shown;
  m_services.modalScript = [&](ui::DialogLogic& logic,
                               const std::shared_ptr<ui::FakeDialogWindow>& w) {
    w->WaitFor([](ui::FakeDialogWindow& fw) {
      return fw.TextLocked(CCompresInfoDlg::kIdElapsed).rfind(u"打包失败", 0) == 0;
    });
    shown = w->Text(CCompresInfoDlg::kIdElapsed);
    ui::SendDialogMessage(logic, w, MessageKind::kCommand, ui::kIdCancel);
  };
  Command(CMainDlg::kIdPack);
  EXPECT_TRUE(m_services.saveRequests.empty());
  EXPECT_EQ(shown, u"打包失败，没有指定插件文件夹！");
}

// Below the list: the counts and the descriptor the pack will use, kept current as ticks change,
// and the focused row's reason for starting unticked.
TEST_F(MainDialogTest, StatusLineCountsTicksNamesTheDescriptorAndTheFocusedRowsReason) {
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdListStatus),
            u"共 3 个文件，已勾选 2 个，1 KB\n配置文件：demo.plugin.info.xml");

  const auto rowOf = [&](std::u16string_view name) {
    const auto rows = m_view->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].texts[0] == name) return int(i);
    }
    return -1;
  };
  // The author unticks the descriptor: counted once the ticks rest.
  m_view->SetItemState(rowOf(u"demo.plugin.info.xml"), ui::kStateUnchecked, ui::kStateImageMask);
  Send(MessageKind::kListChange, CMainDlg::kIdFileList, ui::kListTicksChanged);
  EXPECT_TRUE(m_window->TimerRunning(CMainDlg::kStatusTimerId));
  Send(MessageKind::kTimer, CMainDlg::kStatusTimerId);
  EXPECT_FALSE(m_window->TimerRunning(CMainDlg::kStatusTimerId));
  EXPECT_EQ(m_window->Text(CMainDlg::kIdListStatus),
            u"共 3 个文件，已勾选 1 个，1 KB\n"
            u"没有勾选的配置文件：配置文件的名称含三个“.”并以“.xml”结尾，如 demo.plugin.info.xml");

  m_view->SetFocusedItem(rowOf(u"Debug\\b.obj"));
  Send(MessageKind::kListChange, CMainDlg::kIdFileList, ui::kListFocusChanged);
  EXPECT_EQ(
      m_window->Text(CMainDlg::kIdListStatus).rfind(u"Debug\\b.obj：生成文件（含有“Debug”）\n", 0),
      0u)
      << platform::Utf16ToUtf8(m_window->Text(CMainDlg::kIdListStatus));
  m_view->SetFocusedItem(rowOf(u"a.txt"));  // no reason: no line for it
  Send(MessageKind::kListChange, CMainDlg::kIdFileList, ui::kListFocusChanged);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdListStatus).rfind(u"共 3 个文件", 0), 0u);
}

// A relative path listed but could not be packed: it is made whole against the working folder,
// and the box shows it; a folder that does not exist says so below the list.
TEST_F(MainDialogTest, ARelativePathIsMadeWholeAndAMissingFolderSaysSo) {
  m_window->SetItemText(CMainDlg::kIdFolderEdit, u"no-such-plugin");
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  const std::u16string whole = platform::AbsolutePath(u"no-such-plugin");
  EXPECT_TRUE(platform::IsAbsolutePath(whole));
  EXPECT_EQ(m_window->Text(CMainDlg::kIdFolderEdit), whole);
  std::u16string listed;
  m_dialog.FileList().GetFolder(&listed);
  EXPECT_EQ(listed, whole);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdListStatus).rfind(u"文件夹不存在：" + whole, 0), 0u)
      << platform::Utf16ToUtf8(m_window->Text(CMainDlg::kIdListStatus));

  const std::u16string file = Folder() + u"/a.txt";
  m_window->SetItemText(CMainDlg::kIdFolderEdit, file);
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdListStatus).rfind(u"不是文件夹：" + file, 0), 0u);
}

}  // namespace
