#include "ui/main_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "packaging/packing_job.h"
#include "platform/text.h"
#include "ui/fake_window_services.h"

namespace {

namespace fs = std::filesystem;
using ui::MessageKind;

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "main-dialog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    fs::create_directories(m_root / "demo" / "Debug");
    std::ofstream(m_root / "demo" / "a.txt") << "a";
    std::ofstream(m_root / "demo" / "Debug" / "b.obj") << "b";
    std::ofstream(m_root / "demo" / "demo.plugin.info.xml")
        << "<qbnplugin><property id=\"d\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>";
    m_window->AddListView(CMainDlg::kIdFileList, m_view);
    m_result = Send(MessageKind::kInitDialog);
  }
  void TearDown() override {
    m_services.DispatchUntil([] { return RunningPackingWorkers() == 0; });
    fs::remove_all(m_root);
  }

  int Send(MessageKind kind, int id = 0, int code = 0) {
    return ui::SendDialogMessage(m_dialog, m_window, kind, id, code);
  }
  void Command(int id, int code = ui::kButtonClicked) { Send(MessageKind::kCommand, id, code); }
  std::u16string Folder() { return platform::Utf8ToUtf16((m_root / "demo").string()); }
  int TickedRows() {
    int ticked = 0;
    for (const auto& row : m_view->Listing()) ticked += row[0] == u'+';
    return ticked;
  }

  fs::path m_root;
  ui::FakeWindowServices m_services;
  std::shared_ptr<ui::FakeDialogWindow> m_window = std::make_shared<ui::FakeDialogWindow>();
  std::shared_ptr<ui::FakeListView> m_view = std::make_shared<ui::FakeListView>();
  CMainDlg m_dialog{m_services};
  int m_result = 0;
};

TEST_F(MainDialogTest, StartsCentredWithItsIconColumnsAndNoRows) {
  EXPECT_EQ(m_result, 1);  // focus goes to the first tab stop
  EXPECT_TRUE(m_window->Centered());
  EXPECT_EQ(m_window->Icon(), CMainDlg::kIconId);
  EXPECT_EQ(m_view->Columns().size(), 3u);
  EXPECT_TRUE(m_view->Rows().empty());
}

TEST_F(MainDialogTest, FolderBoxScansOnEveryFocusLossOnly) {
  m_window->SetItemText(CMainDlg::kIdFolderEdit, Folder());
  Command(CMainDlg::kIdFolderEdit, ui::kEditChange);
  Command(CMainDlg::kIdFolderEdit, ui::kEditSetFocus);
  EXPECT_TRUE(m_view->Rows().empty());

  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(m_view->Rows().size(), 3u);

  // Leaving the box again rescans: hand-made ticks go, a refresh would have kept them.
  m_view->SetItemState(0, ui::kStateUnchecked, ui::kStateImageMask);
  Command(CMainDlg::kIdRefresh);
  EXPECT_EQ(TickedRows(), 1);
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  EXPECT_EQ(TickedRows(), 2);
}

TEST_F(MainDialogTest, FolderTextIsCutTo259Units) {
  const std::u16string longPath = Folder() + u"/" + std::u16string(300, u'x');
  m_window->SetItemText(CMainDlg::kIdFolderEdit, longPath);
  Command(CMainDlg::kIdFolderEdit, ui::kEditKillFocus);
  std::u16string folder;
  m_dialog.FileList().GetFolder(&folder);
  EXPECT_EQ(folder, longPath.substr(0, 259));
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

TEST_F(MainDialogTest, BrowseFillsTheBoxAndScansOnlyOnOk) {
  Command(CMainDlg::kIdBrowse);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdFolderEdit), u"");

  m_services.folderAnswer = Folder();
  Command(CMainDlg::kIdBrowse);
  EXPECT_EQ(m_window->Text(CMainDlg::kIdFolderEdit), Folder());
  EXPECT_EQ(m_view->Rows().size(), 3u);
  EXPECT_EQ(m_services.browseRequests, 2);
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
  m_services.saveAnswer = platform::Utf8ToUtf16(package.string());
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
  m_services.saveAnswer = platform::Utf8ToUtf16((m_root / "x.zip").string());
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
