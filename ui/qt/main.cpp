// ferrobox: the desktop program. One modal dialog; no command line, no settings.
#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "packaging/packing_workers.h"
#include "ui/main_dialog.h"
#include "ui/qt/qt_window_services.h"
#include "ui/qt/translations.h"

namespace {

// Without a display Qt cannot start; the program then ends as when its dialog cannot be made.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (type == QtFatalMsg) std::_Exit(-1 & 0xff);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The command line is not the program's: only the program name reaches Qt.
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("ferrobox"), nullptr};
  const QtMessageHandler previous = qInstallMessageHandler(StartUpMessageHandler);
  QApplication application(qtArgc, qtArgv);
  qInstallMessageHandler(previous);
  ui::qt::InstallQtTranslations(&application);
  QIcon icon;
  for (int size : {16, 32, 48}) {
    icon.addFile(QStringLiteral(":/ferrobox/icon-128-%1.png").arg(size), QSize(size, size));
  }
  QApplication::setWindowIcon(icon);
  // Qt's file dialogs remember folders and history in a settings file; the program keeps no state
  // between runs, so that file lives in a folder that goes with the process.
  QTemporaryDir settings;
  if (settings.isValid()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  }

  ui::qt::QtWindowServices services;
  packaging::PackingWorkers workers;
  CMainDlg dialog(services, workers);
  const int code = services.RunModal(dialog);
  // A job still running reads the file list: stop it, and keep the list until it has stopped.
  workers.CancelAll();
  workers.Wait(services);
  return code;
}
