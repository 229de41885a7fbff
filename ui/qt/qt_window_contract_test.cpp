// The Qt backend held to the window seam's contract, offscreen.
#include <QApplication>
#include <QPointer>
#include <QTreeView>

#include "ui/qt/qt_list_view.h"
#include "window/list_view_contract_test.h"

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

}  // namespace
}  // namespace ui::qt

int main(int argc, char** argv) {
  // Offscreen also when started by hand, so that no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
