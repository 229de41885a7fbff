// The in-memory seam held to the seam's contract, as every backend is.
#include "window/fake_window_services.h"

#include "window/dialog_window_contract_test.h"
#include "window/list_view_contract_test.h"
#include "window/window_services_contract_test.h"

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

struct FakeDialogBackend {
  static constexpr int kTextId = 100;
  static constexpr int kProgressId = 101;

  void Open(DialogLogic& logic) {
    m_logic = &logic;
    m_window = std::make_shared<FakeDialogWindow>();
    SendDialogMessage(logic, m_window, MessageKind::kInitDialog);
  }
  // Each round is one period of every running timer.
  void DispatchUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 100 && !done(); ++round) {
      for (int timerId : m_window->RunningTimers()) {
        SendDialogMessage(*m_logic, m_window, MessageKind::kTimer, timerId);
      }
    }
  }
  std::optional<int> EndCode() { return m_window->EndCode(); }
  // The fake's window goes when the dialog ends.
  void Destroy() { m_window->EndDialog(kIdCancel); }

  DialogLogic* m_logic = nullptr;
  std::shared_ptr<FakeDialogWindow> m_window;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, DialogWindowContractTest, FakeDialogBackend);

// Plays a backend's modal loop: each running timer ticks once a round until the dialog ends.
class TickingFakeServices : public FakeWindowServices {
 public:
  static constexpr int kMissingTemplateId = 4321;

  TickingFakeServices() {
    modalScript = [](DialogLogic& logic, const std::shared_ptr<FakeDialogWindow>& window) {
      const auto ended = [](FakeDialogWindow& w) { return w.EndedLocked(); };
      while (!window->WaitFor(ended, std::chrono::milliseconds(1))) {
        for (int timerId : window->RunningTimers()) {
          SendDialogMessage(logic, window, MessageKind::kTimer, timerId);
        }
      }
    };
  }
  int RunModal(DialogLogic& logic) override {
    failRunModal = logic.TemplateId() == kMissingTemplateId;
    return FakeWindowServices::RunModal(logic);
  }
};

struct FakeServicesBackend {
  static constexpr int kTemplateId = 1;
  static constexpr int kTextId = 100;
  static constexpr int kMissingTemplateId = TickingFakeServices::kMissingTemplateId;

  WindowServices& Services() { return m_services; }

  TickingFakeServices m_services;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, WindowServicesContractTest, FakeServicesBackend);

}  // namespace
}  // namespace ui
