#include "catalogue/plugin_file_list.h"

#include <algorithm>
#include <set>
#include <vector>

#include "catalogue/exclusion_rules.h"
#include "catalogue/file_texts.h"

namespace {

constexpr char16_t kWalkPattern[] = u"*.*";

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
  const std::u16string headings[] = {kNameHeading, kSizeHeading, kDateHeading};
  for (int position = 0; position < 3; ++position) {
    const int width = m_listView->GetStringWidth(headings[position]) + kHeadingPadding;
    m_listView->InsertColumn(position, headings[position], width);
  }
  m_listView->SetColumnWidth(0, kNameWidth);
  m_listView->SetColumnWidth(2, kDateWidth);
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
  CRecursiveFind find(m_enumerator);
  find.Begin(folder, kWalkPattern);
  FoundFile found;
  for (int row = 0; find.Next(&found); ++row) {
    AddFileRow(row, found);
    SetCheck(row, PassesExclusionRules(found.cFileName));
  }
  return true;
}

bool CPluginFileList::Refresh() {
  std::u16string folder;
  GetFolder(&folder);
  if (folder.empty()) return false;

  // Looked up by the walk's names without making a string of each.
  std::set<std::u16string, std::less<>> listed;
  const int count = m_listView->GetItemCount();
  std::vector<ui::ListView::ItemRead> rows;
  for (int row = 0; row < count;) {
    rows.clear();
    const int read = m_listView->GetItems(row, std::min(kRowsPerRead, count - row), 0,
                                          kRowNameCapacity, 0, &rows);
    if (read == 0) break;
    for (ui::ListView::ItemRead& item : rows) listed.insert(std::move(item.text));
    row += read;
  }

  CRecursiveFind find(m_enumerator);
  find.Begin(folder, kWalkPattern);
  FoundFile found;
  for (int ordinal = 0; find.Next(&found); ++ordinal) {
    auto known = listed.find(std::u16string_view(found.cFileName));
    if (known != listed.end()) {
      listed.erase(known);
      continue;
    }
    // Vanished rows are still in place here, so the ordinal never exceeds the row count.
    AddFileRow(ordinal, found);
    SetCheck(ordinal, PassesExclusionRules(found.cFileName));
  }

  // Every listed file found again (the usual case): no row to look at.
  std::u16string name;
  for (int row = 0; !listed.empty() && row < m_listView->GetItemCount();) {
    auto vanished = GetRowName(row, &name) ? listed.find(name) : listed.end();
    if (vanished != listed.end()) {
      m_listView->DeleteItem(row);
    } else {
      ++row;
    }
  }
  return true;
}

bool CPluginFileList::SetAllChecks(bool checked) {
  const int count = m_listView->GetItemCount();
  for (int row = 0; row < count; ++row) SetCheck(row, checked);
  return true;
}

bool CPluginFileList::GetCheckedNames(FileNameList* names) {
  const int count = m_listView->GetItemCount();
  std::vector<ui::ListView::ItemRead> rows;
  for (int row = 0; row < count;) {
    rows.clear();
    // A later scan may have removed rows since the count was taken: the read then stops short.
    const int read = m_listView->GetItems(row, std::min(kRowsPerRead, count - row), 0,
                                          kRowNameCapacity, ui::kStateImageMask, &rows);
    if (read == 0) break;
    for (ui::ListView::ItemRead& item : rows) {
      const bool ticked = (int(item.state >> 12) - 1) != 0;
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

bool CPluginFileList::AddFileRow(int row, const FoundFile& file) {
  m_listView->InsertItem(row, file.cFileName);
  m_listView->SetItemText(row, 1, SizeText(file));
  m_listView->SetItemText(row, 2, DateText(file));
  return true;
}

bool CPluginFileList::GetRowName(int row, std::u16string* name, int capacity) {
  return m_listView->GetItemText(row, 0, capacity, name);
}

void CPluginFileList::SetCheck(int row, bool checked) {
  m_listView->SetItemState(row, checked ? ui::kStateChecked : ui::kStateUnchecked,
                           ui::kStateImageMask);
}
