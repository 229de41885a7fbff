// End to end through the Qt backend on the offscreen platform: the real dialogs, the real
// packer, a worker thread whose window requests cross to the UI thread.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "packaging/packing_job.h"
#include "resources/resource.h"
#include "tests/support/gated_file_enumerator.h"
#include "tests/support/progress_gate.h"
#include "ui/main_dialog.h"
#include "ui/qt/dialog_template.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_list_view.h"
#include "ui/qt/qt_window_services.h"
#include "ui/qt/translations.h"
#include "ui/qt/ui_thread.h"

using ui::qt::QtDialog;

namespace {

// Answers the modal dialogs that come up, in order: each step gets the top modal widget until it
// returns true.
class ModalAnswers : public QObject {
 public:
  using Step = std::function<bool(QWidget*)>;
  explicit ModalAnswers(std::deque<Step> steps) : m_steps(std::move(steps)) {
    connect(&m_poll, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || m_steps.empty() || m_busy) return;
      m_busy = true;  // a step may open a nested loop of its own
      if (m_steps.front()(modal)) m_steps.pop_front();
      m_busy = false;
    });
    m_poll.start(20);
  }
  bool Done() const { return m_steps.empty(); }

 private:
  std::deque<Step> m_steps;
  QTimer m_poll;
  bool m_busy = false;
};

// Takes the file URLs the desktop services would open, so no file manager starts.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

bool WriteFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList ZipNames(const QString& package) {
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, zipfile\n"
                               "for n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)"),
                package});
  python.waitForFinished(30000);
  return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QtDialog* ProgressDialog(QWidget* modal) {
  auto* dialog = qobject_cast<QtDialog*>(modal);
  return dialog != nullptr && dialog->windowTitle() == QStringLiteral("正在打包...") ? dialog
                                                                                     : nullptr;
}

QString ProgressText(QtDialog* dialog) {
  return static_cast<QLabel*>(dialog->Control(IDC_ELAPSED))->text();
}

}  // namespace

class FerroboxGuiTest : public QObject {
  Q_OBJECT

 private:
  struct Main {
    ui::qt::QtWindowServices services;
    packaging::PackingWorkers workers;
    CMainDlg logic{services, workers};
    QtDialog dialog{*ui::qt::FindDialogTemplate(IDD_MAIN), logic, nullptr};
    // As the program ends: a job still running reads the file list.
    ~Main() {
      workers.CancelAll();
      workers.Wait(services);
    }
    QWidget* Control(int id) { return dialog.Control(id); }
    QTreeView* List() { return static_cast<QTreeView*>(Control(IDC_FILE_LIST)); }
    QAbstractItemModel* Model() { return List()->model(); }
    QPushButton* Button(int id) { return static_cast<QPushButton*>(Control(id)); }
    // The row whose name is name; invalid when there is none.
    QModelIndex Row(const QString& name) {
      return Model()
          ->match(Model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly)
          .value(0);
    }
    // Gives the row named name the list's focus and presses the space bar on it, as the author
    // flips a tick; returns the row, invalid when there is none.
    QModelIndex PressSpaceOn(const QString& name) {
      const QModelIndex row = Row(name);
      if (!row.isValid()) return row;
      List()->setFocus();
      List()->setCurrentIndex(row);
      QTest::keyClick(List(), Qt::Key_Space);
      return row;
    }
    QStringList Rows() {
      QStringList rows;
      for (int row = 0; row < Model()->rowCount(); ++row) {
        const QModelIndex cell = Model()->index(row, 0);
        rows << (cell.data(Qt::CheckStateRole).toInt() == Qt::Checked ? "+" : "-") +
                    cell.data().toString();
      }
      rows.sort();
      return rows;
    }
  };

  std::unique_ptr<Main> OpenMain() {
    auto main = std::make_unique<Main>();
    main->dialog.Open();
    if (!QTest::qWaitForWindowActive(&main->dialog)) qWarning("main dialog not active");
    return main;
  }

  void TypeFolderAndPressEnter(Main& main, const QString& folder) {
    auto* edit = static_cast<QLineEdit*>(main.Control(IDC_FOLDER_EDIT));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    for (const QChar c : folder) {  // keyClicks takes Latin-1 only
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // The folder is listed on a thread of its own; the rows are in once it is over.
  void WaitUntilListed(Main& main) {
    QTRY_VERIFY2(!main.logic.FileList().Walking(), "the listing did not end");
  }

  QTemporaryDir m_temp;
  QString m_plugin;  // the plugin folder: a Chinese name, a descriptor, a build artefact

 private slots:
  void initTestCase() {
    QVERIFY(m_temp.isValid());
    // Qt's file dialogs would write their history into the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_temp.filePath("settings"));
    m_plugin = m_temp.filePath(QStringLiteral("演示插件"));
    QVERIFY(WriteFile(m_plugin + "/cfg/demo.plugin.info.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<qbnplugin><property id=\"demo\" version=\"1.0\" type=\"panel\" "
                      "name=\"Demo\"/></qbnplugin>\n"));
    QVERIFY(WriteFile(m_plugin + "/readme.txt", "hello"));
    QVERIFY(WriteFile(m_plugin + "/Debug/panel.obj", "artefact"));
  }

  void startsWithFocusOnPack() {
    auto main = OpenMain();
    QCOMPARE(main->dialog.windowTitle(), QStringLiteral("VYX插件打包工具"));
    QCOMPARE(QApplication::focusWidget(), main->Control(IDC_PACK));
    QCOMPARE(main->Model()->rowCount(), 0);
    QCOMPARE(main->Model()->columnCount(), 3);
    QVERIFY2(!main->Button(IDC_SHOW_PACKAGE)->isVisible(), "a package's folder before any pack");
    // The widths follow the font's base unit as the controls do (6 in the font they were set for);
    // the name column takes what is left.
    const int base = main->dialog.Units().BaseX();
    QVERIFY2(main->List()->columnWidth(2) >= (100 * base + 3) / 6,  // and the longest date's
             qPrintable(QStringLiteral("date column %1 pixels at base unit %2")
                            .arg(main->List()->columnWidth(2))
                            .arg(base)));
    QCOMPARE(
        main->List()->columnWidth(0) + main->List()->columnWidth(1) + main->List()->columnWidth(2),
        main->List()->viewport()->width());
    QVERIFY2(!main->dialog.windowIcon().isNull(), "the dialog has no icon");
    QCOMPARE(main->dialog.minimumSize(), main->dialog.maximumSize());  // not resizable
    QVERIFY2(main->dialog.windowFlags() & Qt::WindowMinimizeButtonHint, "no minimise box");
    QVERIFY2(!(main->dialog.windowFlags() & Qt::WindowMaximizeButtonHint), "a maximise box");
  }

  // Tab walks the controls in template order from the focused Pack button, round to it again.
  void tabOrderFollowsTheTemplate_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("controlId");
    const struct {
      const char* name;
      int id;
    } order[] = {{"cancel", ui::kIdCancel},      {"folder box", IDC_FOLDER_EDIT},
                 {"browse", IDC_BROWSE},         {"file list", IDC_FILE_LIST},
                 {"select all", IDC_SELECT_ALL}, {"refresh", IDC_REFRESH},
                 {"back to pack", IDC_PACK}};
    int presses = 0;
    for (const auto& stop : order) QTest::newRow(stop.name) << ++presses << stop.id;
  }

  void tabOrderFollowsTheTemplate() {
    QFETCH(int, presses);
    QFETCH(int, controlId);
    auto main = OpenMain();
    for (int press = 0; press < presses; ++press) {
      QWidget* from = QApplication::focusWidget();
      QVERIFY2(from != nullptr, "nothing has the focus");
      QTest::keyClick(from, Qt::Key_Tab);
      QTRY_VERIFY2(QApplication::focusWidget() != from,
                   qPrintable(QStringLiteral("Tab %1 left the focus on a %2")
                                  .arg(press + 1)
                                  .arg(from->metaObject()->className())));
    }
    QTRY_COMPARE(QApplication::focusWidget(), main->Control(controlId));
  }

  // With no folder listed, the pack command says so at once instead of asking where to save.
  void enterAtStartRunsThePackCommand() {
    auto main = OpenMain();
    QString outcome;
    bool askedWhereToSave = false;
    ModalAnswers answers({[&](QWidget* modal) {
      askedWhereToSave = askedWhereToSave || qobject_cast<QFileDialog*>(modal) != nullptr;
      if (auto* save = qobject_cast<QFileDialog*>(modal)) save->reject();
      QtDialog* progress = ProgressDialog(modal);
      if (progress == nullptr || !ProgressText(progress).startsWith("打包失败")) return false;
      outcome = ProgressText(progress);
      QTest::keyClick(progress, Qt::Key_Escape);
      return true;
    }});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY2(answers.Done(), "Enter brought up no progress dialog");
    QVERIFY2(!askedWhereToSave, "the save dialog came up without a folder to pack");
    QCOMPARE(outcome, QStringLiteral("打包失败，没有指定插件文件夹！"));
    QVERIFY2(main->dialog.isVisible(), "the failed pack closed the main dialog");
  }

  void enterInTheFolderBoxListsItAndMovesToBrowse() {
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, m_plugin);
    QTRY_COMPARE(QApplication::focusWidget(), main->Control(IDC_BROWSE));
    QVERIFY2(main->dialog.isVisible(), "Enter in the folder box ended the dialog");
    WaitUntilListed(*main);
    QCOMPARE(main->Rows(),
             (QStringList{"+cfg/demo.plugin.info.xml", "+readme.txt", "-Debug/panel.obj"}
                  .replaceInStrings("/", "\\")));
    // The three columns share the list's width: nothing to scroll sideways to.
    QVERIFY2(!main->List()->horizontalScrollBar()->isVisible(), "the list scrolls sideways");
  }

  // The folder is walked on a thread of its own: while the walk waits at a folder, the dialog
  // takes keys; Esc stops a walk and leaves the dialog open, and "打包..." waits for the walk.
  void listingRunsOffTheUiThread() {
    test_support::GatedFileEnumerator gate;
    ui::qt::QtWindowServices services;
    packaging::PackingWorkers workers;
    CMainDlg logic{services, workers, gate};
    QtDialog dialog{*ui::qt::FindDialogTemplate(IDD_MAIN), logic, nullptr};
    dialog.Open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* edit = static_cast<QLineEdit*>(dialog.Control(IDC_FOLDER_EDIT));
    auto* status = static_cast<QLabel*>(dialog.Control(IDC_LIST_STATUS));
    auto* list = static_cast<QTreeView*>(dialog.Control(IDC_FILE_LIST));

    gate.Shut();
    edit->setFocus();
    edit->setText(m_plugin);
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_VERIFY2(gate.Waiting(), "no walk reached the gate");
    QVERIFY2(!gate.Threads().contains(std::this_thread::get_id()), "the UI thread walks");
    QVERIFY2(status->text().startsWith(QStringLiteral("正在列出文件")), qPrintable(status->text()));
    // The dialog answers meanwhile: the focus moves on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), dialog.Control(IDC_FILE_LIST));
    gate.Open();
    QTRY_COMPARE(list->model()->rowCount(), 3);
    QTRY_VERIFY2(!logic.FileList().Walking(), "the walk did not end");
    // The counts and the descriptor, and nothing left out.
    QCOMPARE(status->text(), QStringLiteral("共 3 个文件，已勾选 2 个，1 KB\n"
                                            "配置文件：cfg\\demo.plugin.info.xml"));

    // Esc stops the walk of a refresh; the dialog stays, and says the list may be short.
    gate.Shut();
    QTest::keyClick(list, Qt::Key_F5);
    QTRY_VERIFY2(gate.Waiting(), "the refresh did not walk");
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY2(dialog.isVisible() && !dialog.Ended(), "Esc closed the dialog during a walk");
    QVERIFY2(!logic.FileList().Walking(), "Esc left the walk running");
    QVERIFY2(status->text().contains(QStringLiteral("停止列出")), qPrintable(status->text()));
    QCOMPARE(list->model()->rowCount(), 3);

    // "打包..." on a list whose walk was stopped lists again first, and asks where to save only
    // once that walk is over.
    bool asked = false;
    ModalAnswers answers({[&](QWidget* modal) {
      auto* save = qobject_cast<QFileDialog*>(modal);
      if (save == nullptr) return false;
      asked = true;
      save->reject();
      return true;
    }});
    QTest::mouseClick(static_cast<QPushButton*>(dialog.Control(IDC_PACK)), Qt::LeftButton);
    QTRY_VERIFY2(status->text().contains(QStringLiteral("列完后打包")), qPrintable(status->text()));
    QVERIFY2(!asked, "the save dialog came up before the list was whole");
    gate.Open();
    QTRY_VERIFY2(answers.Done(), "no save dialog came up after the walk");
    QCOMPARE(list->model()->rowCount(), 3);
    QVERIFY2(logic.FileList().Complete(), "the list is still marked short");
    gate.Open();
  }

  void refreshKeepsAHandMadeTickAndSelectAllAlternates() {
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, m_plugin);
    QTRY_COMPARE(main->Model()->rowCount(), 3);

    const QModelIndex readme = main->PressSpaceOn("readme.txt");
    QVERIFY2(readme.isValid(), "readme.txt is not listed");
    QCOMPARE(readme.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // F5 wherever the focus is, as in Windows' own windows, and the button.
    WriteFile(m_plugin + "/new.txt", "new");
    QTest::keyClick(main->List(), Qt::Key_F5);
    WaitUntilListed(*main);
    QCOMPARE(main->Rows(), (QStringList{"+cfg\\demo.plugin.info.xml", "+new.txt",
                                        "-Debug\\panel.obj", "-readme.txt"}));
    QFile::remove(m_plugin + "/new.txt");
    QTest::mouseClick(main->Button(IDC_REFRESH), Qt::LeftButton);
    WaitUntilListed(*main);
    QCOMPARE(main->Rows(),
             (QStringList{"+cfg\\demo.plugin.info.xml", "-Debug\\panel.obj", "-readme.txt"}));

    // Nothing pressed it yet in this process.
    QVERIFY2(CMainDlg::s_selectAll, "select-all does not start by ticking");
    QTest::mouseClick(main->Button(IDC_SELECT_ALL), Qt::LeftButton);
    QCOMPARE(main->Rows().filter(QRegularExpression("^\\+")).size(), 0);
    QTest::mouseClick(main->Button(IDC_SELECT_ALL), Qt::LeftButton);
    QCOMPARE(main->Rows().filter(QRegularExpression("^-")).size(), 0);
  }

  void packsThroughTheProgressDialogAndConfirmsAnOverwrite() {
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, m_plugin);
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    const QString package = m_temp.filePath(QStringLiteral("out.zip"));

    QString proposal, filter, outcome, button;
    QPoint progressAt;
    bool sawOverwritePrompt = false;
    bool saveMode = false;
    const auto answerSave = [&](QWidget* modal) {
      auto* save = qobject_cast<QFileDialog*>(modal);
      if (save == nullptr) return false;
      proposal = save->selectedFiles().value(0);
      filter = save->nameFilters().value(0);
      saveMode = save->acceptMode() == QFileDialog::AcceptSave && save->defaultSuffix() == "zip";
      // As the user would: type the full path into the name box (selectFile leaves a focused
      // name box alone).
      auto* name = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name == nullptr) return false;
      name->setText(package);
      QMetaObject::invokeMethod(save, "accept", Qt::QueuedConnection);
      return true;
    };
    const auto watchProgress = [&](QWidget* modal) {
      QtDialog* progress = ProgressDialog(modal);
      if (progress == nullptr || !ProgressText(progress).startsWith("打包成功")) return false;
      // The worker relabels the button right after the text; look again at the next poll.
      auto* close = static_cast<QPushButton*>(progress->Control(ui::kIdCancel));
      if (close->text() != QStringLiteral("确定")) return false;
      outcome = ProgressText(progress);
      button = close->text();
      progressAt = progress->pos() - main->dialog.mapToGlobal(QPoint(0, 0));
      return true;
    };
    {
      ModalAnswers answers({answerSave, watchProgress});
      QTest::mouseClick(main->Button(IDC_PACK), Qt::LeftButton);
      QTRY_VERIFY2(answers.Done(), "the save dialog or the progress dialog did not come up");
    }
    QVERIFY2(saveMode, "the file dialog is not a save dialog adding .zip");
    QCOMPARE(proposal, m_plugin + QStringLiteral("/演示插件.zip"));
    QCOMPARE(filter, QStringLiteral("zip压缩文件(.zip) (*.zip)"));
    // Any whole number of seconds: a slow machine may take one or more.
    QVERIFY2(QRegularExpression("^打包成功,用时:\\d+秒$").match(outcome).hasMatch(),
             qPrintable(outcome));
    QCOMPARE(button, QStringLiteral("确定"));
    QCOMPARE(progressAt, QPoint(0, 0));
    QStringList names = ZipNames(package);
    QCOMPARE(names.value(0), QStringLiteral("vyxPluginInfo.xml"));  // the descriptor first
    names.sort();  // the files follow in walk order, which the file system chooses
    QCOMPARE(names, (QStringList{"vyxPluginInfo.xml", "演示插件/cfg/demo.plugin.info.xml",
                                 "演示插件/readme.txt"}));
    QCOMPARE(main->Model()->rowCount(), 3);

    // The same name again: Qt's dialog asks before replacing it.
    const auto confirm = [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return false;
      sawOverwritePrompt = true;
      box->button(QMessageBox::Yes)->click();
      return true;
    };
    QFile::remove(package);
    WriteFile(package, "old");
    outcome.clear();
    {
      ModalAnswers answers({answerSave, confirm, watchProgress});
      QTest::mouseClick(main->Button(IDC_PACK), Qt::LeftButton);
      QTRY_VERIFY2(answers.Done(), "save, overwrite prompt and progress did not all come up");
    }
    QVERIFY2(sawOverwritePrompt, "an existing package was replaced without asking");
    // Any whole number of seconds: a slow machine may take one or more.
    QVERIFY2(QRegularExpression("^打包成功,用时:\\d+秒$").match(outcome).hasMatch(),
             qPrintable(outcome));
    QCOMPARE(ZipNames(package).value(0), QStringLiteral("vyxPluginInfo.xml"));
  }

  // Untick a file, click into the folder box, then click "打包...": leaving the box on the way
  // must not tick the file again, or it lands in the package.
  void leavingTheBoxWithHandSetTicksKeepsThemOutOfThePackage() {
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, m_plugin);
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    const QModelIndex readme = main->PressSpaceOn("readme.txt");
    QVERIFY2(readme.isValid(), "readme.txt is not listed");
    QCOMPARE(readme.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    auto* edit = static_cast<QLineEdit*>(main->Control(IDC_FOLDER_EDIT));
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    const QString package = m_temp.filePath(QStringLiteral("ticks.zip"));
    bool packed = false;
    ModalAnswers answers(
        {[&](QWidget* modal) {
           auto* save = qobject_cast<QFileDialog*>(modal);
           auto* name =
               save ? save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
           if (name == nullptr) return false;
           name->setText(package);
           QMetaObject::invokeMethod(save, "accept", Qt::QueuedConnection);
           return true;
         },
         [&](QWidget* modal) {
           QtDialog* progress = ProgressDialog(modal);
           if (progress == nullptr || !ProgressText(progress).startsWith("打包成功")) return false;
           packed = true;
           return true;
         }});
    // Leaving the box refreshes the list; the save dialog comes up once that is over.
    QTest::mouseClick(main->Button(IDC_PACK), Qt::LeftButton);
    QTRY_VERIFY2(answers.Done(), "the save dialog or a successful progress dialog did not come up");
    QVERIFY2(packed, "packing did not succeed");
    QCOMPARE(main->Rows(),
             (QStringList{"+cfg\\demo.plugin.info.xml", "-Debug\\panel.obj", "-readme.txt"}));
    QStringList names = ZipNames(package);
    names.sort();
    QCOMPARE(names, (QStringList{"vyxPluginInfo.xml", "演示插件/cfg/demo.plugin.info.xml"}));
  }

  // The save dialog opens in the plugin folder however the folder was typed: with a trailing
  // separator (as shell completion leaves it), and as a folder so long that only a bare file name
  // is proposed, which Qt would otherwise put in the folder it used last.
  void saveDialogOpensInThePluginFolder_data() {
    QTest::addColumn<QString>("typed");
    const QString longFolder = m_temp.filePath(QString(240, u'p'));
    QVERIFY(WriteFile(longFolder + "/a.txt", "a"));
    QVERIFY2(longFolder.size() > 259, qPrintable(longFolder));
    QTest::newRow("trailing separator") << m_plugin + "/";
    QTest::newRow("too long to propose a path") << longFolder;
  }

  void saveDialogOpensInThePluginFolder() {
    QFETCH(QString, typed);
    QFileDialog elsewhere;  // Qt remembers the last folder a file dialog visited
    elsewhere.setDirectory(QDir::tempPath());
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, typed);
    QTRY_VERIFY2(main->Model()->rowCount() > 0, "the typed folder was not listed");
    QString folder;
    ModalAnswers cancel({[&](QWidget* modal) {
      auto* save = qobject_cast<QFileDialog*>(modal);
      if (save == nullptr) return false;
      folder = save->directory().absolutePath();
      save->reject();
      return true;
    }});
    QTest::mouseClick(main->Button(IDC_PACK), Qt::LeftButton);
    QVERIFY2(cancel.Done(), "no save dialog came up");
    QCOMPARE(folder, QDir(typed).absolutePath());
  }

  // Every date up to "2026-12-17 23:59" and a typical size fit their columns in this font, also
  // once the rows need a scroll bar, and a row's whole name shows as its tooltip.
  // Sizes of 1 GB and more were cut; ten digits fit now.
  void longestDateAndSizeFitTheirColumns() {
    auto main = OpenMain();
    std::shared_ptr<ui::ListView> list = main->dialog.ListViewFor(IDC_FILE_LIST);
    const QString name = QStringLiteral("子目录\\") + QString(80, u'n') + QStringLiteral(".txt");
    list->InsertItem(0, name.toStdU16String());
    list->SetItemText(0, 1, u"9999999999K");
    list->SetItemText(0, 2, u"2026-12-17 23:59");
    for (int column : {1, 2}) {
      const int needed = main->List()->sizeHintForIndex(main->Model()->index(0, column)).width();
      QVERIFY2(needed <= main->List()->columnWidth(column),
               qPrintable(QStringLiteral("column %1 needs %2 pixels, has %3")
                              .arg(column)
                              .arg(needed)
                              .arg(main->List()->columnWidth(column))));
    }
    for (int column = 0; column < 3; ++column) {
      QCOMPARE(main->Model()->index(0, column).data(Qt::ToolTipRole).toString(), name);
    }
    // Why a row starts unticked shows on a line of its own under the name.
    QVERIFY(list->SetItemNote(0, u"生成文件（含有“Debug”）"));
    QCOMPARE(main->Model()->index(0, 2).data(Qt::ToolTipRole).toString(),
             name + QStringLiteral("\n生成文件（含有“Debug”）"));
    QVERIFY(!list->SetItemNote(5, u"none"));
    for (int row = 1; row < 100; ++row) list->InsertItem(row, u"more.txt");
    QTRY_VERIFY(main->List()->verticalScrollBar()->isVisible());
    QHeaderView* header = main->List()->header();
    QTRY_VERIFY2(header->sectionViewportPosition(2) + header->sectionSize(2) <=
                     main->List()->viewport()->width(),
                 "the date column is pushed out of sight");
  }

  // Qt's file dialogs in the program's language rather than English: the system's language
  // where Qt has it, Simplified Chinese where it has not (as under the C locale).
  void standardDialogsSpeakTheProgramsLanguage() {
    QCOMPARE(ui::qt::InstallQtTranslations(qApp, QLocale(QLocale::German, QLocale::Germany)),
             QStringLiteral("de"));
    QCOMPARE(ui::qt::InstallQtTranslations(qApp, QLocale::c()), QStringLiteral("zh_CN"));
    const QString findDirectory = QCoreApplication::translate("QFileDialog", "Find Directory");
    QVERIFY2(findDirectory != QStringLiteral("Find Directory"), qPrintable(findDirectory));
  }

  // A stop request (SIGTERM) or the end of the session while the save dialog is up: every dialog
  // ends, the main one with 2, and the pack command goes no further.
  void endingTheSessionEndsEveryDialog() {
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, m_plugin);
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    bool progressCameUp = false;
    ModalAnswers answers({[&](QWidget* modal) {
      if (qobject_cast<QFileDialog*>(modal) == nullptr) return false;
      main->services.EndSession();
      return true;
    }});
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      progressCameUp |= ProgressDialog(QApplication::activeModalWidget()) != nullptr;
    });
    watch.start(5);
    QTest::mouseClick(main->Button(IDC_PACK), Qt::LeftButton);
    QTRY_VERIFY2(answers.Done(), "no save dialog came up");
    QTRY_VERIFY2(main->dialog.Ended(), "the main dialog is still open");
    QCOMPARE(main->dialog.EndCode(), 2);
    QVERIFY2(!progressCameUp, "a job started after the session ended");
    QVERIFY2(QApplication::activeModalWidget() == nullptr, "a dialog is still open");
  }

  // The progress dialog's bar, below the seconds, follows the bytes packed while the job runs and
  // is full once it succeeded; the counts beside it say how many files and bytes.
  void theProgressBarFollowsThePack() {
    const QString plugin = m_temp.filePath(QStringLiteral("大插件"));
    QVERIFY(WriteFile(plugin + "/cfg/big.plugin.info.xml",
                      "<qbnplugin><property id=\"big\" version=\"1\" type=\"panel\" "
                      "name=\"Big\"/></qbnplugin>\n"));
    QVERIFY(WriteFile(plugin + "/a.bin", QByteArray(64 << 10, 'a')));
    QVERIFY(WriteFile(plugin + "/b.bin", QByteArray(64 << 10, 'b')));
    // The packer waits once one of the two large files is in, the other still to come: the bar
    // is then seen part done, however fast the machine.
    test_support::ProgressGate gate(64 << 10);
    auto main = OpenMain();
    main->logic.SetPackProgressHold(gate.Hold<zip::ZipProgress>());
    TypeFolderAndPressEnter(*main, plugin);
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    const QString package = m_temp.filePath(QStringLiteral("big.zip"));
    int heldPosition = -1;
    QString heldCounts, counts;
    int finalPosition = -1;
    ModalAnswers answers(
        {[&](QWidget* modal) {
           auto* save = qobject_cast<QFileDialog*>(modal);
           auto* name =
               save ? save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
           if (name == nullptr) return false;
           name->setText(package);
           QMetaObject::invokeMethod(save, "accept", Qt::QueuedConnection);
           return true;
         },
         [&](QWidget* modal) {
           QtDialog* progress = ProgressDialog(modal);
           if (progress == nullptr) return false;
           auto* bar = qobject_cast<QProgressBar*>(progress->Control(IDC_PACK_PROGRESS));
           auto* label = static_cast<QLabel*>(progress->Control(IDC_PACK_COUNTS));
           if (bar == nullptr) return false;
           if (gate.Waiting()) {
             // Once the progress timer has shown the held state.
             if (bar->value() == 0) return false;
             heldPosition = bar->value();
             heldCounts = label->text();
             gate.Open();
             return false;
           }
           if (!ProgressText(progress).startsWith("打包成功")) return false;
           finalPosition = bar->value();
           counts = label->text();
           return true;
         }});
    QTest::mouseClick(main->Button(IDC_PACK), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(answers.Done(), "the pack did not succeed", 30000);
    QVERIFY2(heldPosition > 0 && heldPosition < ui::kProgressRange,
             qPrintable(QStringLiteral("held at %1: %2").arg(heldPosition).arg(heldCounts)));
    QCOMPARE(finalPosition, ui::kProgressRange);
    QCOMPARE(counts, QStringLiteral("已打包 3 / 3 个文件，129 KB / 129 KB"));
    auto* status = static_cast<QLabel*>(main->Control(IDC_LIST_STATUS));
    QTRY_VERIFY2(status->text().startsWith(QStringLiteral("已保存到：") + package),
                 qPrintable(status->text()));
    // Beside it, a button opens the package's folder through the desktop's services.
    auto* show = main->Button(IDC_SHOW_PACKAGE);
    QVERIFY(show->isVisible());
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    QTest::mouseClick(show, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(m_temp.path())});
  }

  // Emptying the box after a listing and clicking "打包..." packs no folder: the rows stay, the
  // progress dialog says at once that no folder is given, and no save dialog asks first.
  void packAfterEmptyingTheBoxPacksNoFolder() {
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, m_plugin);
    WaitUntilListed(*main);
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    auto* edit = static_cast<QLineEdit*>(main->Control(IDC_FOLDER_EDIT));
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    edit->clear();
    QString outcome;
    bool asked = false;
    ModalAnswers answers({[&](QWidget* modal) {
      if (qobject_cast<QFileDialog*>(modal) != nullptr) {
        asked = true;
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        return true;
      }
      QtDialog* progress = ProgressDialog(modal);
      if (progress == nullptr || !ProgressText(progress).startsWith("打包失败")) return false;
      outcome = ProgressText(progress);
      QTest::keyClick(progress, Qt::Key_Escape);
      return true;
    }});
    QTest::mouseClick(main->Button(IDC_PACK), Qt::LeftButton);
    QTRY_VERIFY2(answers.Done(), "neither the save dialog nor a failed progress dialog came up");
    QVERIFY2(!asked, "the save dialog asked where to save the folder listed before");
    QCOMPARE(outcome, QStringLiteral("打包失败，没有指定插件文件夹！"));
    QCOMPARE(main->Model()->rowCount(), 3);
  }

  // A descriptor that fails its check keeps its fixed message, and the progress dialog names the
  // file, so the author knows which of several candidates to mend.
  void aFailingDescriptorIsNamedInTheProgressDialog() {
    const QString plugin = m_temp.filePath(QStringLiteral("坏配置"));
    QVERIFY(WriteFile(plugin + "/cfg/demo.plugin.info.xml",
                      "<qbnplugin><property version=\"1\" type=\"t\" name=\"N\"/></qbnplugin>"));
    QVERIFY(WriteFile(plugin + "/web/index.html", "<p>x</p>"));
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, plugin);
    WaitUntilListed(*main);
    QTRY_COMPARE(main->Model()->rowCount(), 2);
    const QString package = m_temp.filePath(QStringLiteral("bad.zip"));
    QString outcome, named;
    ModalAnswers answers(
        {[&](QWidget* modal) {
           auto* save = qobject_cast<QFileDialog*>(modal);
           auto* name =
               save ? save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
           if (name == nullptr) return false;
           name->setText(package);
           QMetaObject::invokeMethod(save, "accept", Qt::QueuedConnection);
           return true;
         },
         [&](QWidget* modal) {
           QtDialog* progress = ProgressDialog(modal);
           if (progress == nullptr || !ProgressText(progress).startsWith("打包失败")) return false;
           outcome = ProgressText(progress);
           named = static_cast<QLabel*>(progress->Control(IDC_PACK_COUNTS))->text();
           QTest::keyClick(progress, Qt::Key_Escape);
           return true;
         }});
    QTest::mouseClick(main->Button(IDC_PACK), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(answers.Done(), "no failed progress dialog came up", 30000);
    QCOMPARE(outcome, QStringLiteral("打包失败，配置文件的property节点缺少id属性或属性值为空！"));
    QCOMPARE(named, QStringLiteral("配置文件：cfg\\demo.plugin.info.xml"));
    QVERIFY(!QFile::exists(package));
  }

  // The line below the list: the counts and the descriptor after a listing, kept current as the
  // author ticks with the keyboard, and the focused row's reason, which a tooltip alone gave.
  // A folder dropped onto the window, even onto the folder box, is listed as if typed; a dropped
  // file lists its folder.
  void aDroppedFolderOrFileIsListed() {
    auto main = OpenMain();
    auto* edit = static_cast<QLineEdit*>(main->Control(IDC_FOLDER_EDIT));
    const auto drop = [&](QWidget* target, const QString& path) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(path)});
      const QPointF at(target->width() / 2.0, target->height() / 2.0);
      QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &dropped);
      return dropped.isAccepted();
    };
    QVERIFY2(drop(main->List()->viewport(), m_plugin), "the list refused the folder");
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    QCOMPARE(QDir::fromNativeSeparators(edit->text()), m_plugin);
    const QString other = m_temp.filePath(QStringLiteral("别的插件"));
    QVERIFY(WriteFile(other + "/only.txt", "x"));
    QVERIFY2(drop(edit, other + "/only.txt"), "the box refused the file");
    QTRY_COMPARE(main->Model()->rowCount(), 1);
    QCOMPARE(QDir::fromNativeSeparators(edit->text()), other);
  }

  void theStatusLineFollowsTheFocusAndTheTicks() {
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, m_plugin);
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    auto* status = static_cast<QLabel*>(main->Control(IDC_LIST_STATUS));
    QTRY_COMPARE(status->text(), QStringLiteral("共 3 个文件，已勾选 2 个，1 KB\n"
                                                "配置文件：cfg\\demo.plugin.info.xml"));
    const QModelIndex artefact = main->Row("Debug\\panel.obj");
    QVERIFY(artefact.isValid());
    main->List()->setFocus();
    main->List()->setCurrentIndex(artefact);
    QTRY_VERIFY2(status->text().startsWith(QStringLiteral("Debug\\panel.obj：生成文件")),
                 qPrintable(status->text()));
    QVERIFY(main->PressSpaceOn("cfg\\demo.plugin.info.xml").isValid());
    QTRY_VERIFY2(status->text().contains(QStringLiteral("已勾选 1 个")),
                 qPrintable(status->text()));
    QVERIFY2(status->text().contains(QStringLiteral("没有勾选的配置文件")),
             qPrintable(status->text()));
  }

  // A folder typed relative to where the program started is listed by its whole path, which the
  // box then shows; one that does not exist says so below the list.
  void aRelativeFolderIsMadeWholeAndAMissingOneSaysSo() {
    auto main = OpenMain();
    const QString relative = QDir::current().relativeFilePath(m_plugin);
    QVERIFY2(QDir::isRelativePath(relative), qPrintable(relative));
    TypeFolderAndPressEnter(*main, relative);
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    auto* edit = static_cast<QLineEdit*>(main->Control(IDC_FOLDER_EDIT));
    QCOMPARE(QDir::cleanPath(edit->text()), QDir::cleanPath(m_plugin));
    edit->clear();
    TypeFolderAndPressEnter(*main, QStringLiteral("/no/such/plugin"));
    auto* status = static_cast<QLabel*>(main->Control(IDC_LIST_STATUS));
    QTRY_VERIFY2(status->text().startsWith(QStringLiteral("文件夹不存在：/no/such/plugin")),
                 qPrintable(status->text()));
  }

  // Sizes are raised to the next whole kilobyte: a 5-byte file shows 1K, not 0K; the tooltip
  // keeps the exact bytes.
  void smallFilesShowOneKilobyte() {
    auto main = OpenMain();
    TypeFolderAndPressEnter(*main, m_plugin);
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    const QModelIndex readme = main->Row("readme.txt");
    QVERIFY2(readme.isValid(), "readme.txt is not listed");
    QCOMPARE(readme.siblingAtColumn(1).data().toString(), QStringLiteral("1K"));
    QVERIFY2(readme.data(Qt::ToolTipRole).toString().contains(QStringLiteral("5 字节")),
             qPrintable(readme.data(Qt::ToolTipRole).toString()));
  }

  void failureStaysOpenUntilTheUserCloses() {
    auto main = OpenMain();  // no folder listed
    QString outcome;
    bool stillOpen = false;
    ModalAnswers answers({[&](QWidget* modal) {
      QtDialog* progress = ProgressDialog(modal);
      if (progress == nullptr || !ProgressText(progress).startsWith("打包失败")) return false;
      outcome = ProgressText(progress);
      // No control has the focus, so Enter is IDOK, which this dialog leaves alone.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QCoreApplication::processEvents();  // whatever the key queued has now happened
      stillOpen = progress->isVisible() &&
                  static_cast<QPushButton*>(progress->Control(ui::kIdCancel))->text() == "取消";
      QTest::keyClick(progress, Qt::Key_Escape);
      return true;
    }});
    QVERIFY2(!main->logic.RunPackingJob(m_temp.filePath("none.zip").toStdU16String()),
             "packing without a folder succeeded");
    QCOMPARE(outcome, QStringLiteral("打包失败，没有指定插件文件夹！"));
    QVERIFY2(stillOpen, "Enter closed the failed progress dialog or relabelled its button");
    QVERIFY2(!QFile::exists(m_temp.filePath("none.zip")), "a failed job left a package");
  }

  void browseListsTheTypedFolderFirstAndFillsTheBox() {
    auto main = OpenMain();
    auto* edit = static_cast<QLineEdit*>(main->Control(IDC_FOLDER_EDIT));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->setText(m_plugin);
    QString browserFolder;
    QFileDialog elsewhere;  // Qt would open where a file dialog last was
    elsewhere.setDirectory(QDir::tempPath());
    {
      ModalAnswers cancel({[&](QWidget* modal) {
        auto* browser = qobject_cast<QFileDialog*>(modal);
        if (browser == nullptr) return false;
        browserFolder = browser->directory().absolutePath();
        browser->reject();
        return true;
      }});
      QTest::mouseClick(main->Button(IDC_BROWSE), Qt::LeftButton);
    }
    // Leaving the box listed it; the listing goes on while the browser is open.
    QTRY_COMPARE(main->Model()->rowCount(), 3);
    QCOMPARE(browserFolder, m_plugin);  // not the process's working directory

    const QString other = m_temp.filePath(QStringLiteral("other"));
    QVERIFY(WriteFile(other + "/only.txt", "x"));
    ModalAnswers choose({[&](QWidget* modal) {
      auto* browser = qobject_cast<QFileDialog*>(modal);
      if (browser == nullptr) return false;
      browser->setDirectory(other);
      QMetaObject::invokeMethod(browser, "accept", Qt::QueuedConnection);
      return true;
    }});
    QTest::mouseClick(main->Button(IDC_BROWSE), Qt::LeftButton);
    QVERIFY2(choose.Done(), "the folder browser did not come up");
    QCOMPARE(edit->text(), other);
    WaitUntilListed(*main);
    QCOMPARE(main->Rows(), QStringList{"+only.txt"});
  }

  // A worker reads many rows in one request; the read stays within the rows and columns that
  // exist, and returns nothing once the view is gone.
  void listReadsRowsInOneRequestWithinTheRowsThatExist() {
    QTreeView* view = ui::qt::CreateReportList(nullptr);
    auto list = std::make_shared<ui::qt::QtListView>(view);
    list->InsertColumn(0, u"文件名", 50);
    list->InsertColumn(1, u"文件大小", 50);
    list->SetExtendedStyle(ui::kListCheckBoxes);
    for (int row = 0; row < 3; ++row) list->InsertItem(row, u"row" + std::u16string(1, u'0' + row));
    list->SetItemState(1, ui::kStateChecked, ui::kStateImageMask);
    list->SetItemState(2, 0, ui::kStateImageMask);  // no check box

    std::vector<ui::ListView::ItemRead> items;
    int read = -1, pastEnd = -1, noColumn = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      read = list->GetItems(0, 10, 0, 4, ui::kStateImageMask, &items);
      pastEnd = list->GetItems(3, 1, 0, 4, ui::kStateImageMask, &items);
      noColumn = list->GetItems(0, 3, 2, 4, ui::kStateImageMask, &items);
      done = true;
    });
    QTRY_VERIFY(done.load());
    worker.join();
    QCOMPARE(read, 3);
    QCOMPARE(pastEnd, 0);
    QCOMPARE(noColumn, 0);
    QCOMPARE(items.size(), std::size_t(3));
    QCOMPARE(QString::fromStdU16String(items[0].text), QStringLiteral("row"));  // capacity - 1
    QCOMPARE(items[0].state, ui::kStateUnchecked);
    QCOMPARE(items[1].state, ui::kStateChecked);
    QCOMPARE(items[2].state, 0u);
    QCOMPARE(view->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY2(!view->model()->index(2, 0).data(Qt::CheckStateRole).isValid(),
             "a row without a state image shows a check box");
    delete view;
    QCOMPARE(list->GetItems(0, 3, 0, 4, ui::kStateImageMask, &items), 0);
  }

  void escapeAndTheCloseBoxEndWithTwo_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Esc") << false;
    QTest::newRow("close box") << true;
  }

  void escapeAndTheCloseBoxEndWithTwo() {
    QFETCH(bool, closeBox);
    auto main = OpenMain();
    if (closeBox) {
      main->dialog.close();
    } else {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QVERIFY2(!main->dialog.isVisible(), "the dialog stayed open");
    QCOMPARE(main->dialog.EndCode(), 2);
  }

  void escapeEndsAModalRunWithTwo() {
    ui::qt::QtWindowServices services;
    packaging::PackingWorkers workers;
    CMainDlg logic(services, workers);
    ModalAnswers answers({[](QWidget* modal) {
      QTest::keyClick(modal, Qt::Key_Escape);
      return true;
    }});
    QCOMPARE(services.RunModal(logic), 2);
  }
};

QTEST_MAIN(FerroboxGuiTest)
#include "ferrobox_gui_test.moc"
