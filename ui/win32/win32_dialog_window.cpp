#include "ui/win32/win32_dialog_window.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "ui/win32/win32_dpi.h"
#include "ui/win32/win32_list_view.h"
#include "ui/win32/win32_text.h"

namespace ui::win32 {
namespace {

// The rectangle to centre on: the owner's window while it is shown, else the work area of the
// monitor the dialog is on; the dialog is kept inside that work area.
void CenterOnOwnerOrWorkArea(HWND window) {
  RECT dialog;
  if (!GetWindowRect(window, &dialog)) return;
  const HWND owner = GetWindow(window, GW_OWNER);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT area = monitor.rcWork;
  RECT center = area;
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &center);
  const LONG width = dialog.right - dialog.left;
  const LONG height = dialog.bottom - dialog.top;
  LONG left = (center.left + center.right - width) / 2;
  LONG top = (center.top + center.bottom - height) / 2;
  if (left + width > area.right) left = area.right - width;
  if (left < area.left) left = area.left;
  if (top + height > area.bottom) top = area.bottom - height;
  if (top < area.top) top = area.top;
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Win32DialogWindow::Win32DialogWindow(std::shared_ptr<DialogHandle> handle, HINSTANCE module)
    : m_handle(std::move(handle)), m_module(module) {}

Win32DialogWindow::~Win32DialogWindow() {
  // Only ever destroyed after the window that showed the icons.
  if (m_bigIcon) DestroyIcon(m_bigIcon);
  if (m_smallIcon) DestroyIcon(m_smallIcon);
}

bool Win32DialogWindow::SetItemText(int controlId, std::u16string_view text) {
  const HWND window = m_handle->Get();
  if (window == nullptr) return false;
  return SetDlgItemTextW(window, controlId, ToWide(text).c_str()) != FALSE;
}

std::u16string Win32DialogWindow::GetItemText(int controlId, int capacity) {
  const HWND window = m_handle->Get();
  if (window == nullptr || capacity <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<std::size_t>(capacity), L'\0');
  const UINT length = GetDlgItemTextW(window, controlId, buffer.data(), capacity);
  return ToU16(std::wstring_view(buffer.data(), length));
}

namespace {

HWND ProgressBar(HWND window, int controlId) {
  const HWND control = GetDlgItem(window, controlId);
  if (control == nullptr) return nullptr;
  wchar_t className[32] = {};
  GetClassNameW(control, className, 32);
  return lstrcmpiW(className, PROGRESS_CLASSW) == 0 ? control : nullptr;
}

}  // namespace

bool Win32DialogWindow::SetItemProgress(int controlId, int position) {
  const HWND window = m_handle->Get();
  const HWND bar = window ? ProgressBar(window, controlId) : nullptr;
  if (bar == nullptr) return false;
  // The range is set with each position: the template cannot give it.
  SendMessageW(bar, PBM_SETRANGE32, 0, kProgressRange);
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, 0, kProgressRange)), 0);
  return true;
}

bool Win32DialogWindow::ShowItem(int controlId, bool show) {
  const HWND window = m_handle->Get();
  const HWND control = window ? GetDlgItem(window, controlId) : nullptr;
  if (control == nullptr) return false;
  ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
  return true;
}

int Win32DialogWindow::GetItemProgress(int controlId) {
  const HWND window = m_handle->Get();
  const HWND bar = window ? ProgressBar(window, controlId) : nullptr;
  if (bar == nullptr) return -1;
  return static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
}

bool Win32DialogWindow::SetTimer(int timerId, int periodMs) {
  bool started = false;
  // A timer belongs to the thread of its window: only that thread may start or stop it.
  m_handle->RunOnWindowThread([&](HWND window) {
    started = ::SetTimer(window, static_cast<UINT_PTR>(timerId), static_cast<UINT>(periodMs),
                         nullptr) != 0;
  });
  return started;
}

bool Win32DialogWindow::KillTimer(int timerId) {
  bool stopped = false;
  m_handle->RunOnWindowThread(
      [&](HWND window) { stopped = ::KillTimer(window, static_cast<UINT_PTR>(timerId)) != 0; });
  return stopped;
}

bool Win32DialogWindow::EndDialog(int code) {
  bool ended = false;
  // EndDialog from another thread would not wake the modal loop; and the first code stands.
  m_handle->RunOnWindowThread([&](HWND window) {
    ended = m_handle->MarkEnded(code) && ::EndDialog(window, code) != FALSE;
  });
  return ended;
}

bool Win32DialogWindow::PostTabKey() {
  const HWND window = m_handle->Get();
  if (window == nullptr) return false;
  // The modal loop's IsDialogMessageW treats it as the Tab key: WM_NEXTDLGCTL, focus moves on.
  return PostMessageW(window, WM_KEYDOWN, VK_TAB, 9) != FALSE;
}

bool Win32DialogWindow::CenterWindow() {
  return m_handle->RunOnWindowThread(&CenterOnOwnerOrWorkArea);
}

bool Win32DialogWindow::SetIcon(int iconId) {
  bool set = false;
  m_handle->RunOnWindowThread([&](HWND window) {
    m_iconId = iconId;
    set = ApplyIcon(window, WindowDpi(window));
  });
  return set;
}

void Win32DialogWindow::OnDpiChanged(UINT dpi) {
  if (const HWND window = m_handle->Get(); window != nullptr && m_iconId != 0) {
    ApplyIcon(window, dpi);
  }
}

bool Win32DialogWindow::ApplyIcon(HWND window, UINT dpi) {
  // At the monitor's own sizes: a 32-pixel icon stretched to 48 is blurred.
  const auto load = [&](int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageW(m_module, MAKEINTRESOURCEW(m_iconId), IMAGE_ICON,
                                         MetricForDpi(widthMetric, dpi),
                                         MetricForDpi(heightMetric, dpi), LR_DEFAULTCOLOR));
  };
  const HICON big = load(SM_CXICON, SM_CYICON);
  const HICON small = load(SM_CXSMICON, SM_CYSMICON);
  if (big == nullptr || small == nullptr) {
    if (big) DestroyIcon(big);
    if (small) DestroyIcon(small);
    return false;
  }
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (m_bigIcon) DestroyIcon(m_bigIcon);
  if (m_smallIcon) DestroyIcon(m_smallIcon);
  m_bigIcon = big;
  m_smallIcon = small;
  return true;
}

std::shared_ptr<ListView> Win32DialogWindow::GetListView(int controlId) {
  const HWND window = m_handle->Get();
  if (window == nullptr) return nullptr;
  const HWND control = GetDlgItem(window, controlId);
  if (control == nullptr) return nullptr;
  wchar_t className[32] = {};
  GetClassNameW(control, className, 32);
  if (lstrcmpiW(className, WC_LISTVIEWW) != 0) return nullptr;
  return std::make_shared<Win32ListView>(m_handle, control);
}

}  // namespace ui::win32
