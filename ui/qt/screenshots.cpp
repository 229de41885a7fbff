// Writes PNGs of the dialogs as they look on this machine: the main dialog listing the demo
// plugin, a row's tooltip, and the progress dialog after a success and after a failure.
// Usage: ferrobox_screenshots OUTPUT_FOLDER
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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

// Rests the pointer on the row named name, as a user would, and saves the dialog with the tooltip
// that comes up drawn over it.
void SaveRowTooltip(QtDialog* main, const QString& name, const QString& file) {
  auto* view = static_cast<QAbstractItemView*>(main->Control(CMainDlg::kIdFileList));
  const QModelIndexList found =
      view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
  if (found.isEmpty()) {
    std::fprintf(stderr, "no row %s\n", qPrintable(name));
    return;
  }
  const QPoint at = view->visualRect(found.front()).center();
  QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &help);
  QWidget* tip = nullptr;
  const auto tipShown = [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
    }
    return tip != nullptr;
  };
  if (!QTest::qWaitFor(tipShown, 5000)) {
    std::fprintf(stderr, "no tooltip came up\n");
    return;
  }
  QPixmap picture = main->grab();
  QPainter painter(&picture);
  painter.drawPixmap(main->mapFromGlobal(tip->mapToGlobal(QPoint(0, 0))), tip->grab());
  painter.end();
  const QString path = QDir(g_output).filePath(file);
  if (!picture.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return;
  }
  std::printf("%s\n", qPrintable(path));
  ++g_written;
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
  // The folder is walked on a thread of its own; the rows come in on the dialog's timer.
  auto* list = static_cast<QAbstractItemView*>(main.Control(CMainDlg::kIdFileList));
  const auto listed = [&] { return list->model()->rowCount() > 0 && !logic.FileList().Walking(); };
  if (!QTest::qWaitFor(listed, 20000)) {
    std::fprintf(stderr, "the listing did not end\n");
  }
  QCoreApplication::processEvents();  // whatever the listing changed is drawn
  Save(&main, QStringLiteral("main-dialog.png"));
  SaveRowTooltip(&main, QStringLiteral("Debug\\panel.obj"), QStringLiteral("row-tooltip.png"));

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
  return g_written == 4 ? 0 : 1;
}
