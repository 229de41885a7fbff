/*
 * Holds note texts in a map from list window to row key, and joins a row's text to its info tip. A
 * key handed out here is stored in the row, read back from the list when a tip is wanted, and
 * looked up in the map. One mutex guards both the counter and the map.
 */
#include "ui/win32/win32_item_notes.h"

#include <algorithm>
#include <cwchar>

namespace ui::win32 {

LPARAM ItemNotes::NewKey() {
  std::lock_guard lock(m_mutex);
  return ++m_lastKey;
}

void ItemNotes::Set(HWND list, LPARAM key, std::wstring note) {
  std::lock_guard lock(m_mutex);
  if (note.empty()) {
    // Looked up with find, since operator[] would add an empty map for a list without notes.
    if (auto notes = m_notes.find(list); notes != m_notes.end()) notes->second.erase(key);
    return;
  }
  m_notes[list][key] = std::move(note);
}

void ItemNotes::Erase(HWND list, LPARAM key) { Set(list, key, {}); }

void ItemNotes::Clear(HWND list) {
  std::lock_guard lock(m_mutex);
  m_notes.erase(list);
}

bool ItemNotes::AppendToTip(NMLVGETINFOTIPW* tip) const {
  if (tip == nullptr || tip->pszText == nullptr || tip->cchTextMax <= 0 || tip->iItem < 0) {
    return false;
  }
  // The row's key from the list itself: the notification's copy is not filled in every version.
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = tip->iItem;
  if (!SendMessageW(tip->hdr.hwndFrom, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) {
    return false;
  }
  std::wstring note;
  {
    // Taken only after the list has answered, and held just long enough to copy the note.
    std::lock_guard lock(m_mutex);
    const auto notes = m_notes.find(tip->hdr.hwndFrom);
    if (notes == m_notes.end()) return false;
    const auto found = notes->second.find(item.lParam);
    if (found == notes->second.end()) return false;
    note = found->second;
  }
  const std::size_t capacity = static_cast<std::size_t>(tip->cchTextMax);
  std::wstring text(tip->pszText, wcsnlen(tip->pszText, capacity));
  if (!text.empty()) text += L"\r\n";
  text += note;
  // One unit stays free for the NUL: with a capacity of 10, "abc" and the note "defghi" make 11
  // units and are cut to 9, ending in "defg".
  text.resize(std::min(text.size(), capacity - 1));
  std::copy(text.begin(), text.end(), tip->pszText);
  tip->pszText[text.size()] = L'\0';
  return true;
}

}  // namespace ui::win32
