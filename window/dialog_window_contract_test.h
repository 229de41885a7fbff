// The DialogWindow contract of window_services.h as a GoogleTest suite that every implementation
// instantiates with a backend type of its own:
//
//   struct Backend {
//     static constexpr int kTextId = ...;      // a control whose text can be set and read
//     static constexpr int kProgressId = ...;  // a progress bar
//     void Open(DialogLogic& logic);           // opens a dialog running logic; kInitDialog
//                                              // delivered; on the UI thread
//     void DispatchUntil(const std::function<bool()>& done);  // lets running timers fire
//     std::optional<int> EndCode();            // the code the dialog ended with, if it has
//     void Destroy();                          // the dialog's window goes
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, DialogWindowContractTest, Backend);
//
// The tests run on the UI thread.
#ifndef FERROBOX_WINDOW_DIALOG_WINDOW_CONTRACT_TEST_H_
#define FERROBOX_WINDOW_DIALOG_WINDOW_CONTRACT_TEST_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "window/window_services.h"

namespace ui {

// Takes the window from kInitDialog and records the timer ids it is handed, in order.
class RecordingDialogLogic : public DialogLogic {
 public:
  int TemplateId() const override { return 0; }
  bool ProcessWindowMessage(const std::shared_ptr<DialogWindow>& window,
                            const DialogMessage& message, int* result) override {
    if (message.kind == MessageKind::kInitDialog) m_window = window;
    if (message.kind == MessageKind::kTimer) m_timers.push_back(message.id);
    *result = 0;
    return message.kind != MessageKind::kCommand;
  }

  int Fired(int timerId) const {
    return int(std::count(m_timers.begin(), m_timers.end(), timerId));
  }

  std::shared_ptr<DialogWindow> m_window;
  std::vector<int> m_timers;
};

template <class Backend>
class DialogWindowContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_backend.Open(m_logic);
    ASSERT_NE(m_logic.m_window, nullptr) << "kInitDialog carries the window";
    m_window = m_logic.m_window;
  }

  static constexpr int kTextId = Backend::kTextId;
  static constexpr int kProgressId = Backend::kProgressId;

  Backend m_backend;
  RecordingDialogLogic m_logic;
  std::shared_ptr<DialogWindow> m_window;
};

TYPED_TEST_SUITE_P(DialogWindowContractTest);

TYPED_TEST_P(DialogWindowContractTest, ControlTextsAreReadBackCutToCapacityLessOne) {
  DialogWindow& window = *this->m_window;
  EXPECT_TRUE(window.SetItemText(this->kTextId, u"已用 12 秒"));
  EXPECT_EQ(window.GetItemText(this->kTextId, 100), u"已用 12 秒");
  EXPECT_EQ(window.GetItemText(this->kTextId, 3), u"已用");
  EXPECT_EQ(window.GetItemText(this->kTextId, 0), u"");
  EXPECT_TRUE(window.SetItemText(this->kTextId, u""));
  EXPECT_EQ(window.GetItemText(this->kTextId, 100), u"");
}

// The packing job's bar starts empty and takes positions within its range, never beyond it.
TYPED_TEST_P(DialogWindowContractTest, AProgressBarKeepsItsPositionWithinTheRange) {
  DialogWindow& window = *this->m_window;
  EXPECT_EQ(window.GetItemProgress(this->kProgressId), 0);
  const struct {
    int set, read;
  } cases[] = {{250, 250},
               {kProgressRange, kProgressRange},
               {kProgressRange + 5, kProgressRange},
               {-3, 0},
               {1, 1}};
  for (const auto& c : cases) {
    EXPECT_TRUE(window.SetItemProgress(this->kProgressId, c.set)) << c.set;
    EXPECT_EQ(window.GetItemProgress(this->kProgressId), c.read) << c.set;
  }
}

// The logic's elapsed-time display counts on ticks arriving until it kills its timer, and on none
// arriving after.
TYPED_TEST_P(DialogWindowContractTest, TimersFireUntilKilled) {
  DialogWindow& window = *this->m_window;
  RecordingDialogLogic& logic = this->m_logic;
  ASSERT_TRUE(window.SetTimer(1, 1));
  ASSERT_TRUE(window.SetTimer(2, 1));
  this->m_backend.DispatchUntil([&] { return logic.Fired(1) >= 2 && logic.Fired(2) >= 1; });
  EXPECT_GE(logic.Fired(1), 2) << "a timer fires every period, not once";
  EXPECT_TRUE(window.KillTimer(1));
  logic.m_timers.clear();
  // Timer 2 going on shows that time passed; timer 1 must stay silent meanwhile.
  this->m_backend.DispatchUntil([&] { return logic.Fired(2) >= 3; });
  EXPECT_GE(logic.Fired(2), 3);
  EXPECT_EQ(logic.Fired(1), 0) << "a killed timer fired";
  EXPECT_TRUE(window.KillTimer(2));
}

TYPED_TEST_P(DialogWindowContractTest, TheFirstEndCodeStands) {
  DialogWindow& window = *this->m_window;
  EXPECT_FALSE(this->m_backend.EndCode().has_value());
  EXPECT_TRUE(window.EndDialog(7));
  window.EndDialog(kIdCancel);
  EXPECT_EQ(this->m_backend.EndCode(), 7);
}

// A worker may hold the window after the dialog went: every request then does nothing.
TYPED_TEST_P(DialogWindowContractTest, AWindowThatWentDoesNothing) {
  DialogWindow& window = *this->m_window;
  window.SetItemText(this->kTextId, u"before");
  this->m_backend.Destroy();
  EXPECT_FALSE(window.SetItemText(this->kTextId, u"after"));
  EXPECT_EQ(window.GetItemText(this->kTextId, 100), u"");
  EXPECT_FALSE(window.SetItemProgress(this->kProgressId, 1));
  EXPECT_EQ(window.GetItemProgress(this->kProgressId), -1);
  EXPECT_FALSE(window.SetTimer(1, 1));
  EXPECT_FALSE(window.KillTimer(1));
  EXPECT_FALSE(window.EndDialog(3));
  EXPECT_FALSE(window.PostTabKey());
  EXPECT_FALSE(window.CenterWindow());
  EXPECT_EQ(window.GetListView(this->kTextId), nullptr);
}

REGISTER_TYPED_TEST_SUITE_P(DialogWindowContractTest, ControlTextsAreReadBackCutToCapacityLessOne,
                            AProgressBarKeepsItsPositionWithinTheRange, TimersFireUntilKilled,
                            TheFirstEndCodeStands, AWindowThatWentDoesNothing);

}  // namespace ui

#endif  // FERROBOX_WINDOW_DIALOG_WINDOW_CONTRACT_TEST_H_
