// The notes of a dialog's list rows, shown in the list's info tip below the row's name. A list
// view keeps no text per row besides its cells, so each row carries a key of ours in its item
// data, which moves with the row, and the text lives here. Shared by the dialog's procedure, which
// answers LVN_GETINFOTIPW, and the list's handles, which may run on other threads.
#ifndef FERROBOX_UI_WIN32_WIN32_ITEM_NOTES_H_
#define FERROBOX_UI_WIN32_WIN32_ITEM_NOTES_H_

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <mutex>
#include <string>

namespace ui::win32 {

class ItemNotes {
 public:
  // A key for a new row of list; never 0, which rows inserted without one have.
  LPARAM NewKey();
  // An empty note removes the key's note.
  void Set(HWND list, LPARAM key, std::wstring note);
  void Erase(HWND list, LPARAM key);
  void Clear(HWND list);

  // Appends the note of the tip's row to the text the list view filled in, on a line of its own,
  // cut to the tip's buffer. False when the row has no note. UI thread.
  bool AppendToTip(NMLVGETINFOTIPW* tip) const;

 private:
  mutable std::mutex m_mutex;
  LPARAM m_lastKey = 0;
  std::map<HWND, std::map<LPARAM, std::wstring>> m_notes;
};

}  // namespace ui::win32

#endif  // FERROBOX_UI_WIN32_WIN32_ITEM_NOTES_H_
