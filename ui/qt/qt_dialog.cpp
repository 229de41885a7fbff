#include "ui/qt/qt_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimerEvent>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_list_view.h"
#include "ui/qt/ui_thread.h"

namespace ui::qt {
namespace {

// Each control carries its template id under this property, so that IdOf can name the sender in
// eventFilter, which is given just a QObject.
constexpr char kControlIdProperty[] = "ferroboxControlId";

// Dialogs alive on the UI thread, oldest first.
std::vector<QtDialog*>& LiveDialogs() {
  static std::vector<QtDialog*> dialogs;
  return dialogs;
}

Qt::WindowFlags DialogFlags(bool minimizeBox) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

}  // namespace

QtDialog::QtDialog(const DialogTemplate& dialogTemplate, DialogLogic& logic, QWidget* owner)
    : QDialog(owner, DialogFlags(dialogTemplate.minimizeBox)),
      m_template(dialogTemplate),
      m_logic(logic),
      m_owner(owner),
      m_units(DialogFont()) {
  setFont(DialogFont());
  setWindowTitle(QString::fromUtf16(dialogTemplate.caption));
  setFixedSize(m_units.ToPixelsX(dialogTemplate.width), m_units.ToPixelsY(dialogTemplate.height));
  setSizeGripEnabled(false);
  m_window = std::make_shared<QtDialogWindow>(this);
  LiveDialogs().push_back(this);

  QGroupBox* groupBox = nullptr;
  for (const ControlTemplate& control : dialogTemplate.controls) {
    const QString text = QString::fromUtf16(control.text);
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(text, this);
        // No button is a default button: Enter reaches the dialog (see keyPressEvent).
        button->setAutoDefault(false);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, id = control.id] { Deliver(MessageKind::kCommand, id, kButtonClicked); });
        widget = button;
        break;
      }
      case ControlKind::kStatic: {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
      case ControlKind::kEdit: {
        auto* edit = new QLineEdit(this);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this,
                [this, id = control.id] { Deliver(MessageKind::kCommand, id, kEditChange); });
        widget = edit;
        break;
      }
      case ControlKind::kListView: {
        QTreeView* view = CreateReportList(this);
        m_lists[control.id] = std::make_shared<QtListView>(view);
        const auto ticks = [this, id = control.id] {
          Deliver(MessageKind::kListChange, id, kListTicksChanged);
        };
        connect(view->model(), &QAbstractItemModel::dataChanged, this,
                [ticks](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                  if (roles.isEmpty() || roles.contains(Qt::CheckStateRole)) ticks();
                });
        connect(view->model(), &QAbstractItemModel::rowsRemoved, this, ticks);
        connect(view->model(), &QAbstractItemModel::modelReset, this, ticks);
        connect(
            view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, id = control.id] { Deliver(MessageKind::kListChange, id, kListFocusChanged); });
        widget = view;
        break;
      }
      case ControlKind::kGroupBox:
        groupBox = new QGroupBox(text, this);
        widget = groupBox;
        break;
      case ControlKind::kProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, kProgressRange);
        bar->setValue(0);
        // As the Windows bar: no percentage drawn on it; the dialog says how far in words.
        bar->setTextVisible(false);
        widget = bar;
        break;
      }
    }
    widget->setProperty(kControlIdProperty, control.id);
    widget->setGeometry(m_units.ToPixels(control.x, control.y, control.width, control.height));
    if (!control.tabStop) widget->setFocusPolicy(Qt::NoFocus);
    if (control.tabStop && m_firstTabStop == nullptr) m_firstTabStop = widget;
    if (control.id != -1) m_controls[control.id] = widget;
  }
  // A group box only frames its neighbours; under them it takes none of their clicks.
  if (groupBox != nullptr) groupBox->lower();
  // Files dropped anywhere on the window reach the logic: a box would take them as text.
  if (m_logic.AcceptsDroppedFiles()) {
    setAcceptDrops(true);
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setAcceptDrops(false);
  }
  for (const Accelerator& accelerator : logic.Accelerators()) {
    if (accelerator.key < kKeyF1 || accelerator.key > kKeyF12) continue;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1 + (accelerator.key - kKeyF1)), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, id = accelerator.commandId] {
      Deliver(MessageKind::kCommand, id, kAcceleratorCommand);
    });
  }
}

QtDialog::~QtDialog() {
  std::erase(LiveDialogs(), this);
  m_window->MarkGone();
  // No message reaches the logic while the controls are torn down.
  m_ended = true;
  // The base class deletes the child controls after this body, when the members Deliver reads are
  // already gone, so a focus change in a dying edit must not find this filter.
  for (auto& [id, widget] : m_controls) widget->removeEventFilter(this);
}

QtDialog* QtDialog::TopDialog() {
  const std::vector<QtDialog*>& dialogs = LiveDialogs();
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
    // A dialog still handling its first kInitDialog is listed but not yet visible, so the one
    // beneath it is returned.
    if ((*it)->isVisible() && !(*it)->Ended()) return *it;
  }
  return nullptr;
}

void QtDialog::EndSessionForAll() {
  // A logic's handler may dispatch meanwhile, and dialogs may come and go.
  const std::vector<QtDialog*> dialogs = LiveDialogs();
  for (QtDialog* dialog : dialogs) {
    // The copy may hold pointers to dialogs destroyed during an earlier handler, so each is looked
    // up in the live list before it is used.
    if (std::find(LiveDialogs().begin(), LiveDialogs().end(), dialog) == LiveDialogs().end()) {
      continue;
    }
    dialog->Deliver(MessageKind::kEndSession, 0, 0);
    dialog->End(0);
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    // A QtDialog is left out because its reject() merely sends kIdCancel to the logic, while a
    // plain QDialog closes and its exec() returns.
    if (dialog != nullptr && qobject_cast<QtDialog*>(window) == nullptr && dialog->isVisible()) {
      dialog->reject();
    }
  }
}

void QtDialog::Initialise() {
  QPoint origin(m_units.ToPixelsX(m_template.x), m_units.ToPixelsY(m_template.y));
  if (m_owner != nullptr) origin += m_owner->mapToGlobal(QPoint(0, 0));
  // Placed before kInitDialog goes out, so that a handler that centres the dialog has the last
  // word. With an owner at global (100, 200), an offset of (20, 30) pixels gives (120, 230).
  move(origin);
  bool handled = false;
  const int result = Deliver(MessageKind::kInitDialog, 0, 0, &handled);
  // A nonzero answer asks for the default focus, on the first tab stop in template order; zero or
  // an unhandled message leaves it on the dialog itself.
  if (handled && result != 0 && m_firstTabStop != nullptr) {
    m_firstTabStop->setFocus(Qt::OtherFocusReason);
  } else {
    setFocus(Qt::OtherFocusReason);  // no control has the focus
  }
}

int QtDialog::Run() {
  Initialise();
  // The handler may have ended the dialog already; exec() would show it again and wait for an End
  // that no longer has any effect.
  if (m_ended) return m_endCode;
  const int code = exec();
  return m_ended ? m_endCode : code;
}

void QtDialog::Open() {
  Initialise();
  if (!m_ended) show();
}

QWidget* QtDialog::Control(int controlId) const {
  auto found = m_controls.find(controlId);
  return found == m_controls.end() ? nullptr : found->second;
}

bool QtDialog::SetControlText(int controlId, const QString& text) {
  QWidget* control = Control(controlId);
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
    label->setToolTip(text);  // the whole text, where the label is too small for it
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* groupBox = qobject_cast<QGroupBox*>(control)) {
    groupBox->setTitle(text);
  } else {
    return false;
  }
  return true;
}

bool QtDialog::ControlText(int controlId, QString* text) const {
  QWidget* control = Control(controlId);
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    *text = button->text();
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    *text = label->text();
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    *text = edit->text();
  } else if (auto* groupBox = qobject_cast<QGroupBox*>(control)) {
    *text = groupBox->title();
  } else {
    return false;
  }
  return true;
}

bool QtDialog::StartLogicTimer(int timerId, int periodMs) {
  // Restarting an id replaces its timer, so one logic id never has two Qt timers ticking; if
  // startTimer then fails, the old one is gone as well.
  StopLogicTimer(timerId);
  const int qtTimer = startTimer(periodMs);
  if (qtTimer == 0) return false;
  m_timers[timerId] = qtTimer;
  return true;
}

bool QtDialog::StopLogicTimer(int timerId) {
  auto found = m_timers.find(timerId);
  if (found == m_timers.end()) return false;
  killTimer(found->second);
  m_timers.erase(found);
  return true;
}

bool QtDialog::End(int code) {
  if (m_ended) return false;
  // Set before done(), because hiding the dialog can move the focus, and the resulting
  // kEditKillFocus must not reach the logic.
  m_ended = true;
  m_endCode = code;
  for (auto& [logicId, qtId] : m_timers) killTimer(qtId);
  m_timers.clear();
  done(code);
  return true;
}

void QtDialog::PostTab() {
  // Queued, so the focus moves only once control is back in the event loop; the call is dropped if
  // the dialog is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { focusNextPrevChild(true); }, Qt::QueuedConnection);
}

void QtDialog::Center() {
  QRect area;
  if (m_owner != nullptr) {
    area = m_owner->frameGeometry();
  } else {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) area = screen->availableGeometry();
  }
  // An area centred at (960, 540) puts a 400 by 300 dialog at (760, 390); without a valid area it
  // stays where it was.
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void QtDialog::ApplyIcon(int iconId) {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    icon.addFile(QStringLiteral(":/ferrobox/icon-%1-%2.png").arg(iconId).arg(size),
                 QSize(size, size));
  }
  setWindowIcon(icon);
}

std::shared_ptr<ListView> QtDialog::ListViewFor(int controlId) {
  auto found = m_lists.find(controlId);
  return found == m_lists.end() ? nullptr : found->second;
}

void QtDialog::reject() { Deliver(MessageKind::kCommand, kIdCancel, kButtonClicked); }

bool QtDialog::eventFilter(QObject* watched, QEvent* event) {
  if (qobject_cast<QLineEdit*>(watched) != nullptr) {
    if (event->type() == QEvent::FocusIn) {
      Deliver(MessageKind::kCommand, IdOf(watched), kEditSetFocus);
    } else if (event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      // A context menu borrows the focus; every other loss counts.
      Deliver(MessageKind::kCommand, IdOf(watched), kEditKillFocus);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void QtDialog::keyPressEvent(QKeyEvent* event) {
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // click() emits clicked and so takes the same path as the mouse. A focused but disabled button
    // does not count, and Enter becomes kIdOk.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
      button->click();
    } else {
      Deliver(MessageKind::kCommand, kIdOk, kButtonClicked);
    }
    return;
  }
  if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
    Deliver(MessageKind::kCommand, kIdCancel, kButtonClicked);
    return;
  }
  QDialog::keyPressEvent(event);
}

void QtDialog::closeEvent(QCloseEvent* event) {
  // The close box is IDCANCEL; the logic decides whether the dialog ends.
  event->ignore();
  Deliver(MessageKind::kCommand, kIdCancel, kButtonClicked);
}

void QtDialog::timerEvent(QTimerEvent* event) {
  for (const auto& [logicId, qtId] : m_timers) {
    if (qtId == event->timerId()) {
      Deliver(MessageKind::kTimer, logicId, 0);
      // Leaves the loop at once: the handler may start or stop timers, which changes m_timers
      // under the iterator.
      return;
    }
  }
  QDialog::timerEvent(event);
}

namespace {

// The local files of a drag, in the system's own notation; none when it carries no file.
std::vector<std::u16string> DroppedPaths(const QMimeData* data) {
  std::vector<std::u16string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdU16String());
    }
  }
  return paths;
}

}  // namespace

void QtDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (m_logic.AcceptsDroppedFiles() && !DroppedPaths(event->mimeData()).empty()) {
    event->acceptProposedAction();
  }
}

void QtDialog::dropEvent(QDropEvent* event) {
  std::vector<std::u16string> paths = DroppedPaths(event->mimeData());
  if (!m_logic.AcceptsDroppedFiles() || paths.empty() || m_ended) return;
  event->acceptProposedAction();
  int result = 0;
  m_logic.ProcessWindowMessage(m_window, DialogMessage{MessageKind::kDropFiles, 0, 0, paths},
                               &result);
}

int QtDialog::Deliver(MessageKind kind, int id, int code, bool* handled) {
  if (m_ended) return 0;  // a closing dialog takes no more messages
  int result = 0;
  const bool taken = m_logic.ProcessWindowMessage(m_window, DialogMessage{kind, id, code}, &result);
  // An ended dialog returns before this and leaves *handled as the caller set it, hence the preset
  // false in Initialise.
  if (handled != nullptr) *handled = taken;
  return taken ? result : 0;
}

int QtDialog::IdOf(const QObject* control) const {
  return control->property(kControlIdProperty).toInt();
}

}  // namespace ui::qt
