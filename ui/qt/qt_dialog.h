// QtDialog: a Qt dialog built from a dialog template, delivering its events to a DialogLogic as
// the Windows dialog manager would: commands by control id, timer ticks, Enter as IDOK while no
// push button has the focus, Esc and the close box as IDCANCEL.
#ifndef FERROBOX_UI_QT_QT_DIALOG_H_
#define FERROBOX_UI_QT_QT_DIALOG_H_

#include <QDialog>
#include <map>
#include <memory>
#include <vector>

#include "ui/qt/dialog_template.h"
#include "ui/qt/dialog_units.h"
#include "window/window_services.h"

namespace ui::qt {

class QtDialogWindow;

// UI thread only; other threads reach it through its DialogWindow (QtDialogWindow).
class QtDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the window and its controls (not shown). logic must outlive the dialog; owner, when
  // given, owns the window and positions it.
  QtDialog(const DialogTemplate& dialogTemplate, DialogLogic& logic, QWidget* owner);
  ~QtDialog() override;

  // Delivers kInitDialog and runs the dialog modally; returns the code it ended with.
  int Run();
  // Delivers kInitDialog and shows the dialog without waiting (for tests and screenshots).
  void Open();

  // The window's requests, on the UI thread.
  QWidget* Control(int controlId) const;
  bool SetControlText(int controlId, const QString& text);
  bool ControlText(int controlId, QString* text) const;
  bool StartLogicTimer(int timerId, int periodMs);
  bool StopLogicTimer(int timerId);
  // Ends the dialog with code; later calls change nothing.
  bool End(int code);
  // Queues a Tab key press.
  void PostTab();
  void Center();
  void ApplyIcon(int iconId);
  std::shared_ptr<ListView> ListViewFor(int controlId);

  // The most recently opened dialog that is still shown and has not ended; nullptr if none.
  static QtDialog* TopDialog();

  // The session ends: every dialog of ours, outermost first, gets kEndSession and is then ended
  // with 0 unless its logic ended it; Qt's own dialogs open meanwhile are cancelled. UI thread.
  static void EndSessionForAll();

  bool Ended() const { return m_ended; }
  int EndCode() const { return m_endCode; }
  const DialogUnits& Units() const { return m_units; }

  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  // Files dropped onto a dialog whose logic accepts them reach it as kDropFiles.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Initialise();
  int Deliver(MessageKind kind, int id, int code, bool* handled = nullptr);
  int IdOf(const QObject* control) const;

  const DialogTemplate& m_template;
  DialogLogic& m_logic;
  QWidget* m_owner;
  DialogUnits m_units;
  std::shared_ptr<QtDialogWindow> m_window;
  std::map<int, QWidget*> m_controls;
  std::map<int, std::shared_ptr<ListView>> m_lists;
  QWidget* m_firstTabStop = nullptr;
  std::map<int, int> m_timers;  // logic timer id -> Qt timer id
  bool m_ended = false;
  int m_endCode = 0;
};

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_QT_DIALOG_H_
