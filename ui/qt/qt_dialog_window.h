// The DialogWindow of a QtDialog: any thread may use it; each request runs on the UI thread, and
// once the dialog is gone, requests do nothing (without waiting for the UI thread, except for a
// request that was already on its way when the dialog went).
#ifndef FERROBOX_UI_QT_QT_DIALOG_WINDOW_H_
#define FERROBOX_UI_QT_QT_DIALOG_WINDOW_H_

#include <QPointer>
#include <atomic>

#include "ui/qt/qt_dialog.h"
#include "window/window_services.h"

namespace ui::qt {

class QtDialogWindow : public DialogWindow {
 public:
  explicit QtDialogWindow(QtDialog* dialog);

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

  // Called by the dialog as it goes, on the UI thread.
  void MarkGone() { m_gone = true; }

 private:
  std::atomic<bool> m_gone{false};
  QPointer<QtDialog> m_dialog;  // read on the UI thread only
};

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_QT_DIALOG_WINDOW_H_
