#include "catalogue/plugin_file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/file_time.h"
#include "tests/support/gated_file_enumerator.h"
#include "tests/support/memory_file_enumerator.h"
#include "tests/support/system_errors.h"
#include "tests/support/temp_tree.h"
#include "window/fake_window_services.h"

namespace catalogue {

namespace {

using Listing = std::vector<std::u16string>;

using namespace std::chrono_literals;
using test_support::FileTicks;
using MemoryTree = test_support::MemoryFileEnumerator;

class PluginFileListTest : public ::testing::Test {
 protected:
  PluginFileListTest() : m_list(m_tree) { m_list.Init(m_view); }

  void Untick(int row) { m_view->SetItemState(row, ui::kStateUnchecked, ui::kStateImageMask); }
  std::u16string Cell(int row, int column) { return m_view->Rows().at(row).texts[column]; }

  MemoryTree m_tree;
  std::shared_ptr<ui::FakeListView> m_view = std::make_shared<ui::FakeListView>();
  CPluginFileList m_list;
};

// The fake font's letters are 7 pixels wide where the widths were chosen for 6: a date text that
// filled the 100 pixels would be cut in unscaled columns.
TEST_F(PluginFileListTest, InitScalesTheColumnWidthsByTheFontsBaseUnit) {
  static_assert(ui::FakeListView::kPixelsPerUnit == 7);
  const auto columns = m_view->Columns();
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].heading, u"文件名");
  EXPECT_EQ(columns[1].heading, u"文件大小");
  EXPECT_EQ(columns[2].heading, u"修改日期");
  // Sizes of 1 GB and more were cut: the column now holds ten digits and "K", wider than its
  // heading, then 15 * 7 / 6.
  EXPECT_EQ(columns[1].width, 11 * 7 + 18);
  EXPECT_EQ(columns[2].width, 16 * 7 + 18);  // the longest date text, wider than 100 * 7 / 6
  // What the size and date columns gain comes from the name column, so no horizontal scroll bar
  // appears where the designed widths fill the list: 190 * 7 / 6, the size heading's width and
  // 100 * 7 / 6 together.
  EXPECT_EQ(columns[0].width + columns[1].width + columns[2].width, 222 + (4 * 7 + 18) + 117);
  EXPECT_EQ(m_view->GetExtendedStyle(), ui::kListCheckBoxes | ui::kListFullRowSelect);
}

TEST_F(PluginFileListTest, ScanListsEveryFileInWalkOrderWithDefaultTicksAndTexts) {
  m_tree.AddFile(u"R\\a.dll", 0, FileTicks(2009y / 8 / 6, 9h, 5min));
  m_tree.AddFile(u"R\\b.txt", 5000);
  m_tree.AddFile(u"R\\Debug\\a.obj", (std::uint64_t(3) << 32) + 2048);

  EXPECT_TRUE(m_list.ScanFolder(u"R"));

  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.dll", u"+b.txt", u"-Debug\\a.obj"}));
  EXPECT_EQ(Cell(0, 1), u"0K");
  EXPECT_EQ(Cell(0, 2), u"2009-8-6 9:5");
  EXPECT_EQ(Cell(2, 1), u"12582914K");  // the 64-bit size, not its low half
  std::u16string folder;
  m_list.GetFolder(&folder);
  EXPECT_EQ(folder, u"R");
}

TEST_F(PluginFileListTest, ScanAgainDropsHandMadeTicks) {
  m_tree.AddFile(u"R\\a.txt");
  m_tree.AddFile(u"R\\lib\\x.txt");
  m_list.ScanFolder(u"R");
  Untick(0);
  m_view->SetItemState(1, ui::kStateChecked, ui::kStateImageMask);

  m_list.ScanFolder(u"R");

  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt", u"-lib\\x.txt"}));
}

TEST_F(PluginFileListTest, EmptyPathKeepsRowsButForgetsTheFolder) {
  m_tree.AddFile(u"R\\a.txt");
  m_list.ScanFolder(u"R");
  Untick(0);

  EXPECT_FALSE(m_list.ScanFolder(u""));
  m_tree.AddFile(u"R\\new.txt");
  EXPECT_FALSE(m_list.Refresh());

  EXPECT_EQ(m_view->Listing(), (Listing{u"-a.txt"}));
  std::u16string folder = u"stale";
  m_list.GetFolder(&folder);
  EXPECT_EQ(folder, u"");
}

TEST_F(PluginFileListTest, RefreshBeforeAnyScanDoesNothing) {
  m_view->InsertItem(0, u"kept");
  EXPECT_FALSE(m_list.Refresh());
  EXPECT_EQ(m_view->Rows().size(), 1u);
}

TEST_F(PluginFileListTest, MissingFolderListsNothing) {
  m_tree.AddFile(u"R\\a.txt");
  m_list.ScanFolder(u"R");
  EXPECT_TRUE(m_list.ScanFolder(u"R\\nowhere"));
  EXPECT_TRUE(m_view->Rows().empty());
}

// Rows a, b (cleared by hand), d (cleared by hand); then b is deleted, d grows and x appears; the
// walk yields a, d, x. x is inserted at its ordinal 2 while b still stands, and b goes afterwards.
// d keeps its tick but shows its new size and date.
TEST_F(PluginFileListTest, RefreshKeepsTicksButNotStaleSizesAndDates) {
  m_tree.AddFile(u"R\\a.txt", 1024);
  m_tree.AddFile(u"R\\b.txt", 1024);
  m_tree.AddFile(u"R\\d.txt", 1024);
  m_list.ScanFolder(u"R");
  Untick(1);
  Untick(2);
  m_tree.Remove(u"R\\b.txt");
  m_tree.Remove(u"R\\d.txt");
  m_tree.AddFile(u"R\\d.txt", 9 * 1024, FileTicks(2026y / 12 / 17, 23h, 59min));
  m_tree.AddFile(u"R\\x.txt", 2048);

  EXPECT_TRUE(m_list.Refresh());

  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt", u"+x.txt", u"-d.txt"}));
  EXPECT_EQ(Cell(2, 1), u"9K");
  EXPECT_EQ(Cell(2, 2), u"2026-12-17 23:59");
  EXPECT_EQ(Cell(0, 1), u"1K");
  EXPECT_EQ(Cell(1, 1), u"2K");
}

TEST_F(PluginFileListTest, RefreshWithNothingChangedLeavesEveryRow) {
  m_tree.AddFile(u"R\\a.txt", 4096);
  m_tree.AddFile(u"R\\sub\\b.txt");
  m_tree.AddFile(u"R\\Debug\\c.txt");
  m_list.ScanFolder(u"R");
  Untick(0);
  m_view->SetItemState(2, ui::kStateChecked, ui::kStateImageMask);
  const auto before = m_view->Rows();

  m_list.Refresh();

  const auto after = m_view->Rows();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(after[i].texts[column], before[i].texts[column]);
    }
    EXPECT_EQ(after[i].state, before[i].state);
  }
}

// Names the list cannot hold are counted by reason, and a walk stops at the row limit instead of
// growing the list without bound; a scan or refresh that leaves nothing out says so too.
TEST_F(PluginFileListTest, WhatTheWalkLeavesOutIsCountedNotHidden) {
  m_tree.AddFile(u"R\\a.txt");
  // Both come before the files in the folder's order, so the walk meets them before the limit.
  m_tree.Entries(u"R").push_back({u"0x\\y.txt"});
  m_tree.AddFile(u"R\\0sub\\" + std::u16string(255, u'n'));  // 260 code units with "0sub\\"
  m_tree.AddFile(u"R\\b.txt");
  m_tree.AddFile(u"R\\c.txt");
  m_list.SetRowLimit(2);

  m_list.ScanFolder(u"R");
  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt", u"+b.txt"}));
  CPluginFileList::Omissions left = m_list.LastOmissions();
  EXPECT_EQ(left.backslash, 1);
  EXPECT_EQ(left.tooLong, 1);
  EXPECT_TRUE(left.rowLimit);
  // Each by name, in walk order, with how many rows came before it.
  ASSERT_EQ(left.skipped.size(), 2u);
  EXPECT_EQ(left.skipped[0].name, u"0sub\\" + std::u16string(255, u'n'));
  EXPECT_EQ(left.skipped[0].reason, SkipReason::kNameTooLong);
  EXPECT_EQ(left.skipped[1].name, u"0x\\y.txt");
  EXPECT_EQ(left.skipped[1].reason, SkipReason::kBackslashInName);
  EXPECT_EQ(left.skipped[1].listedBefore, 0u);

  m_list.SetRowLimit(3);
  m_list.Refresh();
  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt", u"+b.txt", u"+c.txt"}));
  EXPECT_FALSE(m_list.LastOmissions().rowLimit);  // exactly as many files as the limit
  m_tree.AddFile(u"R\\d.txt");
  m_list.Refresh();
  EXPECT_EQ(m_view->Rows().size(), 3u);
  EXPECT_TRUE(m_list.LastOmissions().rowLimit);

  m_tree.Entries(u"R").erase(m_tree.Entries(u"R").begin() + 1, m_tree.Entries(u"R").begin() + 3);
  m_tree.Remove(u"R\\d.txt");
  m_list.Refresh();
  EXPECT_FALSE(m_list.LastOmissions().Any());
  m_list.Clear();
  EXPECT_TRUE(m_view->Rows().empty());
  EXPECT_FALSE(m_list.Refresh());  // the folder is forgotten too
}

// A walk the system cut short (too many open files) says so, and a refresh cut short keeps the
// rows it did not reach, with their ticks, instead of taking those files for gone.
TEST_F(PluginFileListTest, AFailedWalkIsNotedAndARefreshCutShortRemovesNoRow) {
  m_tree.AddFile(u"R\\a.txt");
  m_tree.AddFile(u"R\\sub\\x.txt");
  m_tree.AddFile(u"R\\z.txt");
  m_list.ScanFolder(u"R");
  Untick(2);
  m_tree.SetOpenError(u"R\\sub", test_support::kErrorTooManyOpenFiles);

  m_list.Refresh();
  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt", u"+sub\\x.txt", u"-z.txt"}));
  const CPluginFileList::Omissions& left = m_list.LastOmissions();
  EXPECT_TRUE(left.Any());
  EXPECT_EQ(left.walkFailure.code(), platform::Status::Code::kSystem);
  EXPECT_EQ(left.walkFailure.Path(), u"sub");
  EXPECT_EQ(left.walkFailure.SystemError(), test_support::kErrorTooManyOpenFiles);

  m_list.ScanFolder(u"R");
  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt"}));
  EXPECT_FALSE(m_list.LastOmissions().walkFailure.ok());
}

TEST_F(PluginFileListTest, RefreshAfterTheFolderWentEmptiesTheList) {
  m_tree.AddFile(u"R\\a.txt");
  m_tree.AddFile(u"R\\b.txt");
  m_list.ScanFolder(u"R");
  m_tree.Remove(u"R");
  EXPECT_TRUE(m_list.Refresh());
  EXPECT_TRUE(m_view->Rows().empty());
}

TEST_F(PluginFileListTest, RefreshTreatsACaseChangeAsANewFile) {
  m_tree.AddFile(u"R\\A.txt");
  m_tree.AddFile(u"R\\z.txt");
  m_list.ScanFolder(u"R");
  Untick(0);
  Untick(1);
  m_tree.Remove(u"R\\A.txt");
  m_tree.Remove(u"R\\z.txt");
  m_tree.AddFile(u"R\\a.txt");
  m_tree.AddFile(u"R\\z.txt");

  m_list.Refresh();

  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt", u"-z.txt"}));
}

// Packed as they were, such names lost or garbled files when unpacked on Windows; they start
// unticked with the reason as their note, a file unticked already keeps its own, and a refresh
// leaves the author's ticks alone.
TEST_F(PluginFileListTest, NamesWindowsCannotUnpackStartUnticked) {
  m_tree.AddFile(u"R\\aux.txt");
  m_tree.AddFile(u"R\\ok.txt");
  m_tree.AddFile(u"R\\notes.");
  m_tree.AddFile(u"R\\Debug\\con.obj");
  m_tree.AddFile(u"R\\Readme.txt");
  m_tree.AddFile(u"R\\README.TXT");
  const auto rows = [this] {
    std::map<std::u16string, std::u16string> out;
    for (const auto& row : m_view->Rows()) {
      // The reason, without the size in bytes below it.
      const std::u16string reason = row.note.substr(0, row.note.find(u'\n'));
      out[row.texts[0]] =
          (row.state == ui::kStateUnchecked ? u"- " : u"+ ") + (reason == row.note ? u"" : reason);
    }
    return out;
  };

  ASSERT_TRUE(m_list.ScanFolder(u"R"));
  auto listed = rows();
  // Of the two that clash, the later in walk order names the other.
  const bool upperLater = listed[u"README.TXT"] != u"+ ";
  const std::u16string later = upperLater ? u"README.TXT" : u"Readme.txt";
  const std::u16string earlier = upperLater ? u"Readme.txt" : u"README.TXT";
  EXPECT_EQ(listed[earlier], u"+ ");
  EXPECT_EQ(listed[later], u"- 在 Windows 上无法解压：与 " + earlier + u" 仅大小写不同");
  EXPECT_EQ(listed[u"aux.txt"], u"- 在 Windows 上无法解压：含设备保留名");
  EXPECT_EQ(listed[u"notes."], u"- 在 Windows 上无法解压：以句点或空格结尾");
  EXPECT_EQ(listed[u"Debug\\con.obj"], u"- 生成文件（含有“Debug”）");
  EXPECT_EQ(listed[u"ok.txt"], u"+ ");
  EXPECT_EQ(m_list.WindowsNameIssues(), 4);
  // The facts keep the problem also of a row unticked for another reason.
  const CPluginFileList::RowFacts* artefact = m_list.FactsOf(u"Debug\\con.obj");
  ASSERT_NE(artefact, nullptr);
  EXPECT_EQ(artefact->reason.kind, TickReason::Kind::kBuildArtefact);
  ASSERT_TRUE(artefact->windowsName);
  EXPECT_EQ(artefact->windowsName->problem, WindowsNameProblem::kReservedName);
  ASSERT_NE(m_list.FactsOf(later), nullptr);
  EXPECT_EQ(m_list.FactsOf(later)->reason.kind, TickReason::Kind::kWindowsName);
  EXPECT_EQ(m_list.FactsOf(later)->reason.detail, earlier);
  EXPECT_FALSE(m_list.FactsOf(u"ok.txt")->windowsName);
  EXPECT_EQ(m_list.FactsOf(u"ok.txt")->reason.kind, TickReason::Kind::kNone);
  EXPECT_EQ(m_list.FactsOf(u"absent.txt"), nullptr);

  // The author ticks one by hand; a new one arrives.
  for (int row = 0; row < int(m_view->Rows().size()); ++row) {
    if (Cell(row, 0) == u"aux.txt")
      m_view->SetItemState(row, ui::kStateChecked, ui::kStateImageMask);
  }
  m_tree.AddFile(u"R\\nul.dll");
  ASSERT_TRUE(m_list.Refresh());
  listed = rows();
  EXPECT_EQ(listed[u"aux.txt"].substr(0, 1), u"+");
  EXPECT_EQ(listed[u"nul.dll"], u"- 在 Windows 上无法解压：含设备保留名");
  EXPECT_EQ(listed[u"ok.txt"], u"+ ");
  EXPECT_EQ(m_list.WindowsNameIssues(), 5);
}

// Plays the UI thread's walk timer until the walk is over.
void FinishWalk(CPluginFileList& list) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!list.ContinueWalk(40ms) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
}

// A walk on a thread of its own lists what a walk on the caller's thread lists: the same rows,
// ticks, notes and omissions, for a scan and for a refresh.
TEST_F(PluginFileListTest, AWalkOnItsOwnThreadListsAsOneOnTheCallersThread) {
  m_tree.AddFile(u"R\\a.txt", 3000);
  m_tree.AddFile(u"R\\aux.txt");
  m_tree.AddFile(u"R\\Debug\\b.obj");
  m_tree.AddFile(u"R\\sub\\c.txt");
  const auto snapshot = [this] {
    std::vector<std::u16string> rows;
    for (const auto& row : m_view->Rows()) {
      rows.push_back((row.state == ui::kStateChecked ? u"+" : u"-") + row.texts[0] + u"|" +
                     row.texts[1] + u"|" + row.texts[2] + u"|" + row.note);
    }
    return rows;
  };
  ASSERT_TRUE(m_list.ScanFolder(u"R"));
  const auto scanned = snapshot();
  m_list.Clear();

  ASSERT_TRUE(m_list.BeginScan(u"R"));
  EXPECT_TRUE(m_list.Walking());
  FinishWalk(m_list);
  EXPECT_FALSE(m_list.Walking());
  EXPECT_EQ(snapshot(), scanned);
  EXPECT_EQ(m_list.WindowsNameIssues(), 1);
  EXPECT_TRUE(m_list.Complete());

  // A hand-made tick stays, a new file arrives, a gone one leaves, a changed one is brought up to
  // date.
  Untick(0);
  m_tree.Remove(u"R\\sub\\c.txt");
  m_tree.AddFile(u"R\\nul.dll");
  m_tree.Entries(u"R").front().size = 5000;
  ASSERT_TRUE(m_list.BeginRefresh());
  FinishWalk(m_list);
  const auto refreshed = snapshot();
  CPluginFileList twin(m_tree);
  auto twinView = std::make_shared<ui::FakeListView>();
  twin.Init(twinView);
  twin.ScanFolder(u"R");
  twinView->SetItemState(0, ui::kStateUnchecked, ui::kStateImageMask);
  std::swap(m_view, twinView);
  const auto expected = snapshot();
  EXPECT_EQ(refreshed, expected);
  EXPECT_EQ(m_list.WindowsNameIssues(), 2);
}

// A walk stopped in mid-course keeps the rows it listed (a name Windows cannot unpack among them
// unticked), removes none, and leaves the list marked short until a walk runs to its end.
TEST_F(PluginFileListTest, AnAbandonedWalkKeepsItsRowsAndMarksTheListShort) {
  m_tree.AddFile(u"R\\a.txt");
  m_tree.AddFile(u"R\\con.txt");
  m_tree.AddFile(u"R\\sub\\b.txt");
  test_support::GatedFileEnumerator gate(m_tree);
  CPluginFileList list(gate);
  list.Init(m_view);
  gate.ShutAfter(1);  // the plugin folder opens, "sub" waits
  ASSERT_TRUE(list.BeginScan(u"R"));
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((!gate.Waiting() || m_view->Rows().size() < 2) &&
         std::chrono::steady_clock::now() < deadline) {
    list.ContinueWalk(40ms);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(gate.Waiting());
  list.AbandonWalk();
  gate.Open();
  EXPECT_FALSE(list.Walking());
  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt", u"-con.txt"}));
  EXPECT_TRUE(list.LastOmissions().abandoned);
  EXPECT_EQ(list.WindowsNameIssues(), 1);
  EXPECT_FALSE(list.Complete());

  // A refresh stopped short removes nothing, whatever it did not reach.
  m_tree.Remove(u"R\\a.txt");
  gate.ShutAfter(0);
  ASSERT_TRUE(list.BeginRefresh());
  while (!gate.Waiting() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  list.AbandonWalk();
  gate.Open();
  EXPECT_EQ(m_view->Listing(), (Listing{u"+a.txt", u"-con.txt"}));
  EXPECT_FALSE(list.Complete());

  ASSERT_TRUE(list.Refresh());
  // New rows go in at their walk ordinal, counted while the gone row is still in place.
  EXPECT_EQ(m_view->Listing(), (Listing{u"+sub\\b.txt", u"-con.txt"}));
  EXPECT_FALSE(list.LastOmissions().Any());
  EXPECT_TRUE(list.Complete());
}

// The size column shows whole kilobytes; the row's tooltip gives the size in bytes, and a refresh
// brings it up to date also where the kilobytes and the minute stay the same.
TEST_F(PluginFileListTest, EveryRowsNoteEndsWithItsSizeInBytes) {
  const auto when = FileTicks(2009y / 8 / 6, 9h, 5min);
  m_tree.AddFile(u"R\\a.txt", 1000, when);
  m_tree.AddFile(u"R\\Debug\\b.obj", (std::uint64_t(3) << 32) + 2048, when);
  ASSERT_TRUE(m_list.ScanFolder(u"R"));
  EXPECT_EQ(m_view->Rows().at(0).note, u"1,000 字节");
  EXPECT_EQ(m_view->Rows().at(1).note, u"生成文件（含有“Debug”）\n12,884,903,936 字节");

  for (auto& entry : m_tree.Entries(u"R")) {
    if (entry.name == u"a.txt") entry.size = 1010;
  }
  ASSERT_TRUE(m_list.Refresh());
  EXPECT_EQ(Cell(0, 1), u"1K");
  EXPECT_EQ(m_view->Rows().at(0).note, u"1,010 字节");
  EXPECT_EQ(m_view->Rows().at(1).note, u"生成文件（含有“Debug”）\n12,884,903,936 字节");
}

TEST_F(PluginFileListTest, SetAllChecksAndCheckedNames) {
  m_tree.AddFile(u"R\\a.txt");
  m_tree.AddFile(u"R\\Debug\\b.txt");
  m_tree.AddFile(u"R\\c.txt");
  m_list.ScanFolder(u"R");
  FileNameList names = {u"already"};

  m_list.GetCheckedNames(&names);
  EXPECT_EQ(names, (FileNameList{u"already", u"a.txt", u"c.txt"}));

  m_list.SetAllChecks(false);
  m_list.GetCheckedNames(&names);
  EXPECT_EQ(names.size(), 3u);  // nothing ticked, nothing appended

  m_list.SetAllChecks(true);
  names.clear();
  m_list.GetCheckedNames(&names);
  EXPECT_EQ(names, (FileNameList{u"a.txt", u"c.txt", u"Debug\\b.txt"}));
}

// Refresh and the packing job read a long list in several requests: no row may be lost or read
// twice where one read ends and the next begins.
TEST_F(PluginFileListTest, ListLongerThanOneReadKeepsEveryRowAcrossTheReads) {
  const int count = 2 * CPluginFileList::kRowsPerRead + 3;
  std::vector<std::u16string> files;
  for (int i = 0; i < count; ++i) {
    // Zero-padded, so that the folder's order is the order of i.
    const std::string digits = std::to_string(100000 + i);
    files.push_back(u"f" + std::u16string(digits.begin(), digits.end()));
    m_tree.AddFile(u"R\\" + files.back());
  }
  m_list.ScanFolder(u"R");
  for (int row = 0; row < count; row += 3) Untick(row);
  m_tree.AddFile(u"R\\new.txt");

  m_list.Refresh();

  ASSERT_EQ(m_view->GetItemCount(), count + 1);  // every listed row was found again
  FileNameList expected;
  for (int i = 0; i < count; ++i) {
    if (i % 3 != 0) expected.push_back(files[i]);
  }
  expected.push_back(u"new.txt");
  FileNameList names;
  m_list.GetCheckedNames(&names);
  EXPECT_EQ(names, expected);
}

TEST_F(PluginFileListTest, SetAllChecksOnAnEmptyListDoesNothing) {
  EXPECT_TRUE(m_list.SetAllChecks(true));
  EXPECT_TRUE(m_view->Rows().empty());
}

// A row without a state image reads as ticked, as the state-image rule has it.
TEST_F(PluginFileListTest, RowWithoutStateImageCountsAsTicked) {
  m_view->InsertItem(0, u"plain");
  m_view->SetItemState(0, 0, ui::kStateImageMask);
  FileNameList names;
  m_list.GetCheckedNames(&names);
  EXPECT_EQ(names, (FileNameList{u"plain"}));
}

// A list whose last row disappears right after its count was read, as when the author rescans
// while a cancelled job still gathers names.
class ShrinkingListView : public ui::FakeListView {
 public:
  int GetItemCount() override {
    const int count = FakeListView::GetItemCount();
    if (count > 0) DeleteItem(count - 1);
    return count;
  }
};

TEST(PluginFileListRows, CheckedNamesNeverReadPastTheRowsThatExist) {
  MemoryTree tree;
  auto view = std::make_shared<ShrinkingListView>();
  CPluginFileList list(tree);
  list.Init(view);
  for (int row = 0; row < 3; ++row) {
    view->InsertItem(row, std::u16string(1, char16_t(u'a' + row)));
    view->SetItemState(row, ui::kStateChecked, ui::kStateImageMask);
  }
  FileNameList names;
  list.GetCheckedNames(&names);
  EXPECT_EQ(names, (FileNameList{u"a", u"b"}));
}

// The packing worker reads names and the folder while the UI thread rescans.
TEST(PluginFileListThreads, WorkerReadsWhileTheUiThreadRescans) {
  MemoryTree tree;
  for (int i = 0; i < 50; ++i) tree.AddFile(u"R\\f" + std::u16string(1, char16_t(u'A' + i % 26)));
  auto view = std::make_shared<ui::FakeListView>();
  CPluginFileList list(tree);
  list.Init(view);
  list.ScanFolder(u"R");

  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      FileNameList names;
      list.GetCheckedNames(&names);
      for (const auto& name : names) EXPECT_FALSE(name.empty());
      std::u16string folder;
      list.GetFolder(&folder);
    }
  });
  for (int i = 0; i < 50; ++i) {
    list.ScanFolder(i % 2 ? u"R" : u"R\\none");
  }
  worker.join();
}

}  // namespace

// On a real folder: the ignore file decides with the built-in rules, every unticked row carries
// its reason as its note, and a refresh gives new rows theirs while the author's ticks stay.
TEST(PluginFileListOnDisk, StartingTicksComeWithTheirReasonsAndTheIgnoreFilesProblems) {
  test_support::TempTree tree;
  tree.Write(".ferroboxignore", "*.md\n!Release/\n/[x\n");
  tree.Write("a.md", "a");
  tree.Write("b.txt", "b");
  tree.Write("Release/c.txt", "c");
  tree.Write("Debug/d.txt", "d");
  auto view = std::make_shared<ui::FakeListView>();
  CPluginFileList list;
  list.Init(view);
  ASSERT_TRUE(list.ScanFolder(tree.Text()));
  const auto notes = [&view] {
    std::vector<std::u16string> out;
    for (const auto& row : view->Rows()) out.push_back(row.texts[0] + u"|" + row.note);
    return out;
  };
  EXPECT_EQ(view->Listing(), (std::vector<std::u16string>{u"-a.md", u"+b.txt", u"-Debug\\d.txt",
                                                          u"+Release\\c.txt"}));
  EXPECT_EQ(notes(),
            (std::vector<std::u16string>{u"a.md|.ferroboxignore 第1行\n1 字节", u"b.txt|1 字节",
                                         u"Debug\\d.txt|生成文件（含有“Debug”）\n1 字节",
                                         u"Release\\c.txt|1 字节"}));
  EXPECT_EQ(list.LastOmissions().ignoreProblems, 1);
  EXPECT_EQ(list.LastOmissions().firstIgnoreLine, 3);

  view->SetItemState(1, ui::kStateUnchecked, ui::kStateImageMask);
  tree.Write("e.md", "e");
  ASSERT_TRUE(list.Refresh());
  EXPECT_EQ(view->Listing(), (std::vector<std::u16string>{u"-a.md", u"-b.txt", u"-Debug\\d.txt",
                                                          u"-e.md", u"+Release\\c.txt"}));
  EXPECT_EQ(view->Rows()[3].note, u".ferroboxignore 第1行\n1 字节");
}

}  // namespace catalogue
