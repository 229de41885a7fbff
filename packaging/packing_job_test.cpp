#include "packaging/packing_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "platform/text.h"
#include "resources/texts.h"
#include "tests/support/progress_gate.h"
#include "tests/support/temp_tree.h"
#include "window/fake_window_services.h"

namespace {

using test_support::Utf8;

namespace fs = std::filesystem;
using ui::FakeDialogWindow;
using ui::MessageKind;

constexpr int kElapsed = CCompresInfoDlg::kIdElapsed;

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::u16string U16(const fs::path& path) { return platform::Utf8ToUtf16(Utf8(path)); }

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Holds a worker inside its first list request until the test lets it go.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_arrived = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_open; });
  }
  void WaitForArrival() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_arrived; });
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_arrived = false;
  bool m_open = false;
};

// Longer than any test runs: the success text then stays until the dialog closes.
constexpr std::chrono::hours kEndlessPause{24};

class PackingJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_temp.Root();
    m_plugin = m_root / "demo";
    WriteFile(m_plugin / "demo.plugin.info.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<qbnplugin><property id=\"demo\" version=\"1.0\" type=\"tool\" name=\"Demo\"/>"
              "</qbnplugin>\n");
    WriteFile(m_plugin / "readme.txt", "hello");
    WriteFile(m_root / "empty" / "notes.txt", "no descriptor here");
    m_list.Init(m_view);
  }
  void TearDown() override { WaitForWorkers(); }

  void WaitForWorkers() { m_workers.Wait(); }

  // Starts a job as CMainDlg::RunPackingJob does, with the test as the UI thread.
  std::unique_ptr<CCompresInfoDlg> Start(const fs::path& folder, const fs::path& package,
                                         std::chrono::milliseconds successPause = {},
                                         CCompresInfoDlg::ProgressHold hold = {}) {
    m_list.ScanFolder(U16(folder));
    auto dialog = std::make_unique<CCompresInfoDlg>(m_workers);
    dialog->SetJob(U16(package), &m_list);
    dialog->SetSuccessPause(successPause);
    dialog->SetProgressHold(std::move(hold));
    dialog->StartWorker();
    m_window = std::make_shared<FakeDialogWindow>();
    EXPECT_EQ(ui::SendDialogMessage(*dialog, m_window, MessageKind::kInitDialog), 0);
    return dialog;
  }

  void HoldWorkerAtTheList() {
    m_view->SetCountHook([this] { m_gate.Wait(); });
  }

  bool WaitForText(const std::u16string& prefix) {
    return m_window->WaitFor(
        [&](FakeDialogWindow& w) { return w.TextLocked(kElapsed).rfind(prefix, 0) == 0; });
  }

  test_support::TempTree m_temp;
  fs::path m_root, m_plugin;
  std::shared_ptr<ui::FakeListView> m_view = std::make_shared<ui::FakeListView>();
  CPluginFileList m_list;
  std::shared_ptr<FakeDialogWindow> m_window;
  Gate m_gate;
  packaging::PackingWorkers m_workers;  // after the list, which its workers read
};

TEST_F(PackingJobTest, SuccessCountsTicksAndKeepsTheOutcomeShownThroughThePause) {
  HoldWorkerAtTheList();
  auto dialog = Start(m_plugin, m_root / "demo.zip", kEndlessPause);
  m_gate.WaitForArrival();
  EXPECT_EQ(m_window->Text(kElapsed), u"用时:0秒");
  EXPECT_TRUE(m_window->TimerRunning(CCompresInfoDlg::kTimerId));
  ui::SendDialogMessage(*dialog, m_window, MessageKind::kTimer, 1);
  ui::SendDialogMessage(*dialog, m_window, MessageKind::kTimer, 1);
  EXPECT_EQ(m_window->Text(kElapsed), u"用时:2秒");
  int result = 0;
  EXPECT_FALSE(dialog->ProcessWindowMessage(m_window, {MessageKind::kTimer, 7, 0}, &result));
  EXPECT_EQ(m_window->Text(kElapsed), u"用时:2秒");

  m_gate.Open();
  // The button is relabelled last, just before the pause.
  ASSERT_TRUE(m_window->WaitFor(
      [](FakeDialogWindow& w) { return w.TextLocked(ui::kIdCancel) == u"确定"; }));
  EXPECT_EQ(m_window->Text(kElapsed), u"打包成功,用时:2秒");
  EXPECT_FALSE(m_window->TimerRunning(CCompresInfoDlg::kTimerId));
  // A tick that was already queued when the timer stopped changes nothing.
  ui::SendDialogMessage(*dialog, m_window, MessageKind::kTimer, 1);
  EXPECT_EQ(m_window->Text(kElapsed), u"打包成功,用时:2秒");
  EXPECT_FALSE(m_window->EndCode().has_value());  // still in the pause
  EXPECT_TRUE(fs::is_regular_file(m_root / "demo.zip"));
  EXPECT_GT(fs::file_size(m_root / "demo.zip"), 0u);
}

// The bar follows the bytes written while the job runs, on the progress timer of the UI thread,
// and is full with the final counts once it succeeded; a tick queued before the timer stopped
// changes neither.
TEST_F(PackingJobTest, TheBarFollowsTheBytesPackedAndIsFullOnSuccess) {
  WriteFile(m_plugin / "a.bin", std::string(64 << 10, 'a'));
  WriteFile(m_plugin / "b.bin", std::string(64 << 10, 'b'));
  // Held once one of the two large files is in: whatever the order, the other is still to come.
  test_support::ProgressGate gate(64 << 10);
  auto dialog = Start(m_plugin, m_root / "demo.zip", kEndlessPause, gate.Hold<zip::ZipProgress>());
  const auto tick = [&] {
    ui::SendDialogMessage(*dialog, m_window, MessageKind::kTimer,
                          CCompresInfoDlg::kProgressTimerId);
    return m_window->GetItemProgress(CCompresInfoDlg::kIdProgress);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gate.Waiting() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(gate.Waiting()) << "the pack never reached its last file";
  const int held = tick();
  EXPECT_GT(held, 0);
  EXPECT_LT(held, ui::kProgressRange);
  const std::u16string heldCounts = m_window->Text(CCompresInfoDlg::kIdCounts);
  EXPECT_TRUE(heldCounts.find(u" / 4 个文件，") != std::u16string::npos &&
              heldCounts.ends_with(u" / 129 KB"))
      << Utf8(heldCounts);
  gate.Open();
  ASSERT_TRUE(m_window->WaitFor([](FakeDialogWindow& w) {
    return w.TextLocked(ui::kIdCancel) == u"确定" ||
           w.TextLocked(kElapsed).starts_with(u"打包失败");
  }));
  ASSERT_EQ(m_window->Text(ui::kIdCancel), u"确定")
      << platform::Utf16ToUtf8(m_window->Text(kElapsed));
  EXPECT_EQ(m_window->GetItemProgress(CCompresInfoDlg::kIdProgress), ui::kProgressRange);
  const std::u16string counts = u"已打包 4 / 4 个文件，129 KB / 129 KB";
  EXPECT_EQ(m_window->Text(CCompresInfoDlg::kIdCounts), counts);
  EXPECT_FALSE(m_window->TimerRunning(CCompresInfoDlg::kProgressTimerId));
  // A tick queued before the timer stopped changes neither the bar nor the counts.
  EXPECT_EQ(tick(), ui::kProgressRange);
  EXPECT_EQ(m_window->Text(CCompresInfoDlg::kIdCounts), counts);
  EXPECT_EQ(m_window->Text(kElapsed).rfind(u"打包成功,用时:", 0), 0u);
}

TEST_F(PackingJobTest, SuccessEndsTheDialogWithOneAfterThePause) {
  auto dialog = Start(m_plugin, m_root / "demo.zip", std::chrono::milliseconds(0));
  ASSERT_TRUE(m_window->WaitFor([](FakeDialogWindow& w) { return w.EndedLocked(); }));
  EXPECT_EQ(m_window->EndCode(), 1);
  EXPECT_EQ(m_window->Text(ui::kIdCancel), u"确定");
  EXPECT_EQ(m_window->Text(kElapsed), u"打包成功,用时:0秒");
}

// A descriptor that fails its check keeps its fixed message; the line below the bar names it.
TEST_F(PackingJobTest, AnUnusableDescriptorIsNamedBelowTheBar) {
  WriteFile(m_plugin / "cfg" / "demo.plugin.info.xml",
            "<qbnplugin><property version=\"1\" type=\"t\" name=\"N\"/></qbnplugin>");
  fs::remove(m_plugin / "demo.plugin.info.xml");
  auto dialog = Start(m_plugin, m_root / "demo.zip");
  ASSERT_TRUE(WaitForText(u"打包失败"));
  WaitForWorkers();
  EXPECT_EQ(m_window->Text(kElapsed), u"打包失败，配置文件的property节点缺少id属性或属性值为空！");
  EXPECT_EQ(m_window->Text(CCompresInfoDlg::kIdCounts), u"配置文件：cfg\\demo.plugin.info.xml");
}

TEST_F(PackingJobTest, FailureShowsThePackersReasonAndLeavesTheDialogOpen) {
  auto dialog = Start(m_root / "empty", m_root / "empty.zip");
  ASSERT_TRUE(WaitForText(u"打包失败"));
  WaitForWorkers();

  EXPECT_EQ(m_window->Text(kElapsed), u"打包失败，没有找到插件的配置文件！");
  // Below the bar: what name would qualify.
  EXPECT_EQ(m_window->Text(CCompresInfoDlg::kIdCounts),
            u"没有勾选的配置文件：配置文件的名称含三个“.”并以“.xml”结尾，如 demo.plugin.info.xml");
  EXPECT_FALSE(m_window->TimerRunning(CCompresInfoDlg::kTimerId));
  EXPECT_EQ(m_window->Text(ui::kIdCancel), u"");  // never relabelled
  EXPECT_FALSE(m_window->EndCode().has_value());
  EXPECT_FALSE(fs::exists(m_root / "empty.zip"));

  ui::SendDialogMessage(*dialog, m_window, MessageKind::kCommand, ui::kIdCancel);
  EXPECT_EQ(m_window->EndCode(), 0);
}

// A credential in a ticked file fails the job, naming it; a key file that started unticked and was
// ticked by hand is packed with its key.
TEST_F(PackingJobTest, ACredentialFailsTheJobUnlessItsFileWasTickedByHand) {
  WriteFile(m_plugin / "web" / "app.js",
            "x\nconst t = 'ghp_0123456789abcdefghijklmnopqrstuvwxyz';\n");
  WriteFile(m_root / "demo.zip", "earlier");
  {
    auto dialog = Start(m_plugin, m_root / "demo.zip");
    ASSERT_TRUE(WaitForText(u"打包失败"));
    WaitForWorkers();
    EXPECT_NE(m_window->Text(kElapsed).find(u"“web\\app.js”第 2 行含有GitHub 令牌"),
              std::u16string::npos);
    std::ifstream earlier(m_root / "demo.zip");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
    ui::SendDialogMessage(*dialog, m_window, MessageKind::kCommand, ui::kIdCancel);
  }
  fs::remove(m_plugin / "web" / "app.js");
  WriteFile(m_plugin / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n");
  HoldWorkerAtTheList();
  auto dialog = Start(m_plugin, m_root / "demo.zip");
  m_gate.WaitForArrival();
  std::u16string name;
  for (int row = 0; m_view->GetItemText(row, 0, 260, &name); ++row) {
    if (name == u"id_rsa") {
      EXPECT_EQ(m_view->GetItemState(row, ui::kStateImageMask), ui::kStateUnchecked);
      m_view->SetItemState(row, ui::kStateChecked, ui::kStateImageMask);
    }
  }
  m_gate.Open();
  ASSERT_TRUE(WaitForText(u"打包成功"));
  WaitForWorkers();
  EXPECT_GT(fs::file_size(m_root / "demo.zip"), 100u);
}

// The user cancels while the worker is still gathering names: the dialog ends at once with 0, the
// worker runs to its end with its own share of the job, and its later requests reach no window.
TEST_F(PackingJobTest, CancelWhileRunningClosesAtOnceAndTheWorkerFinishesSafely) {
  const auto before = Listing(m_root);
  HoldWorkerAtTheList();
  auto dialog = Start(m_plugin, m_root / "demo.zip");
  m_gate.WaitForArrival();

  ui::SendDialogMessage(*dialog, m_window, MessageKind::kCommand, ui::kIdCancel);
  EXPECT_EQ(m_window->EndCode(), 0);
  dialog.reset();  // as RunPackingJob does when the modal run returns
  m_gate.Open();
  WaitForWorkers();

  EXPECT_EQ(m_window->Text(kElapsed), u"用时:0秒");
  EXPECT_GT(m_window->RequestsAfterEnd(), 0);
  auto after = Listing(m_root);
  after.erase("demo.zip");
  EXPECT_EQ(after, before);  // no temporary file left behind
  EXPECT_EQ(Listing(m_plugin), (std::set<std::string>{"demo.plugin.info.xml", "readme.txt"}));
}

// Pressing "确定" during the success pause closes the dialog at once and ends the pause (a pause
// that did not end would keep the worker, and this test, waiting); the worker's delayed end of
// the dialog then reaches nothing.
TEST_F(PackingJobTest, ClosingDuringTheSuccessPauseWins) {
  auto dialog = Start(m_plugin, m_root / "demo.zip", kEndlessPause);
  ASSERT_TRUE(WaitForText(u"打包成功"));
  ui::SendDialogMessage(*dialog, m_window, MessageKind::kCommand, ui::kIdCancel);
  dialog.reset();
  WaitForWorkers();
  EXPECT_EQ(m_window->EndCode(), 0);
  EXPECT_TRUE(fs::is_regular_file(m_root / "demo.zip"));
}

// A cancelled job still writing while a second job on the same folder and package runs to its
// end: neither destroys the other's files.
TEST_F(PackingJobTest, OverlappingJobsOnOneFolderBothFinish) {
  const auto before = Listing(m_root);
  HoldWorkerAtTheList();
  auto first = Start(m_plugin, m_root / "demo.zip");
  m_gate.WaitForArrival();
  ui::SendDialogMessage(*first, m_window, MessageKind::kCommand, ui::kIdCancel);
  first.reset();

  m_view->SetCountHook(nullptr);
  auto second = Start(m_plugin, m_root / "demo.zip");
  m_gate.Open();
  ASSERT_TRUE(m_window->WaitFor([](FakeDialogWindow& w) { return w.EndedLocked(); }));
  EXPECT_EQ(m_window->EndCode(), 1);
  second.reset();
  WaitForWorkers();

  auto after = Listing(m_root);
  EXPECT_EQ(after.erase("demo.zip"), 1u);
  EXPECT_EQ(after, before);
  EXPECT_GT(fs::file_size(m_root / "demo.zip"), 0u);
}

// Cancel did not cancel: after "取消" the worker went on and published its package over the one
// already there.
TEST_F(PackingJobTest, CancelledJobPublishesNothingAndKeepsTheEarlierPackage) {
  WriteFile(m_root / "demo.zip", "earlier package");
  const auto before = Listing(m_root);
  HoldWorkerAtTheList();
  auto dialog = Start(m_plugin, m_root / "demo.zip");
  m_gate.WaitForArrival();
  ui::SendDialogMessage(*dialog, m_window, MessageKind::kCommand, ui::kIdCancel);
  EXPECT_EQ(m_window->EndCode(), 0);
  dialog.reset();
  m_gate.Open();
  WaitForWorkers();

  EXPECT_EQ(Listing(m_root), before);
  std::ifstream in(m_root / "demo.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier package");
}

// Quitting waited for running jobs to finish (and publish) instead of stopping them.
TEST_F(PackingJobTest, QuittingCancelsRunningJobs) {
  const auto before = Listing(m_root);
  HoldWorkerAtTheList();
  auto dialog = Start(m_plugin, m_root / "demo.zip");
  m_gate.WaitForArrival();
  m_workers.CancelAll();
  m_gate.Open();
  WaitForWorkers();
  EXPECT_EQ(Listing(m_root), before);
}

// Ticked files that could not be packed were reported nowhere: the text said "打包成功" and the
// dialog closed itself.
TEST_F(PackingJobTest, SuccessNamesTheFilesLeftOutAndStaysOpen) {
  for (const char* name : {"gone1.txt", "gone2.txt", "gone3.txt", "gone4.txt"}) {
    WriteFile(m_plugin / name, "soon gone");
  }
  HoldWorkerAtTheList();
  auto dialog = Start(m_plugin, m_root / "demo.zip");
  m_gate.WaitForArrival();
  for (const char* name : {"gone1.txt", "gone2.txt", "gone3.txt", "gone4.txt"}) {
    fs::remove(m_plugin / name);
  }
  m_gate.Open();
  ASSERT_TRUE(WaitForText(u"打包成功"));
  WaitForWorkers();

  const std::u16string text = m_window->Text(kElapsed);
  const std::u16string head = u"打包成功,用时:0秒，4个文件未打包：";
  ASSERT_EQ(text.rfind(head, 0), 0u) << platform::Utf16ToUtf8(text);
  // The first three names, in list order, then an ellipsis for the rest.
  std::u16string named = text.substr(head.size());
  ASSERT_EQ(named.back(), u'…');
  named.pop_back();
  int count = 0;
  for (std::size_t at = 0; at != std::u16string::npos; ++count) {
    const std::size_t next = named.find(u'、', at);
    const std::u16string name = named.substr(at, next == std::u16string::npos ? next : next - at);
    EXPECT_EQ(name.rfind(u"gone", 0), 0u) << platform::Utf16ToUtf8(name);
    at = next == std::u16string::npos ? next : next + 1;
  }
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(m_window->EndCode().has_value());  // left for the author to read and close
  EXPECT_EQ(m_window->Text(ui::kIdCancel), u"确定");
  EXPECT_TRUE(fs::is_regular_file(m_root / "demo.zip"));
  ui::SendDialogMessage(*dialog, m_window, MessageKind::kCommand, ui::kIdCancel);
  EXPECT_EQ(m_window->EndCode(), 0);
}

TEST_F(PackingJobTest, DialogThatNeverOpenedPacksNothing) {
  m_list.ScanFolder(U16(m_plugin));
  {
    CCompresInfoDlg dialog(m_workers);
    dialog.SetJob(U16(m_root / "demo.zip"), &m_list);
    dialog.StartWorker();
  }
  WaitForWorkers();
  EXPECT_FALSE(fs::exists(m_root / "demo.zip"));
}

TEST(ProposedPackagePath, NamedAfterTheFolderInsideIt) {
  const struct {
    std::u16string folder, proposal;
  } cases[] = {
      {u"D:\\work\\demo", u"D:\\work\\demo\\demo.zip"},
      {u"/home/author/demo", u"/home/author/demo\\demo.zip"},
      {u"demo", u"demo\\demo.zip"},
      {u"", u""},  // no folder, no name: nothing to propose
      {u"/" + std::u16string(250, u'a') + u"/plugin",
       u"plugin.zip"},  // too long for a save dialog's name: the bare file name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(packaging::ProposedPackagePath(c.folder), c.proposal)
        << platform::Utf16ToUtf8(c.folder);
  }
}

// A folder typed with a trailing separator proposed "/.zip", and saving wrote it at the root. The
// proposal, the archive's top folder and the command line's default share one name rule.
TEST(ProposedPackagePath, TrailingSeparatorsDoNotEmptyTheName) {
  const struct {
    std::u16string folder, name, proposal;
  } cases[] = {
      {u"/home/author/demo-plugin/", u"demo-plugin", u"/home/author/demo-plugin\\demo-plugin.zip"},
      {u"/home/author/demo-plugin//", u"demo-plugin", u"/home/author/demo-plugin\\demo-plugin.zip"},
      {u"D:\\work\\demo\\", u"demo", u"D:\\work\\demo\\demo.zip"},
      {u"/w/demo/x/..", u"demo", u"/w/demo/x/..\\demo.zip"},
      {u"/", u"", u""},
      {u"..", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(packaging::PackageFolderName(c.folder), c.name) << platform::Utf16ToUtf8(c.folder);
    EXPECT_EQ(packaging::ProposedPackagePath(c.folder), c.proposal)
        << platform::Utf16ToUtf8(c.folder);
  }
}

TEST(FormatSeconds, ReplacesTheNumber) {
  EXPECT_EQ(packaging::FormatSeconds(texts::kElapsedFormat, 0), u"用时:0秒");
  EXPECT_EQ(packaging::FormatSeconds(texts::kSuccessFormat, 125), u"打包成功,用时:125秒");
}

TEST(ProgressCountsText, FilesAndBytesThenTheTimeLeft) {
  EXPECT_EQ(packaging::ProgressCountsText(12, 345, 3355443, 333447168, -1),
            u"已打包 12 / 345 个文件，3.2 MB / 318 MB");
  EXPECT_EQ(packaging::ProgressCountsText(0, 0, 0, 0, 0),
            u"已打包 0 / 0 个文件，0 KB / 0 KB，剩余约 0 秒");
  EXPECT_EQ(packaging::ProgressCountsText(1, 2, 1, 2048, 75),
            u"已打包 1 / 2 个文件，1 KB / 2 KB，剩余约 75 秒");
}

}  // namespace
