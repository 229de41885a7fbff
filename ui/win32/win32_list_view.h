// The seam's ListView over a SysListView32 control, through its LVM_* messages. A list view
// answers sent messages from any thread, so each request is one SendMessageW; a long read goes
// to the window's thread as one request instead.
#ifndef FERROBOX_UI_WIN32_WIN32_LIST_VIEW_H_
#define FERROBOX_UI_WIN32_WIN32_LIST_VIEW_H_

#include <windows.h>

#include <memory>

#include "ui/win32/win32_dialog.h"
#include "window/window_services.h"

namespace ui::win32 {

class Win32ListView : public ListView {
 public:
  // list: the control, a child of the dialog behind dialog.
  Win32ListView(std::shared_ptr<DialogHandle> dialog, HWND list);

  int GetItemCount() override;
  int InsertItem(int index, std::u16string_view text) override;
  bool SetItemText(int row, int column, std::u16string_view text) override;
  bool GetItemText(int row, int column, int capacity, std::u16string* text) override;
  bool DeleteItem(int row) override;
  bool DeleteAllItems() override;
  bool SetItemState(int row, std::uint32_t state, std::uint32_t mask) override;
  std::uint32_t GetItemState(int row, std::uint32_t mask) override;
  bool SetItemNote(int row, std::u16string_view note) override;
  int GetFocusedItem() override;
  void SetRedraw(bool redraw) override;
  int GetItems(int first, int count, int column, int capacity, std::uint32_t mask,
               std::vector<ItemRead>* items) override;
  bool InsertColumn(int position, std::u16string_view heading, int width) override;
  bool SetColumnWidth(int position, int width) override;
  int GetStringWidth(std::u16string_view text) override;
  std::uint32_t GetExtendedStyle() override;
  bool SetExtendedStyle(std::uint32_t style) override;

 private:
  // The control while its dialog exists, else null.
  HWND Window() const;
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;
  // The row's key into the dialog's notes; 0 for no row or a row inserted without one.
  LPARAM RowKey(int row) const;

  std::shared_ptr<DialogHandle> m_dialog;
  HWND m_list;
  // Rows were deleted since drawing was last held (UI thread only).
  bool m_rowsWentWhileHeld = false;
};

}  // namespace ui::win32

#endif  // FERROBOX_UI_WIN32_WIN32_LIST_VIEW_H_
