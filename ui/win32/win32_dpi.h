// The dots per inch of the monitor a window is on, for a program that declares per-monitor DPI
// awareness. The per-monitor calls came with Windows 10 (1607); before it a window takes the
// system's DPI, which is what these answer there.
#ifndef FERROBOX_UI_WIN32_WIN32_DPI_H_
#define FERROBOX_UI_WIN32_WIN32_DPI_H_

#include <windows.h>

namespace ui::win32 {

// The calls are looked up, not linked, so that the program still starts on older systems.
template <class Function>
Function User32Function(const char* name) {
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

inline UINT WindowDpi(HWND window) {
  static const auto dpiForWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (dpiForWindow != nullptr) {
    if (const UINT dpi = dpiForWindow(window); dpi != 0) return dpi;
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// A system metric (an icon's size) at dpi.
inline int MetricForDpi(int metric, UINT dpi) {
  static const auto forDpi = User32Function<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  return forDpi != nullptr ? forDpi(metric, dpi) : GetSystemMetrics(metric);
}

}  // namespace ui::win32

#endif  // FERROBOX_UI_WIN32_WIN32_DPI_H_
