// ferrobox.exe: the desktop program on the Win32 dialog manager. One modal dialog; no command
// line, no settings.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
// clang-format on

#include "ui/main_dialog_run.h"
#include "ui/win32/win32_window_services.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Start-up failures are not reported: the dialog runs with whatever did start.
  CoInitialize(nullptr);
  // Makes this a GUI thread before the first window exists.
  DefWindowProcW(nullptr, 0, 0, 0);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  // The progress dialog's bar is a control of its own class.
  controls.dwICC = ICC_BAR_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  int code = -1;
  {
    ui::win32::Win32WindowServices services(instance);
    code = ui::RunMainDialog(services);
  }
  CoUninitialize();
  return code;
}
