#include "ui/qt/qt_window_services.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <optional>

#include "platform/file_system.h"
#include "platform/text.h"
#include "ui/qt/dialog_template.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/ui_thread.h"

namespace ui::qt {
namespace {

// The folder in the native form when it exists; empty otherwise.
QString ExistingFolder(const std::u16string& folder) {
  if (folder.empty()) return {};
  const QString native = QString::fromStdString(platform::NativePath(folder));
  return QFileInfo(native).isDir() ? native : QString();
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
    const QString start = ExistingFolder(startFolder);
    dialog.setDirectory(start.isEmpty() ? QDir::homePath() : start);
    return RunFileDialog(dialog);
  });
  if (!chosen) return false;
  *path = *chosen;
  return true;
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
    // Qt would open a bare proposed name in whatever folder it used last, another plugin's.
    const QString folder = ExistingFolder(options.folder);
    if (!folder.isEmpty()) {
      dialog.setDirectory(folder);
      dialog.selectFile(ToQString(platform::LastPathComponent(options.proposedPath)));
    } else if (!options.proposedPath.empty()) {
      dialog.selectFile(QString::fromStdString(platform::NativePath(options.proposedPath)));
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
