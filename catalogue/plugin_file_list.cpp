#include "catalogue/plugin_file_list.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "catalogue/file_texts.h"
#include "catalogue/windows_names.h"
#include "resources/texts.h"

namespace {

// Rows put into the list between two looks at the clock: few enough to stay well within a tick
// where a row costs a millisecond (the list view under Wine).
constexpr std::size_t kRowsPerTake = 32;
// As long as the longest date text ("2026-12-17 23:59"), in digits, which are the widest.
constexpr char16_t kWidestDate[] = u"0000-00-00 00:00";
// The longest size text a file below 10 TB gives, whose digits its heading is too narrow for.
constexpr char16_t kWidestSize[] = u"0000000000K";
constexpr char16_t kLatinLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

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
  const std::u16string headings[] = {texts::kNameHeading, texts::kSizeHeading, texts::kDateHeading};
  for (int position = 0; position < 3; ++position) {
    const int width = m_listView->GetStringWidth(headings[position]) + scale(kHeadingPadding);
    m_listView->InsertColumn(position, headings[position], width);
  }
  // Fonts whose digits are wide for their letters (SimSun's included) would still cut the
  // longest dates. The name column pays for the difference: the list is only as wide as the
  // three designed widths, and any more brings up a horizontal scroll bar.
  const int dateWidth =
      std::max(scale(kDateWidth), m_listView->GetStringWidth(kWidestDate) + scale(kHeadingPadding));
  const int headingSizeWidth =
      m_listView->GetStringWidth(texts::kSizeHeading) + scale(kHeadingPadding);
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
  if (folder.empty()) return BeginScan(folder);
  StartWalk(folder, WalkMode::kScan, false);
  return ContinueWalk(std::chrono::milliseconds::max());
}

bool CPluginFileList::Refresh() {
  std::u16string folder;
  GetFolder(&folder);
  if (folder.empty()) return false;
  StartWalk(folder, WalkMode::kRefresh, false);
  return ContinueWalk(std::chrono::milliseconds::max());
}

bool CPluginFileList::BeginScan(const std::u16string& folder) {
  if (folder.empty()) {
    AbandonWalk();
    std::lock_guard lock(m_folderMutex);
    m_folder.clear();
    return false;
  }
  StartWalk(folder, WalkMode::kScan, true);
  return true;
}

bool CPluginFileList::BeginRefresh() {
  std::u16string folder;
  GetFolder(&folder);
  if (folder.empty()) return false;
  StartWalk(folder, WalkMode::kRefresh, true);
  return true;
}

void CPluginFileList::StartWalk(const std::u16string& folder, WalkMode mode, bool onThread) {
  AbandonWalk();
  std::erase_if(m_abandoned, [](const auto& walk) { return walk->Over(); });
  {
    std::lock_guard lock(m_folderMutex);
    m_folder = folder;
  }
  m_walkMode = mode;
  m_walked.clear();
  m_changed.clear();
  m_added.clear();
  // A refresh tells the rows it finds again by their notes, which hold what each row shows: no
  // column of a long list is read at its start.
  ++m_walkNumber;
  m_foundAgain = 0;
  m_walkOver = false;
  m_nextRow = 0;
  m_nextIssue = 0;
  if (mode == WalkMode::kScan) {
    m_listView->DeleteAllItems();
    m_notes.clear();
    std::lock_guard lock(m_listedMutex);
    m_listed.clear();
  }
  m_walk = std::make_unique<catalogue::FolderWalk>(m_enumerator, folder, m_rowLimit);
  if (onThread) {
    m_walk->Start();
  } else {
    m_walk->Run();
  }
}

bool CPluginFileList::ContinueWalk(std::chrono::milliseconds budget) {
  if (!m_walk) return true;
  const auto start = std::chrono::steady_clock::now();
  // The list is drawn once for the rows of a tick, not after each of them; a tick that changes
  // no row leaves the drawing alone.
  struct HeldDrawing {
    ui::ListView& view;
    explicit HeldDrawing(ui::ListView& list) : view(list) { view.SetRedraw(false); }
    ~HeldDrawing() { view.SetRedraw(true); }
  };
  std::optional<HeldDrawing> held;
  const auto outOfTime = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start) >= budget;
  };
  std::vector<catalogue::WalkedFile> files;
  files.reserve(kRowsPerTake);
  while (!m_walkOver) {
    files.clear();
    m_walkOver = m_walk->Take(&files, kRowsPerTake);
    if (!files.empty() && !held) held.emplace(*m_listView);
    for (catalogue::WalkedFile& file : files) Apply(file);
    if (m_walkOver) break;
    if (files.empty() || outOfTime()) return false;
  }
  if (!held) held.emplace(*m_listView);
  // A share at a time too: a whole disk has tens of thousands of such names.
  if (m_walkMode == WalkMode::kScan && !UntickScanIssues(m_walk->WindowsNameIssues(), outOfTime)) {
    return false;
  }
  const std::unique_ptr<catalogue::FolderWalk> walk = std::move(m_walk);
  m_omissions = walk->Omissions();
  m_complete = !m_omissions.abandoned;
  FinishWalk(walk->WindowsNameIssues(), m_complete);
  return true;
}

std::size_t CPluginFileList::WalkFound() const { return m_walk ? m_walk->Found() : 0; }

void CPluginFileList::AbandonWalk() {
  if (!m_walk) return;
  m_walk->Stop();
  m_abandoned.push_back(std::move(m_walk));
  m_omissions = {};
  m_omissions.abandoned = true;
  m_complete = false;
  FinishWalk(catalogue::FindWindowsNameIssues(m_walked), false);
}

bool CPluginFileList::UntickScanIssues(const std::vector<catalogue::WindowsNameIssue>& issues,
                                       const std::function<bool()>& outOfTime) {
  // Rows are the walk's names, one for one, and the issues come in walk order.
  for (; m_nextRow < m_walked.size() && m_nextIssue < issues.size(); ++m_nextRow) {
    if (m_walked[m_nextRow] != issues[m_nextIssue].name) continue;
    UntickWindowsName(int(m_nextRow), issues[m_nextIssue++]);
    if (m_nextIssue % kRowsPerTake == 0 && outOfTime()) {
      ++m_nextRow;
      return false;
    }
  }
  return true;
}

void CPluginFileList::Apply(catalogue::WalkedFile& file) {
  // Vanished rows are still in place during a refresh, so the ordinal never exceeds the row count.
  const int ordinal = int(m_walked.size());
  m_walked.push_back(file.name);
  {
    std::lock_guard lock(m_listedMutex);
    m_listed.insert_or_assign(file.name, Listed{file.id, file.bytes, !file.tick.ticked});
  }
  if (m_walkMode == WalkMode::kRefresh) {
    if (auto known = m_notes.find(file.name);
        known != m_notes.end() && known->second.walkNumber != m_walkNumber) {
      RowNote& note = known->second;
      note.walkNumber = m_walkNumber;
      ++m_foundAgain;
      RowTexts now{std::move(file.sizeText), std::move(file.dateText)};
      if (now != note.texts || note.facts.bytes != file.bytes) {
        note.facts.bytes = file.bytes;
        note.facts.modified = file.modified;
        note.texts = std::move(now);
        m_changed.insert(file.name);
      }
      return;
    }
    m_added.insert(file.name);
  }
  AddFileRow(ordinal, file);
  SetStartingTick(ordinal, file);
}

void CPluginFileList::FinishWalk(const std::vector<catalogue::WindowsNameIssue>& issues,
                                 bool whole) {
  m_windowsNameIssues = int(issues.size());
  if (m_walkMode == WalkMode::kScan) {
    UntickScanIssues(issues, [] { return false; });
    m_walked.clear();
    return;
  }
  // Kept rows keep their ticks; new ones start as a scan would start them.
  std::vector<const catalogue::WindowsNameIssue*> newIssues;
  for (const catalogue::WindowsNameIssue& issue : issues) {
    if (m_added.contains(issue.name)) newIssues.push_back(&issue);
  }
  // Files a failed or partial walk did not reach may well be there still.
  const bool vanished =
      whole && m_omissions.walkFailure.ok() && m_notes.size() > m_foundAgain + m_added.size();
  m_walked.clear();
  m_added.clear();
  // Every listed file found again unchanged (the usual case): no row to look at.
  if (!vanished && m_changed.empty() && newIssues.empty()) return;
  const std::vector<std::u16string> names = ReadColumn(*m_listView, 0, kRowNameCapacity);
  for (const catalogue::WindowsNameIssue* issue : newIssues) {
    const auto row = std::find(names.begin(), names.end(), issue->name);
    if (row != names.end()) UntickWindowsName(int(row - names.begin()), *issue);
  }
  // From the bottom, so that a deletion moves none of the rows still to be looked at.
  for (int row = int(names.size()) - 1; row >= 0; --row) {
    const std::u16string& name = names[std::size_t(row)];
    const auto note = m_notes.find(name);
    if (note == m_notes.end()) continue;
    if (vanished && note->second.walkNumber != m_walkNumber) {
      m_listView->DeleteItem(row);
      m_notes.erase(note);
    } else if (m_changed.contains(name)) {
      m_listView->SetItemText(row, 1, note->second.texts.size);
      m_listView->SetItemText(row, 2, note->second.texts.date);
      ShowNote(row, note->second);
    }
  }
  m_changed.clear();
}

void CPluginFileList::Clear() {
  AbandonWalk();
  m_complete = true;
  {
    std::lock_guard lock(m_folderMutex);
    m_folder.clear();
  }
  m_omissions = {};
  m_windowsNameIssues = 0;
  m_listView->DeleteAllItems();
  m_notes.clear();
  std::lock_guard lock(m_listedMutex);
  m_listed.clear();
}

std::unordered_set<std::u16string> CPluginFileList::StartedUnticked(
    const catalogue::FileNameList& names) const {
  std::unordered_set<std::u16string> found;
  std::lock_guard lock(m_listedMutex);
  for (const std::u16string& name : names) {
    if (const auto it = m_listed.find(name); it != m_listed.end() && it->second.startedUnticked) {
      found.insert(name);
    }
  }
  return found;
}

std::uint64_t CPluginFileList::ListedBytes(const catalogue::FileNameList& names) const {
  std::uint64_t bytes = 0;
  std::lock_guard lock(m_listedMutex);
  for (const std::u16string& name : names) {
    if (const auto it = m_listed.find(name); it != m_listed.end()) bytes += it->second.bytes;
  }
  return bytes;
}

std::unordered_map<std::u16string, platform::FileId> CPluginFileList::ListedIds(
    const catalogue::FileNameList& names) const {
  std::unordered_map<std::u16string, platform::FileId> ids;
  std::lock_guard lock(m_listedMutex);
  for (const std::u16string& name : names) {
    if (const auto it = m_listed.find(name); it != m_listed.end() && it->second.id.Known()) {
      ids.emplace(name, it->second.id);
    }
  }
  return ids;
}

std::u16string CPluginFileList::RowReason(int row, std::u16string* name) {
  if (row < 0 || !GetRowName(row, name)) return {};
  const auto it = m_notes.find(*name);
  return it == m_notes.end() ? std::u16string() : it->second.reason;
}

CPluginFileList::Tally CPluginFileList::CountTicks(
    const std::function<bool(std::u16string_view)>& qualifies) {
  Tally tally;
  const int count = m_listView->GetItemCount();
  std::vector<ui::ListView::ItemRead> rows;
  for (int row = 0; row < count;) {
    rows.clear();
    const int read = m_listView->GetItems(row, std::min(kRowsPerRead, count - row), 0,
                                          kRowNameCapacity, ui::kStateImageMask, &rows);
    if (read == 0) break;
    for (const ui::ListView::ItemRead& item : rows) {
      ++tally.rows;
      if ((item.state & ui::kStateImageMask) == ui::kStateUnchecked)
        continue;  // as packing reads it
      ++tally.ticked;
      if (const auto it = m_notes.find(item.text); it != m_notes.end()) {
        tally.tickedBytes += it->second.facts.bytes;
      }
      if (tally.firstQualifying.empty() && qualifies(item.text)) tally.firstQualifying = item.text;
    }
    row += read;
  }
  return tally;
}

void CPluginFileList::SetStartingTick(int row, catalogue::WalkedFile& file) {
  SetCheck(row, file.tick.ticked);
  RowNote& note = m_notes[file.name];
  note.facts = {file.bytes,        file.modified,    file.tick.reason,
                file.unreadFolder, file.folderError, std::nullopt};
  note.reason = file.tick.ticked ? std::u16string() : catalogue::ReasonText(file.tick.reason);
  // The row holds copies already: the walk's own are not needed again.
  note.texts = {std::move(file.sizeText), std::move(file.dateText)};
  note.walkNumber = m_walkNumber;
  ShowNote(row, note);
}

void CPluginFileList::ShowNote(int row, const RowNote& note) {
  const std::u16string size = catalogue::ByteSizeText(note.facts.bytes);
  m_listView->SetItemNote(row, note.reason.empty() ? size : note.reason + u"\n" + size);
}

void CPluginFileList::UntickWindowsName(int row, const catalogue::WindowsNameIssue& issue) {
  RowNote& note = m_notes[issue.name];
  note.facts.windowsName = issue;
  if (m_listView->GetItemState(row, ui::kStateImageMask) == ui::kStateUnchecked) return;
  SetCheck(row, false);
  note.facts.reason = catalogue::WindowsNameReason(issue);
  note.reason = catalogue::ReasonText(note.facts.reason);
  ShowNote(row, note);
}

const CPluginFileList::RowFacts* CPluginFileList::FactsOf(std::u16string_view name) const {
  const auto note = m_notes.find(name);
  return note == m_notes.end() ? nullptr : &note->second.facts;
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

void CPluginFileList::AddFileRow(int row, const catalogue::WalkedFile& file) {
  m_listView->InsertItem(row, file.name);
  m_listView->SetItemText(row, 1, file.sizeText);
  m_listView->SetItemText(row, 2, file.dateText);
}

bool CPluginFileList::GetRowName(int row, std::u16string* name, int capacity) {
  return m_listView->GetItemText(row, 0, capacity, name);
}

void CPluginFileList::SetCheck(int row, bool checked) {
  m_listView->SetItemState(row, checked ? ui::kStateChecked : ui::kStateUnchecked,
                           ui::kStateImageMask);
}
