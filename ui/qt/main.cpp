// ferrobox: the desktop program. One modal dialog; no settings, and no command line beyond
// --version.
#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "packaging/library_versions.h"
#include "platform/console.h"
#include "ui/main_dialog_run.h"
#include "ui/qt/qt_window_services.h"
#include "ui/qt/translations.h"

namespace {

// Without a display Qt cannot start; the program then ends as when its dialog cannot be made.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (type == QtFatalMsg) std::_Exit(-1 & 0xff);
}

// SIGTERM, SIGINT and SIGHUP end the session as a log-off does on Windows: a running job is
// cancelled and clears up its partial package before the program ends, with the status a process
// stopped that way ends with. While no dialog runs, nothing of ours is on disk.
struct StopState {
  std::mutex mutex;
  int status = 0;
  ui::qt::QtWindowServices* services = nullptr;  // set while the dialog may run a job
};
StopState g_stop;

void OnStopRequest(int status) {
  std::lock_guard<std::mutex> lock(g_stop.mutex);
  if (g_stop.status == 0) g_stop.status = status;
  if (g_stop.services == nullptr) std::_Exit(g_stop.status);
  g_stop.services->EndSession();
}

// Returns the status of a stop request that came before, 0 if none.
int SetStopTarget(ui::qt::QtWindowServices* services) {
  std::lock_guard<std::mutex> lock(g_stop.mutex);
  g_stop.services = services;
  return g_stop.status;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so it needs no display.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("ferrobox %s\n%s, Qt %s\n", FERROBOX_VERSION, packaging::LibraryVersions().c_str(),
                qVersion());
    return 0;
  }
  // Before Qt starts threads of its own, which would otherwise take the signals.
  std::string stopError;
  if (!platform::TakeStopRequests(OnStopRequest, &stopError)) {
    std::fprintf(stderr, "ferrobox: %s\n", stopError.c_str());
  }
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
  SetStopTarget(&services);
  const int code = ui::RunMainDialog(services);
  // A stop request that ended the dialog ends the program with its status.
  const int stopped = SetStopTarget(nullptr);
  return stopped != 0 ? stopped : code;
}
