#include "ui/win32/win32_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <utility>

#include "ui/win32/win32_dialog_window.h"
#include "ui/win32/win32_dpi.h"
#include "ui/win32/win32_text.h"

namespace ui::win32 {
namespace {

// Carries a request to the dialog's thread: lParam points to a std::function<void(HWND)>.
constexpr UINT kRunRequest = WM_APP + 1;
// Asks a dialog of ours whether a key pressed in it is one of its accelerators, and runs its
// command: wParam the virtual key; nonzero when taken.
constexpr UINT kAcceleratorKey = WM_APP + 2;

bool Pressed(int key) { return GetKeyState(key) < 0; }

// When the last dialog of this thread that had an owner ended (a tick count), while that is
// recent. A key goes to the window that has the focus when the key is read, not when it was
// pressed, and under Wine a key is read from the display only when the thread next looks for
// messages: Esc pressed on the progress dialog as it ended itself would otherwise reach the main
// dialog, where Esc ends the program.
thread_local DWORD t_nestedEnded = 0;
thread_local bool t_nestedHasEnded = false;
constexpr DWORD kStaleKeyWindowMs = 10000;

bool PressedBeforeANestedDialogEnded(const MSG& message) {
  if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST || !t_nestedHasEnded) {
    return false;
  }
  if (GetTickCount() - t_nestedEnded > kStaleKeyWindowMs) {
    t_nestedHasEnded = false;
    return false;
  }
  return static_cast<LONG>(message.time - t_nestedEnded) <= 0;
}

// The dialog manager's modal loop hands every message to the thread's message filters before it
// dispatches it: the place where a modal dialog finds its accelerators.
LRESULT CALLBACK AcceleratorFilter(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  // Nonzero: the dialog manager drops the message.
  if (code == MSGF_DIALOGBOX && PressedBeforeANestedDialogEnded(*message)) return 1;
  if (code == MSGF_DIALOGBOX && message->message == WM_KEYDOWN && message->hwnd != nullptr &&
      !Pressed(VK_CONTROL) && !Pressed(VK_MENU) && !Pressed(VK_SHIFT)) {
    const HWND root = GetAncestor(message->hwnd, GA_ROOT);
    // Only our own dialogs know the private message; the system's dialogs are left alone.
    const auto ours = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(root, DWLP_DLGPROC));
    if (root != nullptr && ours == &Win32Dialog::DialogProc &&
        SendMessageW(root, kAcceleratorKey, message->wParam, 0) != 0) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Widths set in pixels (the list's columns) do not follow a change of DPI by themselves.
BOOL CALLBACK ScaleListColumns(HWND child, LPARAM data) {
  const auto [from, to] = *reinterpret_cast<const std::pair<UINT, UINT>*>(data);
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  if (lstrcmpiW(className, WC_LISTVIEWW) != 0) return TRUE;
  const auto header = reinterpret_cast<HWND>(SendMessageW(child, LVM_GETHEADER, 0, 0));
  const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  for (int column = 0; column < columns; ++column) {
    const int width = static_cast<int>(SendMessageW(child, LVM_GETCOLUMNWIDTH, column, 0));
    SendMessageW(child, LVM_SETCOLUMNWIDTH, column,
                 MAKELPARAM(MulDiv(width, static_cast<int>(to), static_cast<int>(from)), 0));
  }
  return TRUE;
}

}  // namespace

bool DialogHandle::RunOnWindowThread(const std::function<void(HWND)>& request) const {
  const HWND window = Get();
  if (window == nullptr) return false;
  // The dialog procedure answers 1 once it has run the request; a window that went meanwhile
  // answers 0 and runs nothing.
  return SendMessageW(window, kRunRequest, 0, reinterpret_cast<LPARAM>(&request)) != 0;
}

bool DialogHandle::MarkEnded(int code) {
  if (m_endCode) return false;
  m_endCode = code;
  return true;
}

Win32Dialog::Win32Dialog(DialogLogic& logic, HINSTANCE module)
    : m_logic(logic), m_module(module), m_handle(std::make_shared<DialogHandle>()) {}

Win32Dialog::~Win32Dialog() {
  // Only an opened dialog can still be there: its procedure must not outlive this object.
  if (const HWND window = m_handle->Get()) DestroyWindow(window);
  m_handle->Set(nullptr);
}

int Win32Dialog::Run() {
  // For this run's modal loop only; a nested dialog's loop installs its own.
  const HHOOK filter =
      SetWindowsHookExW(WH_MSGFILTER, &AcceleratorFilter, nullptr, GetCurrentThreadId());
  const HWND owner = GetActiveWindow();
  const INT_PTR code = DialogBoxParamW(m_module, MAKEINTRESOURCEW(m_logic.TemplateId()), owner,
                                       &Win32Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
  if (filter != nullptr) UnhookWindowsHookEx(filter);
  if (owner != nullptr) {
    t_nestedEnded = GetTickCount();
    t_nestedHasEnded = true;
  }
  return static_cast<int>(code);
}

bool Win32Dialog::Open() {
  const HWND window =
      CreateDialogParamW(m_module, MAKEINTRESOURCEW(m_logic.TemplateId()), GetActiveWindow(),
                         &Win32Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
  if (window == nullptr) return false;
  ShowWindow(window, SW_SHOW);
  return true;
}

INT_PTR CALLBACK Win32Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
  }
  auto* dialog = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
  // Messages before WM_INITDIALOG (WM_SETFONT) find no dialog yet.
  if (dialog == nullptr) return FALSE;
  return dialog->Handle(window, message, wParam, lParam);
}

INT_PTR Win32Dialog::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  int result = 0;
  switch (message) {
    case WM_INITDIALOG:
      m_handle->Set(window);
      m_window = std::make_shared<Win32DialogWindow>(m_handle, m_module);
      m_dpi = WindowDpi(window);
      if (m_logic.AcceptsDroppedFiles()) DragAcceptFiles(window, TRUE);
      // Unhandled, the dialog manager's default: the focus goes to the first tab stop.
      if (!Deliver(MessageKind::kInitDialog, 0, 0, &result)) return TRUE;
      return result != 0;
    case WM_COMMAND:
      return Deliver(MessageKind::kCommand, LOWORD(wParam), HIWORD(wParam), &result);
    case WM_TIMER:
      return Deliver(MessageKind::kTimer, static_cast<int>(wParam), 0, &result);
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: the dialog manager scales the dialog, its controls and
      // their fonts; the list's columns and the icons are the dialog's own.
      const UINT dpi = LOWORD(wParam);
      if (dpi != 0 && m_dpi != 0 && dpi != m_dpi) {
        const std::pair<UINT, UINT> change{m_dpi, dpi};
        EnumChildWindows(window, &ScaleListColumns, reinterpret_cast<LPARAM>(&change));
        m_dpi = dpi;
        if (m_window) static_cast<Win32DialogWindow&>(*m_window).OnDpiChanged(dpi);
      }
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      if (suggested != nullptr) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header != nullptr && header->code == LVN_GETINFOTIPW) {
        m_handle->Notes().AppendToTip(reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
      } else if (header != nullptr && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        const UINT changed = change->uNewState ^ change->uOldState;
        const int id = static_cast<int>(header->idFrom);
        if ((change->uChanged & LVIF_STATE) != 0 && (changed & LVIS_STATEIMAGEMASK) != 0) {
          Deliver(MessageKind::kListChange, id, kListTicksChanged, &result);
        }
        if ((change->uChanged & LVIF_STATE) != 0 &&
            (changed & (LVIS_FOCUSED | LVIS_SELECTED)) != 0) {
          Deliver(MessageKind::kListChange, id, kListFocusChanged, &result);
        }
      } else if (header != nullptr &&
                 (header->code == LVN_DELETEALLITEMS || header->code == LVN_DELETEITEM)) {
        Deliver(MessageKind::kListChange, static_cast<int>(header->idFrom), kListTicksChanged,
                &result);
      }
      return FALSE;
    }
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wParam);
      DialogMessage dropped;
      dropped.kind = MessageKind::kDropFiles;
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
        if (path.empty()) continue;
        DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        dropped.paths.push_back(ToU16(path));
      }
      DragFinish(drop);
      if (const std::shared_ptr<DialogWindow> target = m_window; target && !dropped.paths.empty()) {
        m_logic.ProcessWindowMessage(target, dropped, &result);
      }
      return TRUE;
    }
    case WM_ENDSESSION:
      // The system may end the process as soon as this returns.
      if (wParam) Deliver(MessageKind::kEndSession, 0, 0, &result);
      return FALSE;
    case kAcceleratorKey:
      for (const Accelerator& accelerator : m_logic.Accelerators()) {
        if (accelerator.key != static_cast<int>(wParam)) continue;
        Deliver(MessageKind::kCommand, accelerator.commandId, kAcceleratorCommand, &result);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
        return TRUE;
      }
      return FALSE;
    case kRunRequest:
      if (m_handle->Get() == nullptr) return FALSE;
      (*reinterpret_cast<const std::function<void(HWND)>*>(lParam))(window);
      SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
      return TRUE;
    case WM_DESTROY:
      // From here on the handles' requests do nothing, also those already on their way.
      m_handle->Set(nullptr);
      return FALSE;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, DWLP_USER, 0);
      m_window.reset();
      return FALSE;
    default:
      return FALSE;
  }
}

bool Win32Dialog::Deliver(MessageKind kind, int id, int code, int* result) {
  const std::shared_ptr<DialogWindow> window = m_window;
  if (!window) return false;
  DialogMessage message;
  message.kind = kind;
  message.id = id;
  message.code = code;
  return m_logic.ProcessWindowMessage(window, message, result);
}

}  // namespace ui::win32
