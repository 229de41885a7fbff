// The modal services of the window seam on Qt: dialogs from templates 129 and 201, Qt's own
// folder and save-file dialogs, and dispatching while the UI thread waits for a wake.
#ifndef FERROBOX_UI_QT_QT_WINDOW_SERVICES_H_
#define FERROBOX_UI_QT_QT_WINDOW_SERVICES_H_

#include <QEventLoop>
#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

#include "window/window_services.h"

namespace ui::qt {

// What the seam calls the active window: the top modal dialog, else the topmost shown dialog of
// ours, else the active window, else none.
QWidget* ActiveOwner();

// Needs a QApplication. Calls made on another thread are carried to the UI thread.
class QtWindowServices : public WindowServices {
 public:
  int RunModal(DialogLogic& logic) override;
  bool BrowseForFolder(const std::u16string& startFolder, std::u16string* path) override;
  bool ChooseSaveFile(const SaveFileOptions& options, std::u16string* path) override;
  bool ShowInFolder(const std::u16string& path) override;
  void DispatchUntil(const std::function<bool()>& done) override;
  void WakeDispatch() override;

  // Ends every open dialog as when the session ends (QtDialog::EndSessionForAll). Any thread;
  // returns at once, the dialogs end on the UI thread.
  void EndSession();

 private:
  struct Dispatch {
    QEventLoop* loop;
    const std::function<bool()>* done;
  };

  // Queued wakes are delivered to this object, so one still queued when the services go is
  // dropped with it. Lives on the UI thread.
  QObject m_wakeTarget;
  std::vector<Dispatch> m_dispatches;  // the running DispatchUntil calls, innermost last
};

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_QT_WINDOW_SERVICES_H_
