// The modal services of the window seam on Qt: dialogs from templates 129 and 201, Qt's own
// folder and save-file dialogs, and dispatching while the UI thread waits.
#ifndef FERROBOX_UI_QT_QT_WINDOW_SERVICES_H_
#define FERROBOX_UI_QT_QT_WINDOW_SERVICES_H_

#include <QWidget>

#include "ui/window_services.h"

namespace ui::qt {

// What the seam calls the active window: the top modal dialog, else the topmost shown dialog of
// ours, else the active window, else none.
QWidget* ActiveOwner();

// Needs a QApplication. Calls made on another thread are carried to the UI thread.
class QtWindowServices : public WindowServices {
 public:
  int RunModal(DialogLogic& logic) override;
  bool BrowseForFolder(const std::u16string& startFolder, std::u16string* path) override;
  bool GetSaveFileName(const SaveFileOptions& options, std::u16string* path) override;
  void DispatchUntil(const std::function<bool()>& done) override;
};

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_QT_WINDOW_SERVICES_H_
