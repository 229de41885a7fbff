#include "ui/win32/win32_list_view.h"

#include <commctrl.h>

#include <string>

#include "ui/win32/win32_text.h"

namespace ui::win32 {
namespace {

// LVM_GETITEMW into a buffer of capacity units: the control cuts the text to capacity - 1.
bool ReadCell(HWND list, int row, int column, int capacity, std::u16string* text) {
  std::wstring buffer(static_cast<std::size_t>(capacity), L'\0');
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = buffer.data();
  item.cchTextMax = capacity;
  if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return false;
  // The control may answer with a text of its own instead of filling the buffer.
  *text = ToU16(item.pszText == nullptr ? std::wstring_view() : std::wstring_view(item.pszText));
  if (static_cast<int>(text->size()) >= capacity)
    text->resize(static_cast<std::size_t>(capacity - 1));
  return true;
}

bool HasColumn(HWND list, int column) {
  if (column < 0) return false;
  LVCOLUMNW query{};
  query.mask = LVCF_WIDTH;
  return SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                      reinterpret_cast<LPARAM>(&query)) != 0;
}

}  // namespace

Win32ListView::Win32ListView(std::shared_ptr<DialogHandle> dialog, HWND list)
    : m_dialog(std::move(dialog)), m_list(list) {}

HWND Win32ListView::Window() const { return m_dialog->Get() ? m_list : nullptr; }

LRESULT Win32ListView::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
  const HWND list = Window();
  // A control that went between the check and the call answers 0, as a gone one should.
  return list ? SendMessageW(list, message, wParam, lParam) : 0;
}

int Win32ListView::GetItemCount() { return static_cast<int>(Send(LVM_GETITEMCOUNT, 0, 0)); }

int Win32ListView::InsertItem(int index, std::u16string_view text) {
  // The control would append a row asked for past the end; the seam refuses it.
  if (index < 0 || index > GetItemCount()) return -1;
  std::wstring wide = ToWide(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.pszText = wide.data();
  item.lParam = m_dialog->Notes().NewKey();
  const HWND list = Window();
  if (list == nullptr) return -1;
  return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool Win32ListView::SetItemText(int row, int column, std::u16string_view text) {
  const HWND list = Window();
  // Row -1 would address every row.
  if (list == nullptr || row < 0 || !HasColumn(list, column)) return false;
  std::wstring wide = ToWide(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = wide.data();
  return SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool Win32ListView::GetItemText(int row, int column, int capacity, std::u16string* text) {
  text->clear();
  const HWND list = Window();
  if (list == nullptr || row < 0 || capacity <= 0 || !HasColumn(list, column)) return false;
  if (row >= static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0))) return false;
  return ReadCell(list, row, column, capacity, text);
}

bool Win32ListView::DeleteItem(int row) {
  if (row < 0) return false;
  const LPARAM key = RowKey(row);
  if (Send(LVM_DELETEITEM, static_cast<WPARAM>(row), 0) == 0) return false;
  m_dialog->Notes().Erase(m_list, key);
  m_rowsWentWhileHeld = true;
  return true;
}

bool Win32ListView::DeleteAllItems() {
  if (Send(LVM_DELETEALLITEMS, 0, 0) == 0) return false;
  m_dialog->Notes().Clear(m_list);
  m_rowsWentWhileHeld = true;
  return true;
}

bool Win32ListView::SetItemState(int row, std::uint32_t state, std::uint32_t mask) {
  // Row -1 would set every row.
  if (row < 0 || row >= GetItemCount()) return false;
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  return Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

std::uint32_t Win32ListView::GetItemState(int row, std::uint32_t mask) {
  if (row < 0) return 0;
  return static_cast<std::uint32_t>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(row), mask));
}

int Win32ListView::GetFocusedItem() {
  int row = static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (row < 0)
    row = static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return row < 0 ? -1 : row;
}

void Win32ListView::SetRedraw(bool redraw) {
  const HWND list = Window();
  if (list == nullptr) return;
  if (!redraw) m_rowsWentWhileHeld = false;
  SendMessageW(list, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
  if (!redraw) return;
  // The control asks to be erased as drawing comes back, which shows it blank until the rows are
  // painted again. Rows that only came or changed are painted over the old ones instead: the
  // erase goes with the pending paint and the whole list is marked to be painted afresh. Where
  // rows went, their place must be cleared, so the erase stays.
  if (!m_rowsWentWhileHeld) RedrawWindow(list, nullptr, nullptr, RDW_VALIDATE | RDW_NOERASE);
  RedrawWindow(list, nullptr, nullptr,
               RDW_INVALIDATE | RDW_FRAME | (m_rowsWentWhileHeld ? RDW_ERASE : RDW_NOERASE));
}

bool Win32ListView::SetItemNote(int row, std::u16string_view note) {
  const HWND list = Window();
  if (list == nullptr || row < 0 || row >= GetItemCount()) return false;
  LPARAM key = RowKey(row);
  if (key == 0) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = key = m_dialog->Notes().NewKey();
    if (!SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return false;
  }
  m_dialog->Notes().Set(list, key, ToWide(note));
  return true;
}

LPARAM Win32ListView::RowKey(int row) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  return Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.lParam : 0;
}

int Win32ListView::GetItems(int first, int count, int column, int capacity, std::uint32_t mask,
                            std::vector<ItemRead>* items) {
  int read = 0;
  // One sent message for the lot: on the window's thread each LVM_* call is a plain call.
  m_dialog->RunOnWindowThread([&](HWND) {
    if (first < 0 || capacity <= 0 || !HasColumn(m_list, column)) return;
    const int rows = static_cast<int>(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    for (; read < count && first + read < rows; ++read) {
      ItemRead item;
      ReadCell(m_list, first + read, column, capacity, &item.text);
      item.state = static_cast<std::uint32_t>(
          SendMessageW(m_list, LVM_GETITEMSTATE, static_cast<WPARAM>(first + read), mask));
      items->push_back(std::move(item));
    }
  });
  return read;
}

bool Win32ListView::InsertColumn(int position, std::u16string_view heading, int width) {
  const HWND list = Window();
  if (list == nullptr || position < 0) return false;
  std::wstring wide = ToWide(heading);
  LVCOLUMNW column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = wide.data();
  return SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(position),
                      reinterpret_cast<LPARAM>(&column)) >= 0;
}

bool Win32ListView::SetColumnWidth(int position, int width) {
  if (position < 0) return false;
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = width;
  return Send(LVM_SETCOLUMNW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&column)) !=
         0;
}

int Win32ListView::GetStringWidth(std::u16string_view text) {
  const std::wstring wide = ToWide(text);
  return static_cast<int>(Send(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

// Info tips carry the rows' notes, and double buffering keeps the list from going blank as rows
// go in; both are the backend's own, so the seam neither sets nor sees them.
constexpr DWORD kBackendListStyles = LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER;

std::uint32_t Win32ListView::GetExtendedStyle() {
  return static_cast<std::uint32_t>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)) & ~kBackendListStyles;
}

bool Win32ListView::SetExtendedStyle(std::uint32_t style) {
  if (Window() == nullptr) return false;
  // A mask of 0 replaces every bit; the answer is the previous style, which may be 0.
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style | kBackendListStyles));
  return true;
}

}  // namespace ui::win32
