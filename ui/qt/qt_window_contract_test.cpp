// The Qt backend held to the window seam's contract, offscreen.
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTreeView>

#include "resources/resource.h"
#include "ui/qt/dialog_template.h"
#include "ui/qt/qt_dialog.h"
#include "ui/qt/qt_list_view.h"
#include "ui/qt/qt_window_services.h"
#include "window/dialog_window_contract_test.h"
#include "window/list_view_contract_test.h"
#include "window/window_services_contract_test.h"

namespace ui::qt {
namespace {

struct QtListBackend {
  std::shared_ptr<ListView> Make() {
    m_view = CreateReportList(nullptr);
    return std::make_shared<QtListView>(m_view);
  }
  void Destroy() { delete m_view; }
  ~QtListBackend() { delete m_view; }

  QPointer<QTreeView> m_view;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ListViewContractTest, QtListBackend);

// The progress dialog: its elapsed-time static is the text control.
struct QtDialogBackend {
  static constexpr int kTextId = IDC_ELAPSED;
  static constexpr int kProgressId = IDC_PACK_PROGRESS;

  void Open(DialogLogic& logic) {
    m_dialog = new QtDialog(*FindDialogTemplate(IDD_PACKING), logic, nullptr);
    m_dialog->Open();
  }
  // The deadline only keeps a broken backend from hanging the suite; the test decides.
  void DispatchUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
  std::optional<int> EndCode() {
    if (!m_dialog || !m_dialog->Ended()) return std::nullopt;
    return m_dialog->EndCode();
  }
  void Destroy() { delete m_dialog; }
  ~QtDialogBackend() { delete m_dialog; }

  QPointer<QtDialog> m_dialog;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, DialogWindowContractTest, QtDialogBackend);

struct QtServicesBackend {
  static constexpr int kTemplateId = IDD_PACKING;
  static constexpr int kTextId = IDC_ELAPSED;
  static constexpr int kMissingTemplateId = 4321;

  WindowServices& Services() { return m_services; }

  QtWindowServices m_services;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowServicesContractTest, QtServicesBackend);

}  // namespace
}  // namespace ui::qt

int main(int argc, char** argv) {
  // Offscreen also when started by hand, so that no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
