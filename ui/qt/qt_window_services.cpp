#include "ui/qt/qt_window_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <optional>

#include "platform/file_system.h"
#include "platform/text.h"
#include "ui/qt/dialog_template.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/ui_thread.h"
#include "ui/shell_dialog_start.h"

namespace ui::qt {
namespace {

QString NativeText(const std::u16string& path) {
  return QString::fromStdString(platform::NativePath(path));
}

std::optional<std::u16string> RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToU16(dialog.selectedFiles().first());
}

}  // namespace

QWidget* ActiveOwner() {
  // Qt activates a window asynchronously, so right after a modal dialog closes its owner may not
  // be active yet; the topmost of our own dialogs is then the window that will be.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* dialog = QtDialog::TopDialog()) return dialog;
  return QApplication::activeWindow();
}

int QtWindowServices::RunModal(DialogLogic& logic) {
  return OnUiThread([&] {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(logic.TemplateId());
    if (dialogTemplate == nullptr) return -1;
    QtDialog dialog(*dialogTemplate, logic, ActiveOwner());
    return dialog.Run();
  });
}

bool QtWindowServices::BrowseForFolder(const std::u16string& startFolder, std::u16string* path) {
  const std::optional<std::u16string> chosen = OnUiThread([&] {
    // Qt's own dialog on every desktop, so that it behaves the same everywhere.
    QFileDialog dialog(ActiveOwner());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Otherwise Qt opens at the process's working directory, which means nothing to the author.
    const std::u16string start = FolderBrowserStart(startFolder);
    dialog.setDirectory(start.empty() ? QDir::homePath() : NativeText(start));
    return RunFileDialog(dialog);
  });
  if (!chosen) return false;
  *path = *chosen;
  return true;
}

bool QtWindowServices::ShowInFolder(const std::u16string& path) {
  // No portable way selects a file in a Linux file manager: its folder opens.
  const QString folder = QFileInfo(QString::fromStdU16String(path)).absolutePath();
  return OnUiThread([&] { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
}

bool QtWindowServices::ChooseSaveFile(const SaveFileOptions& options, std::u16string* path) {
  const std::optional<std::u16string> chosen = OnUiThread([&] {
    QFileDialog dialog(ActiveOwner());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QFileDialog::Options flags =
        QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
    if (!options.confirmOverwrite) flags |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(flags);
    // Qt reads the patterns from the filter's last parentheses; the description is shown alone.
    dialog.setNameFilter(ToQString(options.filterDescription) + QStringLiteral(" (") +
                         ToQString(options.filterPattern) + QStringLiteral(")"));
    dialog.setDefaultSuffix(ToQString(options.defaultExtension));
    const SaveDialogStart start = SaveDialogStartOf(options);
    if (!start.folder.empty()) {
      dialog.setDirectory(NativeText(start.folder));
      dialog.selectFile(ToQString(start.name));
    } else if (!start.name.empty()) {
      dialog.selectFile(NativeText(start.name));
    }
    return RunFileDialog(dialog);
  });
  if (!chosen) return false;
  *path = *chosen;
  return true;
}

void QtWindowServices::DispatchUntil(const std::function<bool()>& done) {
  OnUiThread([&] {
    if (done()) return;
    QEventLoop loop;
    m_dispatches.push_back({&loop, &done});
    loop.exec();
    m_dispatches.pop_back();
  });
}

void QtWindowServices::WakeDispatch() {
  QMetaObject::invokeMethod(
      &m_wakeTarget,
      [this] {
        for (const Dispatch& dispatch : m_dispatches) {
          if ((*dispatch.done)()) dispatch.loop->quit();
        }
      },
      Qt::QueuedConnection);
}

void QtWindowServices::EndSession() {
  QMetaObject::invokeMethod(
      &m_wakeTarget, [] { QtDialog::EndSessionForAll(); }, Qt::QueuedConnection);
}

}  // namespace ui::qt
