/*
 * Serves list requests from a vector of rows, each with its cells, state bits and note, beside a
 * vector of column widths. A request takes the mutex and has its indexes checked before it touches
 * a row. The mutex is not recursive, so these methods share the unlocked HasRow and must not call
 * one another. Columns come before cell texts, since a cell is reachable only under an existing
 * column. Close is final: nothing clears its flag.
 */
#include "window/memory_list_view.h"

#include <algorithm>
#include <utility>

namespace ui {

bool MemoryListView::HasRow(int row) const {
  return !m_closed && row >= 0 && row < int(m_rows.size());
}

int MemoryListView::GetItemCount() {
  std::lock_guard lock(m_mutex);
  // Needs no look at m_closed: Close empties the rows and InsertItem then refuses new ones, so
  // this is 0.
  return int(m_rows.size());
}

int MemoryListView::InsertItem(int index, std::u16string_view text) {
  std::lock_guard lock(m_mutex);
  if (m_closed || index < 0 || index > int(m_rows.size())) return -1;
  Row row;
  // At least one cell even before a column exists, because the text goes into cell 0 and FindItem
  // reads that cell unchecked.
  row.cells.resize(std::max<std::size_t>(m_columnWidths.size(), 1));
  row.cells[0] = text;
  // With check boxes a new row has a clear one.
  if (m_extendedStyle & kListCheckBoxes) row.state = kStateUnchecked;
  m_rows.insert(m_rows.begin() + index, std::move(row));
  return index;
}

bool MemoryListView::SetItemText(int row, int column, std::u16string_view text) {
  std::lock_guard lock(m_mutex);
  if (!HasRow(row) || column < 0 || column >= int(m_columnWidths.size())) return false;
  std::vector<std::u16string>& cells = m_rows[std::size_t(row)].cells;
  if (cells.size() <= std::size_t(column)) cells.resize(std::size_t(column) + 1);
  cells[std::size_t(column)] = text;
  return true;
}

bool MemoryListView::GetItemText(int row, int column, int capacity, std::u16string* text) {
  std::lock_guard lock(m_mutex);
  text->clear();
  // A capacity of 0 must be refused, as capacity - 1 would turn into the largest size_t and substr
  // would return the whole text. Capacity 1 succeeds with an empty text.
  if (!HasRow(row) || column < 0 || column >= int(m_columnWidths.size()) || capacity <= 0) {
    return false;
  }
  const std::vector<std::u16string>& cells = m_rows[std::size_t(row)].cells;
  if (std::size_t(column) < cells.size()) {
    *text = cells[std::size_t(column)].substr(0, std::size_t(capacity - 1));
  }
  return true;
}

bool MemoryListView::DeleteItem(int row) {
  std::lock_guard lock(m_mutex);
  if (!HasRow(row)) return false;
  m_rows.erase(m_rows.begin() + row);
  return true;
}

bool MemoryListView::DeleteAllItems() {
  std::lock_guard lock(m_mutex);
  if (m_closed) return false;
  m_rows.clear();
  return true;
}

bool MemoryListView::SetItemState(int row, std::uint32_t state, std::uint32_t mask) {
  std::lock_guard lock(m_mutex);
  if (!HasRow(row)) return false;
  std::uint32_t& bits = m_rows[std::size_t(row)].state;
  // Bits outside mask survive. The old box index is cleared first: 0x1000 set to 0x2000 under mask
  // 0xF000 gives 0x2000, not 0x3000.
  bits = (bits & ~mask) | (state & mask);
  return true;
}

std::uint32_t MemoryListView::GetItemState(int row, std::uint32_t mask) {
  std::lock_guard lock(m_mutex);
  return HasRow(row) ? m_rows[std::size_t(row)].state & mask : 0;
}

int MemoryListView::GetItems(int first, int count, int column, int capacity, std::uint32_t mask,
                             std::vector<ItemRead>* items) {
  // One lock spans the whole read, so the rows come from one moment, which the row-by-row default
  // cannot promise.
  std::lock_guard lock(m_mutex);
  if (column < 0 || column >= int(m_columnWidths.size()) || capacity <= 0) return 0;
  int read = 0;
  // From row 1 of 3 with count 10, rows 1 and 2 are read and HasRow(3) stops the loop, returning
  // 2.
  for (; read < count && HasRow(first + read); ++read) {
    const Row& row = m_rows[std::size_t(first) + std::size_t(read)];
    ItemRead item;
    if (std::size_t(column) < row.cells.size()) {
      item.text = row.cells[std::size_t(column)].substr(0, std::size_t(capacity - 1));
    }
    item.state = row.state & mask;
    items->push_back(std::move(item));
  }
  return read;
}

bool MemoryListView::SetItemNote(int row, std::u16string_view note) {
  std::lock_guard lock(m_mutex);
  if (!HasRow(row)) return false;
  m_rows[std::size_t(row)].note = note;
  return true;
}

bool MemoryListView::InsertColumn(int position, std::u16string_view, int width) {
  std::lock_guard lock(m_mutex);
  if (m_closed || position < 0) return false;
  position = std::min(position, int(m_columnWidths.size()));
  m_columnWidths.insert(m_columnWidths.begin() + position, width);
  // Each row's cells shift with the widths, so an existing column keeps its texts at its new
  // index.
  for (Row& row : m_rows) {
    if (std::size_t(position) <= row.cells.size()) {
      row.cells.insert(row.cells.begin() + position, std::u16string());
    }
  }
  return true;
}

bool MemoryListView::SetColumnWidth(int position, int width) {
  std::lock_guard lock(m_mutex);
  if (m_closed || position < 0 || position >= int(m_columnWidths.size())) return false;
  m_columnWidths[std::size_t(position)] = width;
  return true;
}

int MemoryListView::GetStringWidth(std::u16string_view text) {
  std::lock_guard lock(m_mutex);
  return m_closed ? 0 : int(text.size());
}

std::uint32_t MemoryListView::GetExtendedStyle() {
  std::lock_guard lock(m_mutex);
  return m_closed ? 0 : m_extendedStyle;
}

bool MemoryListView::SetExtendedStyle(std::uint32_t style) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return false;
  // Rows already present keep their state; only rows inserted later start with a clear box.
  m_extendedStyle = style;
  return true;
}

int MemoryListView::FindItem(std::u16string_view name) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return -1;
  // The index holds only while no other request inserts or deletes rows, as the lock ends with
  // this call.
  const auto row = std::find_if(m_rows.begin(), m_rows.end(),
                                [name](const Row& r) { return r.cells[0] == name; });
  return row == m_rows.end() ? -1 : int(row - m_rows.begin());
}

std::u16string MemoryListView::GetItemNote(int row) {
  std::lock_guard lock(m_mutex);
  return HasRow(row) ? m_rows[std::size_t(row)].note : std::u16string();
}

void MemoryListView::Close() {
  std::lock_guard lock(m_mutex);
  m_closed = true;
  m_rows.clear();
}

}  // namespace ui
