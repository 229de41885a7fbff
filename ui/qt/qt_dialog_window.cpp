#include "ui/qt/qt_dialog_window.h"

#include <QProgressBar>
#include <algorithm>

#include "ui/qt/ui_thread.h"

namespace ui::qt {

QtDialogWindow::QtDialogWindow(QtDialog* dialog) : m_dialog(dialog) {}

bool QtDialogWindow::SetItemText(int controlId, std::u16string_view text) {
  if (m_gone) return false;
  return OnUiThread(
      [&] { return m_dialog && m_dialog->SetControlText(controlId, ToQString(text)); });
}

std::u16string QtDialogWindow::GetItemText(int controlId, int capacity) {
  if (m_gone) return {};
  return OnUiThread([&] {
    QString text;
    if (!m_dialog || capacity <= 0 || !m_dialog->ControlText(controlId, &text)) {
      return std::u16string();
    }
    // Returns one unit less than capacity, as a buffer with a terminating null would hold:
    // capacity 5 turns "Packing" into "Pack", capacity 1 gives an empty text.
    return ToU16(text.left(capacity - 1));
  });
}

bool QtDialogWindow::SetItemProgress(int controlId, int position) {
  if (m_gone) return false;
  return OnUiThread([&] {
    auto* bar = m_dialog ? qobject_cast<QProgressBar*>(m_dialog->Control(controlId)) : nullptr;
    if (bar == nullptr) return false;
    bar->setValue(std::clamp(position, 0, kProgressRange));
    return true;
  });
}

bool QtDialogWindow::ShowItem(int controlId, bool show) {
  if (m_gone) return false;
  return OnUiThread([&] {
    QWidget* control = m_dialog ? m_dialog->Control(controlId) : nullptr;
    if (control == nullptr) return false;
    control->setVisible(show);
    return true;
  });
}

int QtDialogWindow::GetItemProgress(int controlId) {
  if (m_gone) return -1;
  return OnUiThread([&] {
    auto* bar = m_dialog ? qobject_cast<QProgressBar*>(m_dialog->Control(controlId)) : nullptr;
    return bar == nullptr ? -1 : bar->value();
  });
}

bool QtDialogWindow::SetTimer(int timerId, int periodMs) {
  if (m_gone) return false;
  return OnUiThread([&] { return m_dialog && m_dialog->StartLogicTimer(timerId, periodMs); });
}

bool QtDialogWindow::KillTimer(int timerId) {
  if (m_gone) return false;
  return OnUiThread([&] { return m_dialog && m_dialog->StopLogicTimer(timerId); });
}

bool QtDialogWindow::EndDialog(int code) {
  if (m_gone) return false;
  return OnUiThread([&] { return m_dialog && m_dialog->End(code); });
}

bool QtDialogWindow::PostTabKey() {
  if (m_gone) return false;
  return OnUiThread([&] {
    if (!m_dialog) return false;
    m_dialog->PostTab();
    // True means the key was queued, not that the focus has moved.
    return true;
  });
}

bool QtDialogWindow::CenterWindow() {
  if (m_gone) return false;
  return OnUiThread([&] {
    if (!m_dialog) return false;
    m_dialog->Center();
    return true;
  });
}

bool QtDialogWindow::SetIcon(int iconId) {
  if (m_gone) return false;
  return OnUiThread([&] {
    if (!m_dialog) return false;
    m_dialog->ApplyIcon(iconId);
    return true;
  });
}

std::shared_ptr<ListView> QtDialogWindow::GetListView(int controlId) {
  if (m_gone) return nullptr;
  return OnUiThread([&]() -> std::shared_ptr<ListView> {
    return m_dialog ? m_dialog->ListViewFor(controlId) : nullptr;
  });
}

}  // namespace ui::qt
