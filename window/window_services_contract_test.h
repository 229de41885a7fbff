// The WindowServices contract of window_services.h as a GoogleTest suite that every implementation
// instantiates with a backend type of its own:
//
//   struct Backend {
//     static constexpr int kTemplateId = ...;         // a dialog the backend can make
//     static constexpr int kTextId = ...;             // a control of it with a settable text
//     static constexpr int kMissingTemplateId = ...;  // a dialog it cannot make
//     WindowServices& Services();                     // timers fire while a dialog runs modally
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, WindowServicesContractTest, Backend);
//
// The tests run on the UI thread. Every wait is on a gate that the awaited event opens; the gates'
// long deadline only keeps a broken backend from hanging the suite.
#ifndef FERROBOX_WINDOW_WINDOW_SERVICES_CONTRACT_TEST_H_
#define FERROBOX_WINDOW_WINDOW_SERVICES_CONTRACT_TEST_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "window/window_services.h"

namespace ui {

// A count that threads raise and wait on.
class CountGate {
 public:
  void Raise() {
    std::lock_guard lock(m_mutex);
    ++m_count;
    m_changed.notify_all();
  }
  // False when the count did not reach atLeast in time.
  bool WaitFor(int atLeast) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_count >= atLeast; });
  }
  int Count() {
    std::lock_guard lock(m_mutex);
    return m_count;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
};

// A dialog whose kInitDialog starts a worker that addresses the window as a packing job does;
// records every message and the threads the timer ticks came on.
class WorkerDialogLogic : public DialogLogic {
 public:
  using Work = std::function<void(const std::shared_ptr<DialogWindow>&)>;

  WorkerDialogLogic(int templateId, Work work)
      : m_templateId(templateId), m_work(std::move(work)) {}
  ~WorkerDialogLogic() override {
    if (m_worker.joinable()) m_worker.join();
  }

  int TemplateId() const override { return m_templateId; }
  bool ProcessWindowMessage(const std::shared_ptr<DialogWindow>& window,
                            const DialogMessage& message, int* result) override {
    m_received.push_back(message.kind);
    *result = 0;
    if (message.kind == MessageKind::kInitDialog) {
      m_uiThread = std::this_thread::get_id();
      m_worker = std::thread([this, window] { m_work(window); });
      return true;
    }
    if (message.kind != MessageKind::kTimer) return false;
    if (std::this_thread::get_id() != m_uiThread) m_ticksOffTheUiThread = true;
    m_ticks.Raise();
    return true;
  }

  void JoinWorker() {
    if (m_worker.joinable()) m_worker.join();
  }

  CountGate m_ticks;
  std::vector<MessageKind> m_received;
  bool m_ticksOffTheUiThread = false;

 private:
  int m_templateId;
  Work m_work;
  std::thread::id m_uiThread;
  std::thread m_worker;
};

template <class Backend>
class WindowServicesContractTest : public ::testing::Test {
 protected:
  static constexpr int kTextId = Backend::kTextId;

  Backend m_backend;
};

TYPED_TEST_SUITE_P(WindowServicesContractTest);

// A worker addresses the dialog while the UI thread runs it: texts, a timer whose ticks come on the
// UI thread, the end; the run answers the first end code. Once the window has gone, every request
// the worker makes on the handle it kept does nothing while the UI thread waits for it, as the
// program waits for its jobs.
TYPED_TEST_P(WindowServicesContractTest, AWorkersRequestsReachTheDialogUntilItHasGone) {
  constexpr int kTextId = TestFixture::kTextId;
  WindowServices& services = this->m_backend.Services();
  CountGate closed;
  bool textSet = false, timerKilled = false, firstEnd = false, secondEnd = true;
  bool ticked = false;
  std::u16string textRead;
  bool afterClose = true;
  std::u16string textAfterClose = u"?";
  WorkerDialogLogic* self = nullptr;
  WorkerDialogLogic logic(TypeParam::kTemplateId, [&](const std::shared_ptr<DialogWindow>& window) {
    textSet = window->SetItemText(kTextId, u"工作中");
    textRead = window->GetItemText(kTextId, 3);
    window->SetTimer(1, 10);
    ticked = self->m_ticks.WaitFor(2);
    timerKilled = window->KillTimer(1);
    firstEnd = window->EndDialog(7);
    secondEnd = window->EndDialog(9);
    closed.WaitFor(1);
    afterClose = window->SetItemText(kTextId, u"late") || window->SetTimer(1, 10) ||
                 window->KillTimer(1) || window->EndDialog(0) || window->PostTabKey() ||
                 window->CenterWindow() || window->GetListView(kTextId) != nullptr;
    textAfterClose = window->GetItemText(kTextId, 100);
  });
  self = &logic;

  EXPECT_EQ(services.RunModal(logic), 7);
  closed.Raise();
  CountGate finished;
  std::thread waiter([&] {
    logic.JoinWorker();
    finished.Raise();
    services.WakeDispatch();
  });
  services.DispatchUntil([&] { return finished.Count() > 0; });
  waiter.join();

  ASSERT_FALSE(logic.m_received.empty());
  EXPECT_EQ(logic.m_received.front(), MessageKind::kInitDialog);
  EXPECT_TRUE(textSet) << "a worker's SetItemText failed on the open dialog";
  EXPECT_EQ(textRead, u"工作");  // capacity - 1
  EXPECT_TRUE(ticked) << "the timer did not tick twice";
  EXPECT_FALSE(logic.m_ticksOffTheUiThread);
  EXPECT_TRUE(timerKilled);
  EXPECT_TRUE(firstEnd);
  EXPECT_FALSE(secondEnd) << "a second EndDialog changed something";
  EXPECT_FALSE(afterClose) << "a request on the closed dialog did something";
  EXPECT_EQ(textAfterClose, u"");
}

TYPED_TEST_P(WindowServicesContractTest, ADialogThatCannotBeMadeRunsNothingAndAnswersMinusOne) {
  WorkerDialogLogic logic(TypeParam::kMissingTemplateId,
                          [](const std::shared_ptr<DialogWindow>&) {});
  EXPECT_EQ(this->m_backend.Services().RunModal(logic), -1);
  EXPECT_TRUE(logic.m_received.empty()) << "a dialog that was not made got messages";
}

// done() is asked when the dispatch starts and again after a wake, so a wake that finds it not yet
// done keeps the dispatch going, and the one that finds it done ends it.
TYPED_TEST_P(WindowServicesContractTest, DispatchUntilAsksAgainAfterEveryWake) {
  WindowServices& services = this->m_backend.Services();
  services.WakeDispatch();  // none runs: nothing happens
  CountGate asked;
  std::atomic<bool> done{false};
  bool askedTwice = false;
  std::thread worker([&] {
    asked.WaitFor(1);
    services.WakeDispatch();
    askedTwice = asked.WaitFor(2);
    done = true;
    services.WakeDispatch();
  });
  services.DispatchUntil([&] {
    asked.Raise();
    return done.load();
  });
  worker.join();
  EXPECT_TRUE(done.load()) << "the dispatch ended before it was done";
  EXPECT_TRUE(askedTwice) << "a wake did not ask done() again";
}

REGISTER_TYPED_TEST_SUITE_P(WindowServicesContractTest,
                            AWorkersRequestsReachTheDialogUntilItHasGone,
                            ADialogThatCannotBeMadeRunsNothingAndAnswersMinusOne,
                            DispatchUntilAsksAgainAfterEveryWake);

}  // namespace ui

#endif  // FERROBOX_WINDOW_WINDOW_SERVICES_CONTRACT_TEST_H_
