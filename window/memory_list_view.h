// MemoryListView: a ListView kept in memory, with no window, for a front end that shows the
// file list in its own way (the command line prints it). Rows, cells, tick marks and notes are
// kept as the seam describes them; text widths count code units. Shared like every list handle.
// Any thread: each request holds the list's lock. After Close() the list behaves as one whose
// window went.
#ifndef FERROBOX_WINDOW_MEMORY_LIST_VIEW_H_
#define FERROBOX_WINDOW_MEMORY_LIST_VIEW_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "window/window_services.h"

namespace ui {

class MemoryListView : public ListView {
 public:
  int GetItemCount() override;
  int InsertItem(int index, std::u16string_view text) override;
  bool SetItemText(int row, int column, std::u16string_view text) override;
  bool GetItemText(int row, int column, int capacity, std::u16string* text) override;
  bool DeleteItem(int row) override;
  bool DeleteAllItems() override;
  bool SetItemState(int row, std::uint32_t state, std::uint32_t mask) override;
  std::uint32_t GetItemState(int row, std::uint32_t mask) override;
  int GetItems(int first, int count, int column, int capacity, std::uint32_t mask,
               std::vector<ItemRead>* items) override;
  bool SetItemNote(int row, std::u16string_view note) override;
  bool InsertColumn(int position, std::u16string_view heading, int width) override;
  bool SetColumnWidth(int position, int width) override;
  int GetStringWidth(std::u16string_view text) override;
  std::uint32_t GetExtendedStyle() override;
  bool SetExtendedStyle(std::uint32_t style) override;

  // The first row whose column-0 text is name, as an index; -1 when there is none.
  int FindItem(std::u16string_view name);

  // The row's note; empty when it has none or does not exist.
  std::u16string GetItemNote(int row);

  // Ends the list: its rows go and every later request does nothing.
  void Close();

 private:
  struct Row {
    std::vector<std::u16string> cells;  // one per column; column 0 is the row's name
    std::uint32_t state = 0;
    std::u16string note;
  };
  bool HasRow(int row) const;  // REQUIRES: m_mutex held

  std::mutex m_mutex;
  std::vector<Row> m_rows;
  std::vector<int> m_columnWidths;
  std::uint32_t m_extendedStyle = 0;
  bool m_closed = false;
};

}  // namespace ui

#endif  // FERROBOX_WINDOW_MEMORY_LIST_VIEW_H_
