// Test program: lists a folder as the desktop does (CPluginFileList over the Qt list control,
// its walk on a thread of its own and its rows put in through the event loop, offscreen) and
// prints what the control shows as JSON: {"files": [{"name", "ticked", "tooltip"}]}.
// Usage: desktop_list_dump FOLDER [ROW_LIMIT]. tests/desktop_cli_agreement_test.py compares its
// rows with ferrobox-cli list --json.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <memory>

#include "catalogue/plugin_file_list.h"
#include "ui/qt/qt_list_view.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: desktop_list_dump FOLDER [ROW_LIMIT]\n");
    return 2;
  }
  QTreeView* view = ui::qt::CreateReportList(nullptr);
  CPluginFileList list;
  list.Init(std::make_shared<ui::qt::QtListView>(view));
  if (argc > 2) list.SetRowLimit(QString::fromLocal8Bit(argv[2]).toInt());
  const QString folder = QString::fromLocal8Bit(argv[1]);
  list.BeginScan(folder.toStdU16String());
  // As the dialog's timer does: a share of the rows per turn of the event loop.
  while (!list.ContinueWalk(std::chrono::milliseconds(15))) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QJsonArray files;
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex cell = model->index(row, 0);
    files.append(QJsonObject{
        {"name", cell.data(Qt::DisplayRole).toString()},
        {"ticked", cell.data(Qt::CheckStateRole).toInt() == Qt::Checked},
        {"tooltip", cell.data(Qt::ToolTipRole).toString()},
    });
  }
  const QByteArray json = QJsonDocument(QJsonObject{{"files", files}}).toJson();
  std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
  delete view;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
