/*
 * Runs a CPluginFileList over an in-memory list view and reads the outcome back from that view.
 * The constructor does the whole scan; afterwards Rows, SetTick and TickedNames work on the same
 * view, so a tick set here shows in later reads.
 */
#include "cli/listed_folder.h"

#include <algorithm>

#include "platform/process.h"
#include "platform/text.h"

namespace cli {

int ListRowLimit() {
  std::u16string value;
  if (!platform::EnvironmentValue(u"FERROBOX_ROW_LIMIT", &value) || value.empty()) {
    return CPluginFileList::kDefaultRowLimit;
  }
  long long limit = 0;
  for (const char16_t c : value) {
    // One character that is not a digit, a sign or blank included, discards the whole value.
    if (c < u'0' || c > u'9') return CPluginFileList::kDefaultRowLimit;
    // Capping at every step keeps a long run of digits from overflowing and the result from
    // exceeding the default. "0050" goes 0, 0, 5, 50.
    limit = std::min<long long>(limit * 10 + (c - u'0'), CPluginFileList::kDefaultRowLimit);
  }
  return limit > 0 ? int(limit) : CPluginFileList::kDefaultRowLimit;
}

ListedFolder::ListedFolder(const std::u16string& folder) {
  // The view and the limit must be in place before ScanFolder, which fills the list.
  m_list.Init(m_view);
  m_list.SetRowLimit(ListRowLimit());
  m_list.ScanFolder(folder);
}

std::vector<ListedFolder::Row> ListedFolder::Rows() {
  std::vector<Row> rows;
  const int count = m_view->GetItemCount();
  std::vector<ui::ListView::ItemRead> names, sizes, dates;
  m_view->GetItems(0, count, 0, CPluginFileList::kRowNameCapacity, ui::kStateImageMask, &names);
  m_view->GetItems(0, count, 1, CPluginFileList::kRowNameCapacity, 0, &sizes);
  m_view->GetItems(0, count, 2, CPluginFileList::kRowNameCapacity, 0, &dates);
  rows.reserve(names.size());
  // The three reads cover the same range, so index i is the same row in each.
  for (std::size_t i = 0; i < names.size(); ++i) {
    Row row{std::move(names[i].text), std::move(sizes[i].text), std::move(dates[i].text),
            (names[i].state & ui::kStateImageMask) != ui::kStateUnchecked, nullptr};
    // Looks up by row.name because names[i].text has been moved from. The pointer leads into
    // m_list's facts, so rows must not outlive this object.
    row.facts = m_list.FactsOf(row.name);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool ListedFolder::SetTick(std::u16string_view name, bool ticked) {
  const int row = m_view->FindItem(name);
  // The mask confines the change to the tick box bits; a negative row stops before the view is
  // touched.
  return row >= 0 && m_view->SetItemState(row, ticked ? ui::kStateChecked : ui::kStateUnchecked,
                                          ui::kStateImageMask);
}

catalogue::FileNameList ListedFolder::TickedNames() {
  catalogue::FileNameList names;
  m_list.GetCheckedNames(&names);
  return names;
}

std::unordered_map<std::u16string, platform::FileId> ListedFolder::ListedIds(
    const catalogue::FileNameList& names) const {
  return m_list.ListedIds(names);
}

}  // namespace cli
