// The seam's WindowServices on the Win32 API: modal dialogs from the module's templates, the
// shell's folder browser and the common save dialog. UI thread, except WakeDispatch.
#ifndef FERROBOX_UI_WIN32_WIN32_WINDOW_SERVICES_H_
#define FERROBOX_UI_WIN32_WIN32_WINDOW_SERVICES_H_

#include <windows.h>

#include "window/window_services.h"

namespace ui::win32 {

class Win32WindowServices : public WindowServices {
 public:
  // module: where dialog templates and icons come from. COM must be initialised on the calling
  // thread for the folder browser.
  explicit Win32WindowServices(HINSTANCE module);
  ~Win32WindowServices() override;
  Win32WindowServices(const Win32WindowServices&) = delete;
  Win32WindowServices& operator=(const Win32WindowServices&) = delete;

  int RunModal(DialogLogic& logic) override;
  bool BrowseForFolder(const std::u16string& startFolder, std::u16string* path) override;
  bool ChooseSaveFile(const SaveFileOptions& options, std::u16string* path) override;
  bool ShowInFolder(const std::u16string& path) override;
  void DispatchUntil(const std::function<bool()>& done) override;
  void WakeDispatch() override;

 private:
  HINSTANCE m_module;
  HANDLE m_wake;  // auto-reset event
};

}  // namespace ui::win32

#endif  // FERROBOX_UI_WIN32_WIN32_WINDOW_SERVICES_H_
