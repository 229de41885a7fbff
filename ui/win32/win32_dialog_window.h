// The seam's DialogWindow over a Win32 dialog. Control texts go straight to the control with
// SetDlgItemTextW/GetDlgItemTextW from any thread; the requests that only the window's own thread
// may make (timers, ending the dialog, its position and icons) travel there as a sent message.
#ifndef FERROBOX_UI_WIN32_WIN32_DIALOG_WINDOW_H_
#define FERROBOX_UI_WIN32_WIN32_DIALOG_WINDOW_H_

#include <windows.h>

#include <memory>

#include "ui/win32/win32_dialog.h"
#include "window/window_services.h"

namespace ui::win32 {

class Win32DialogWindow : public DialogWindow {
 public:
  // module: where icons are loaded from.
  Win32DialogWindow(std::shared_ptr<DialogHandle> handle, HINSTANCE module);
  ~Win32DialogWindow() override;

  bool SetItemText(int controlId, std::u16string_view text) override;
  std::u16string GetItemText(int controlId, int capacity) override;
  bool SetItemProgress(int controlId, int position) override;
  int GetItemProgress(int controlId) override;
  bool ShowItem(int controlId, bool show) override;
  bool SetTimer(int timerId, int periodMs) override;
  bool KillTimer(int timerId) override;
  bool EndDialog(int code) override;
  bool PostTabKey() override;
  bool CenterWindow() override;
  bool SetIcon(int iconId) override;
  std::shared_ptr<ListView> GetListView(int controlId) override;

  // The window moved to a monitor of another DPI: the icon last set is loaded again at the sizes
  // of the new one. UI thread.
  void OnDpiChanged(UINT dpi);

 private:
  bool ApplyIcon(HWND window, UINT dpi);

  std::shared_ptr<DialogHandle> m_handle;
  HINSTANCE m_module;
  // The icons the window shows: they must live as long as it does.
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
  int m_iconId = 0;
};

}  // namespace ui::win32

#endif  // FERROBOX_UI_WIN32_WIN32_DIALOG_WINDOW_H_
