#include "ui/main_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "packaging/packing_job.h"
#include "platform/path.h"
#include "platform/text.h"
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
  void Command(int id, int code = ui::kButtonClicked) { Send(MessageKind::kCommand, id, code); }
  std::u16string Folder() { return platform::Utf8ToUtf16(Utf8(m_root / "demo")); }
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

// A name the list cannot hold (here one with a backslash, legal on POSIX) and a second link to a
// folder already listed must leave a trace in the dialog.
TEST_F(MainDialogTest, ListStatusSaysWhatTheListLeftOut) {
  if (!platform::BackslashIsNameCharacter()) GTEST_SKIP() << "no backslash in names here";
  std::ofstream(m_root / "demo" / "odd\\name.txt") << "o";
  fs::create_directory_symlink(m_root / "demo" / "Debug", m_root / "demo" / "again");
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(m_view->Rows().size(), 3u);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdListStatus), u"未列出: 名称含反斜杠 1, 重复的文件夹 1");

  fs::remove(m_root / "demo" / "odd\\name.txt");
  fs::remove(m_root / "demo" / "again");
  Command(CMainDlg::kIdRefresh);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdListStatus), u"");
}

TEST_F(MainDialogTest, OmissionTextNamesEachKindLeftOut) {
  CPluginFileList::Omissions many;
  many.tooLong = 2;
  many.rowLimit = true;
  EXPECT_EQ(CMainDlg::OmissionText(many, 200000), u"未列出: 名称过长 2, 第 200000 个以后的文件");
  CPluginFileList::Omissions failed;
  failed.walkFailed = true;
  failed.failedFolder = u"lib\\x";
  failed.failure = u"Too many open files";
  EXPECT_EQ(CMainDlg::OmissionText(failed, 200000),
            u"未列出: 无法读取的文件夹 lib\\x 及其后的文件（Too many open files）");
  failed.failedFolder.clear();
  EXPECT_EQ(CMainDlg::OmissionText(failed, 200000),
            u"未列出: 全部文件（无法读取插件文件夹：Too many open files）");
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
  EXPECT_EQ(options.defaultExtension, u"");
  EXPECT_TRUE(options.confirmOverwrite);
  EXPECT_TRUE(m_services.modalTemplates.empty());
}

TEST_F(MainDialogTest, PackRunsTheJobUnderTheProgressDialog) {
  m_services.folderAnswer = Folder();
  Command(CMainDlg::kIdBrowse);
  const fs::path package = m_root / "out";  // no extension is added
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
  EXPECT_EQ(m_view->Rows().size(), 3u);  // the main dialog is left as it was
}

TEST_F(MainDialogTest, PackWithoutAFolderFailsInTheProgressDialog) {
  std::u16string proposal;
  m_services.saveAnswer = platform::Utf8ToUtf16(Utf8(m_root / "x.zip"));
  m_services.modalScript = [&](ui::DialogLogic& logic,
                               const std::shared_ptr<ui::FakeDialogWindow>& w) {
    w->WaitFor([](ui::FakeDialogWindow& fw) {
      return fw.TextLocked(CCompresInfoDlg::kIdElapsed).rfind(u"打包失败", 0) == 0;
    });
    EXPECT_EQ(w->Text(CCompresInfoDlg::kIdElapsed), u"打包失败，没有指定插件文件夹！");
    ui::SendDialogMessage(logic, w, MessageKind::kCommand, ui::kIdCancel);
  };
  Command(CMainDlg::kIdPack);
  EXPECT_EQ(m_services.saveRequests.at(0).proposedPath, u"");  // nothing to name it after
  EXPECT_FALSE(m_dialog.RunPackingJob(u""));                   // a run that ends with 0
}

}  // namespace
