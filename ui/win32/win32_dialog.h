// One modal dialog on the Win32 dialog manager: the template comes from the program's module,
// the dialog procedure hands WM_INITDIALOG, WM_COMMAND, WM_TIMER and WM_ENDSESSION to the dialog's
// logic, and the keys of its accelerator table as commands, answers its lists' info tips with the
// rows' notes, drops keys pressed before a nested dialog ended (they were meant for it), and leaves
// every other message to the dialog manager.
#ifndef FERROBOX_UI_WIN32_WIN32_DIALOG_H_
#define FERROBOX_UI_WIN32_WIN32_DIALOG_H_

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "ui/win32/win32_item_notes.h"
#include "window/window_services.h"

namespace ui::win32 {

// The dialog's window while it exists; null from WM_DESTROY on. Shared with every handle the
// dialog gives out, so that their requests do nothing once the window is gone.
class DialogHandle {
 public:
  HWND Get() const { return m_window.load(); }
  void Set(HWND window) { m_window.store(window); }

  // Runs request on the dialog's thread (a plain SendMessageW, so the caller waits for it).
  // False, without running it, when the window is gone.
  bool RunOnWindowThread(const std::function<void(HWND)>& request) const;

  // The dialog's end, on the window's thread only: the first code stands, so MarkEnded answers
  // false once the dialog has ended.
  bool MarkEnded(int code);
  std::optional<int> EndCode() const { return m_endCode; }

  // The notes of the dialog's list rows.
  ItemNotes& Notes() { return m_notes; }

 private:
  std::atomic<HWND> m_window{nullptr};
  ItemNotes m_notes;
  std::optional<int> m_endCode;
};

class Win32Dialog {
 public:
  Win32Dialog(DialogLogic& logic, HINSTANCE module);
  ~Win32Dialog();
  Win32Dialog(const Win32Dialog&) = delete;
  Win32Dialog& operator=(const Win32Dialog&) = delete;

  // DialogBoxParamW with the logic's template, owned by the active window. The EndDialog code,
  // or -1 when the dialog cannot be made.
  int Run();

  // Makes and shows the dialog without waiting, for tests: the caller's message loop runs it.
  // False when the dialog cannot be made. EndDialog then only hides the window; destroying the
  // Win32Dialog destroys it.
  bool Open();

  // The code the dialog ended with, once it has. UI thread.
  std::optional<int> EndCode() const { return m_handle->EndCode(); }

  // Every dialog of ours has this procedure, which is how the keyboard filter tells them apart.
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  INT_PTR Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool Deliver(MessageKind kind, int id, int code, int* result);

  DialogLogic& m_logic;
  HINSTANCE m_module;
  std::shared_ptr<DialogHandle> m_handle;
  std::shared_ptr<DialogWindow> m_window;
  UINT m_dpi = 0;  // of the monitor the window is on; UI thread
};

}  // namespace ui::win32

#endif  // FERROBOX_UI_WIN32_WIN32_DIALOG_H_
