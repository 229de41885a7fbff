#include "ui/win32/win32_window_services.h"

#include <commdlg.h>
#include <shlobj.h>

#include <string>

#include "ui/shell_dialog_start.h"
#include "ui/win32/win32_dialog.h"
#include "ui/win32/win32_text.h"

namespace ui::win32 {
namespace {

// The dialogs' path buffers, the NUL included: room for the longest path the system takes, so
// that a folder deep in a tree is never taken for a cancel.
constexpr int kPathCapacity = 32768;

// Selects the start folder once the browser is up.
int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) {
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

}  // namespace

Win32WindowServices::Win32WindowServices(HINSTANCE module)
    : m_module(module), m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

Win32WindowServices::~Win32WindowServices() {
  if (m_wake) CloseHandle(m_wake);
}

int Win32WindowServices::RunModal(DialogLogic& logic) {
  Win32Dialog dialog(logic, m_module);
  return dialog.Run();
}

bool Win32WindowServices::BrowseForFolder(const std::u16string& startFolder, std::u16string* path) {
  const std::wstring start = ToWide(FolderBrowserStart(startFolder));
  BROWSEINFOW browse{};
  browse.hwndOwner = GetActiveWindow();
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  // Opening at the folder already in the box saves the author the walk back to it.
  if (!start.empty()) {
    browse.lpfn = &BrowseCallback;
    browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
  }
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (chosen == nullptr) return false;
  std::wstring buffer(kPathCapacity, L'\0');
  const bool found =
      SHGetPathFromIDListEx(chosen, buffer.data(), kPathCapacity, GPFIDL_DEFAULT) != FALSE;
  CoTaskMemFree(chosen);
  // A chosen item with no file-system path counts as cancelled.
  if (!found || buffer[0] == L'\0') return false;
  *path = ToU16(buffer.c_str());
  return true;
}

bool Win32WindowServices::ShowInFolder(const std::u16string& path) {
  // The shell opens the folder with the file selected, as Explorer's "/select," does.
  PIDLIST_ABSOLUTE item = nullptr;
  if (FAILED(SHParseDisplayName(ToWide(path).c_str(), nullptr, &item, 0, nullptr))) return false;
  const bool shown = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
  CoTaskMemFree(item);
  return shown;
}

bool Win32WindowServices::ChooseSaveFile(const SaveFileOptions& options, std::u16string* path) {
  // The filter is pairs of NUL-terminated texts, closed by one more NUL.
  std::wstring filter = ToWide(options.filterDescription);
  filter.push_back(L'\0');
  filter += ToWide(options.filterPattern);
  filter.push_back(L'\0');
  const SaveDialogStart start = SaveDialogStartOf(options);
  const std::wstring folder = ToWide(start.folder);
  const std::wstring extension = ToWide(options.defaultExtension);
  const std::wstring proposed = ToWide(start.name);
  // A proposal too long for the buffer is left out, never cut into another name.
  std::wstring buffer(kPathCapacity, L'\0');
  if (proposed.size() < static_cast<std::size_t>(kPathCapacity)) {
    proposed.copy(buffer.data(), proposed.size());
  }

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = GetActiveWindow();
  dialog.hInstance = m_module;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = kPathCapacity;
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // Without OFN_NOCHANGEDIR the dialog makes the chosen folder the process's current one, and
  // Explorer then cannot rename or delete the plugin folder while the program runs.
  dialog.Flags =
      OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (options.confirmOverwrite ? OFN_OVERWRITEPROMPT : 0);
  if (!GetSaveFileNameW(&dialog)) return false;
  *path = ToU16(buffer.c_str());
  return true;
}

void Win32WindowServices::DispatchUntil(const std::function<bool()>& done) {
  if (done()) return;
  for (;;) {
    const DWORD woken =
        MsgWaitForMultipleObjectsEx(1, &m_wake, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0) {
      if (done()) return;
      continue;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

void Win32WindowServices::WakeDispatch() { SetEvent(m_wake); }

}  // namespace ui::win32
