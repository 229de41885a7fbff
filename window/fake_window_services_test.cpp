// The in-memory seam held to the seam's contract, as every backend is.
#include "window/fake_window_services.h"

#include "window/list_view_contract_test.h"

namespace ui {
namespace {

struct FakeListBackend {
  std::shared_ptr<ListView> Make() {
    m_view = std::make_shared<FakeListView>();
    return m_view;
  }
  void Destroy() { m_view->Destroy(); }

  std::shared_ptr<FakeListView> m_view;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, ListViewContractTest, FakeListBackend);

}  // namespace
}  // namespace ui
