// Writes PNGs of the dialogs as they look on this machine: the main dialog listing the demo
// plugin, and the progress dialog after a success and after a failure.
// Usage: ferrobox_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>

#include "packaging/packing_job.h"
#include "ui/main_dialog.h"
#include "ui/qt/dialog_template.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_window_services.h"

using ui::qt::QtDialog;

namespace {

QString g_output;
int g_written = 0;

bool Save(QWidget* widget, const QString& name) {
  const QString path = QDir(g_output).filePath(name);
  if (!widget->grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  ++g_written;
  return true;
}

// Grabs the progress dialog once its text starts with prefix and its button reads button, then
// runs after(dialog).
void ShootProgressWhen(const QString& prefix, const QString& button, const QString& name,
                       std::function<void(QtDialog*)> after) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* progress = qobject_cast<QtDialog*>(QApplication::activeModalWidget());
    if (progress == nullptr || progress->windowTitle() != QStringLiteral("正在打包...")) return;
    if (!static_cast<QLabel*>(progress->Control(CCompresInfoDlg::kIdElapsed))
             ->text()
             .startsWith(prefix))
      return;
    if (static_cast<QPushButton*>(progress->Control(ui::kIdCancel))->text() != button) return;
    poll->stop();
    poll->deleteLater();
    Save(progress, name);
    if (after) after(progress);
  });
  poll->start(10);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: ferrobox_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  g_output = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_output);
  QTemporaryDir temp;

  ui::qt::QtWindowServices services;
  packaging::PackingWorkers workers;
  CMainDlg logic(services, workers);
  QtDialog main(*ui::qt::FindDialogTemplate(CMainDlg::kTemplateId), logic, nullptr);
  main.Open();
  if (!QTest::qWaitForWindowExposed(&main)) std::fprintf(stderr, "window not exposed\n");
  auto* edit = static_cast<QLineEdit*>(main.Control(CMainDlg::kIdFolderEdit));
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral(FERROBOX_DEMO_PLUGIN));
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::qWait(100);
  Save(&main, QStringLiteral("main-dialog.png"));

  // The success text stays a second before the dialog closes itself.
  ShootProgressWhen(QStringLiteral("打包成功"), QStringLiteral("确定"),
                    QStringLiteral("progress-success.png"), nullptr);
  logic.RunPackingJob(temp.filePath(QStringLiteral("demo-plugin.zip")).toStdU16String());

  CMainDlg empty(services, workers);
  QtDialog emptyMain(*ui::qt::FindDialogTemplate(CMainDlg::kTemplateId), empty, nullptr);
  emptyMain.Open();
  if (!QTest::qWaitForWindowExposed(&emptyMain)) std::fprintf(stderr, "window not exposed\n");
  ShootProgressWhen(QStringLiteral("打包失败"), QStringLiteral("取消"),
                    QStringLiteral("progress-failure.png"),
                    [](QtDialog* progress) { progress->reject(); });
  empty.RunPackingJob(temp.filePath(QStringLiteral("none.zip")).toStdU16String());

  workers.Wait(services);
  return g_written == 3 ? 0 : 1;
}
