#include "catalogue/plugin_file_list.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "catalogue/file_texts.h"
#include "catalogue/host_names.h"
#include "platform/process.h"

namespace {

constexpr char16_t kWalkPattern[] = u"*.*";
// As long as the longest date text ("2026-12-17 23:59"), in digits, which are the widest.
constexpr char16_t kWidestDate[] = u"0000-00-00 00:00";
// The longest size text a file below 10 TB gives, whose digits its heading is too narrow for.
constexpr char16_t kWidestSize[] = u"0000000000K";
constexpr char16_t kLatinLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct RowTexts {
  std::u16string size;
  std::u16string date;
  bool operator==(const RowTexts&) const = default;
};

// One column of every row, top to bottom, in a few requests.
std::vector<std::u16string> ReadColumn(ui::ListView& view, int column, int capacity) {
  std::vector<std::u16string> texts;
  const int count = view.GetItemCount();
  std::vector<ui::ListView::ItemRead> rows;
  for (int row = 0; row < count;) {
    rows.clear();
    const int read = view.GetItems(row, std::min(CPluginFileList::kRowsPerRead, count - row),
                                   column, capacity, 0, &rows);
    if (read == 0) break;
    for (ui::ListView::ItemRead& item : rows) texts.push_back(std::move(item.text));
    row += read;
  }
  return texts;
}

// Stands in when a dialog has no list control: every request does nothing, as for a list whose
// window is gone.
class AbsentListView : public ui::ListView {
 public:
  int GetItemCount() override { return 0; }
  int InsertItem(int, std::u16string_view) override { return -1; }
  bool SetItemText(int, int, std::u16string_view) override { return false; }
  bool GetItemText(int, int, int, std::u16string* text) override {
    text->clear();
    return false;
  }
  bool DeleteItem(int) override { return false; }
  bool DeleteAllItems() override { return false; }
  bool SetItemState(int, std::uint32_t, std::uint32_t) override { return false; }
  std::uint32_t GetItemState(int, std::uint32_t) override { return 0; }
  bool InsertColumn(int, std::u16string_view, int) override { return false; }
  bool SetColumnWidth(int, int) override { return false; }
  int GetStringWidth(std::u16string_view) override { return 0; }
  std::uint32_t GetExtendedStyle() override { return 0; }
  bool SetExtendedStyle(std::uint32_t) override { return false; }
};

}  // namespace

CPluginFileList::CPluginFileList(platform::FileEnumerator& enumerator)
    : m_listView(std::make_shared<AbsentListView>()), m_enumerator(enumerator) {}

CPluginFileList::~CPluginFileList() = default;

bool CPluginFileList::Init(std::shared_ptr<ui::ListView> listView) {
  if (listView) m_listView = std::move(listView);
  // The same average-letter measure as dialog units, so the columns widen with the font the way
  // the controls around them do and the texts fit as they were meant to.
  const int baseUnit = (m_listView->GetStringWidth(kLatinLetters) / 26 + 1) / 2;
  const auto scale = [baseUnit](int pixels) {
    if (baseUnit <= 0) return pixels;
    return (pixels * baseUnit + kReferenceBaseUnit / 2) / kReferenceBaseUnit;
  };
  const std::u16string headings[] = {kNameHeading, kSizeHeading, kDateHeading};
  for (int position = 0; position < 3; ++position) {
    const int width = m_listView->GetStringWidth(headings[position]) + scale(kHeadingPadding);
    m_listView->InsertColumn(position, headings[position], width);
  }
  // Fonts whose digits are wide for their letters (SimSun's included) would still cut the
  // longest dates. The name column pays for the difference: the list is only as wide as the
  // three designed widths, and any more brings up a horizontal scroll bar.
  const int dateWidth =
      std::max(scale(kDateWidth), m_listView->GetStringWidth(kWidestDate) + scale(kHeadingPadding));
  const int headingSizeWidth = m_listView->GetStringWidth(kSizeHeading) + scale(kHeadingPadding);
  const int sizeWidth =
      std::max(headingSizeWidth, m_listView->GetStringWidth(kWidestSize) + scale(kHeadingPadding));
  m_listView->SetColumnWidth(
      0, scale(kNameWidth) - (dateWidth - scale(kDateWidth)) - (sizeWidth - headingSizeWidth));
  m_listView->SetColumnWidth(1, sizeWidth);
  m_listView->SetColumnWidth(2, dateWidth);
  m_listView->SetExtendedStyle(m_listView->GetExtendedStyle() | ui::kListCheckBoxes |
                               ui::kListFullRowSelect);
  return true;
}

bool CPluginFileList::ScanFolder(const std::u16string& folder) {
  {
    std::lock_guard lock(m_folderMutex);
    m_folder = folder;
  }
  if (folder.empty()) return false;
  m_listView->DeleteAllItems();
  m_notes.clear();
  CRecursiveFind find(m_enumerator);
  catalogue::StartingTicks ticks;
  BeginWalk(&find, folder, &ticks);
  catalogue::FoundFile found;
  catalogue::FileNameList walked;
  for (int row = 0; find.Next(&found); ++row) {
    if (row == m_rowLimit) {
      m_omissions.rowLimit = true;
      break;
    }
    AddFileRow(row, found);
    SetStartingTick(row, ticks, found);
    walked.emplace_back(found.cFileName);
  }
  const std::vector<catalogue::HostNameIssue> issues = catalogue::FindHostNameIssues(walked);
  m_hostNameIssues = int(issues.size());
  // Rows are the walk's names, one for one.
  std::size_t next = 0;
  for (std::size_t row = 0; row < walked.size() && next < issues.size(); ++row) {
    if (walked[row] == issues[next].name) UntickHostName(int(row), issues[next++]);
  }
  NoteWalkFailure(find);
  return true;
}

bool CPluginFileList::Refresh() {
  std::u16string folder;
  GetFolder(&folder);
  if (folder.empty()) return false;

  // Looked up by the walk's names without making a string of each.
  std::map<std::u16string, RowTexts, std::less<>> listed;
  {
    std::vector<std::u16string> names = ReadColumn(*m_listView, 0, kRowNameCapacity);
    std::vector<std::u16string> sizes = ReadColumn(*m_listView, 1, kRowNameCapacity);
    std::vector<std::u16string> dates = ReadColumn(*m_listView, 2, kRowNameCapacity);
    sizes.resize(names.size());
    dates.resize(names.size());
    for (std::size_t row = 0; row < names.size(); ++row) {
      listed.emplace(std::move(names[row]), RowTexts{std::move(sizes[row]), std::move(dates[row])});
    }
  }

  // Kept rows whose file changed on disk since its texts (or its note's size) were made.
  std::map<std::u16string, RowTexts> changed;
  CRecursiveFind find(m_enumerator);
  catalogue::StartingTicks ticks;
  BeginWalk(&find, folder, &ticks);
  catalogue::FoundFile found;
  catalogue::FileNameList walked;  // what the rows hold once vanished files are gone
  std::set<std::u16string, std::less<>> added;
  for (int ordinal = 0; find.Next(&found); ++ordinal) {
    if (ordinal == m_rowLimit) {
      m_omissions.rowLimit = true;
      break;
    }
    walked.emplace_back(found.cFileName);
    auto known = listed.find(std::u16string_view(found.cFileName));
    if (known != listed.end()) {
      auto node = listed.extract(known);
      RowTexts now{catalogue::SizeText(found), catalogue::DateText(found)};
      RowNote& note = m_notes[node.key()];
      if (now != node.mapped() || note.bytes != catalogue::FileSize(found)) {
        note.bytes = catalogue::FileSize(found);
        changed.emplace(std::move(node.key()), std::move(now));
      }
      continue;
    }
    // Vanished rows are still in place here, so the ordinal never exceeds the row count.
    AddFileRow(ordinal, found);
    SetStartingTick(ordinal, ticks, found);
    added.emplace(found.cFileName);
  }

  const std::vector<catalogue::HostNameIssue> issues = catalogue::FindHostNameIssues(walked);
  m_hostNameIssues = int(issues.size());
  // Kept rows keep their ticks; new ones start as a scan would start them.
  std::vector<const catalogue::HostNameIssue*> newIssues;
  for (const catalogue::HostNameIssue& issue : issues) {
    if (added.contains(issue.name)) newIssues.push_back(&issue);
  }
  // Files the failed walk did not reach may well be there still.
  if (NoteWalkFailure(find)) listed.clear();
  // Every listed file found again unchanged (the usual case): no row to look at.
  if (listed.empty() && changed.empty() && newIssues.empty()) return true;
  const std::vector<std::u16string> names = ReadColumn(*m_listView, 0, kRowNameCapacity);
  for (const catalogue::HostNameIssue* issue : newIssues) {
    const auto row = std::find(names.begin(), names.end(), issue->name);
    if (row != names.end()) UntickHostName(int(row - names.begin()), *issue);
  }
  // From the bottom, so that a deletion moves none of the rows still to be looked at.
  for (int row = int(names.size()) - 1; row >= 0; --row) {
    if (listed.contains(names[std::size_t(row)])) {
      m_listView->DeleteItem(row);
      m_notes.erase(names[std::size_t(row)]);
    } else if (auto now = changed.find(names[std::size_t(row)]); now != changed.end()) {
      m_listView->SetItemText(row, 1, now->second.size);
      m_listView->SetItemText(row, 2, now->second.date);
      ShowNote(row, now->first);
    }
  }
  return true;
}

void CPluginFileList::Clear() {
  {
    std::lock_guard lock(m_folderMutex);
    m_folder.clear();
  }
  m_omissions = {};
  m_hostNameIssues = 0;
  m_listView->DeleteAllItems();
  m_notes.clear();
}

void CPluginFileList::SetStartingTick(int row, const catalogue::StartingTicks& ticks,
                                      const catalogue::FoundFile& file) {
  const catalogue::StartingTick tick = ticks.For(file);
  SetCheck(row, tick.ticked);
  const std::u16string name(file.cFileName);
  m_notes[name] = {catalogue::FileSize(file),
                   tick.ticked ? std::u16string() : catalogue::ReasonText(tick.reason)};
  ShowNote(row, name);
}

void CPluginFileList::ShowNote(int row, const std::u16string& name) {
  const RowNote& note = m_notes[name];
  m_listView->SetItemNote(row, note.reason.empty()
                                   ? catalogue::ByteSizeText(note.bytes)
                                   : note.reason + u"\n" + catalogue::ByteSizeText(note.bytes));
}

void CPluginFileList::UntickHostName(int row, const catalogue::HostNameIssue& issue) {
  if (m_listView->GetItemState(row, ui::kStateImageMask) == ui::kStateUnchecked) return;
  SetCheck(row, false);
  m_notes[issue.name].reason = catalogue::ReasonText(catalogue::HostNameReason(issue));
  ShowNote(row, issue.name);
}

void CPluginFileList::BeginWalk(CRecursiveFind* find, const std::u16string& folder,
                                catalogue::StartingTicks* ticks) {
  m_omissions = {};
  *ticks = catalogue::StartingTicks(folder);
  const auto& problems = ticks->IgnoreProblems();
  m_omissions.ignoreProblems = static_cast<int>(problems.size());
  if (!problems.empty()) m_omissions.firstIgnoreLine = problems.front().line;
  find->SetSkipHandler([this](const std::u16string&, catalogue::SkipReason reason) {
    switch (reason) {
      case catalogue::SkipReason::kNameTooLong:
        ++m_omissions.tooLong;
        break;
      case catalogue::SkipReason::kBackslashInName:
        ++m_omissions.backslash;
        break;
      case catalogue::SkipReason::kFolderCycle:
        ++m_omissions.revisited;
        break;
    }
  });
  find->Begin(folder, kWalkPattern);
}

bool CPluginFileList::NoteWalkFailure(const CRecursiveFind& find) {
  std::u16string folder;
  const int error = find.Failure(&folder);
  if (error == 0) return false;
  m_omissions.walkFailed = true;
  m_omissions.failedFolder = std::move(folder);
  m_omissions.failure = platform::SystemErrorText(error);
  return true;
}

bool CPluginFileList::SetAllChecks(bool checked) {
  const int count = m_listView->GetItemCount();
  for (int row = 0; row < count; ++row) SetCheck(row, checked);
  return true;
}

bool CPluginFileList::GetCheckedNames(catalogue::FileNameList* names) {
  const int count = m_listView->GetItemCount();
  std::vector<ui::ListView::ItemRead> rows;
  for (int row = 0; row < count;) {
    rows.clear();
    // A later scan may have removed rows since the count was taken: the read then stops short.
    const int read = m_listView->GetItems(row, std::min(kRowsPerRead, count - row), 0,
                                          kRowNameCapacity, ui::kStateImageMask, &rows);
    if (read == 0) break;
    for (ui::ListView::ItemRead& item : rows) {
      // Only a clear box leaves a row out: a row without a check box counts as ticked.
      const bool ticked = (item.state & ui::kStateImageMask) != ui::kStateUnchecked;
      if (ticked) names->push_back(std::move(item.text));
    }
    row += read;
  }
  return true;
}

bool CPluginFileList::GetFolder(std::u16string* folder) const {
  std::lock_guard lock(m_folderMutex);
  *folder = m_folder;
  return true;
}

bool CPluginFileList::AddFileRow(int row, const catalogue::FoundFile& file) {
  m_listView->InsertItem(row, file.cFileName);
  m_listView->SetItemText(row, 1, catalogue::SizeText(file));
  m_listView->SetItemText(row, 2, catalogue::DateText(file));
  return true;
}

bool CPluginFileList::GetRowName(int row, std::u16string* name, int capacity) {
  return m_listView->GetItemText(row, 0, capacity, name);
}

void CPluginFileList::SetCheck(int row, bool checked) {
  m_listView->SetItemState(row, checked ? ui::kStateChecked : ui::kStateUnchecked,
                           ui::kStateImageMask);
}
