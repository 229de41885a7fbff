// The Win32 backend held to the window seam's contract: real dialogs from the program's templates,
// the real list view and real timers, under Wine on a virtual display.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "resources/resource.h"
#include "ui/win32/win32_dialog.h"
#include "ui/win32/win32_window_services.h"
#include "window/dialog_window_contract_test.h"
#include "window/list_view_contract_test.h"
#include "window/window_services_contract_test.h"

namespace ui::win32 {
namespace {

// Runs logic in the dialog of templateId, whatever template the logic asks for, and keeps the
// window kInitDialog hands over.
class TemplateLogic : public DialogLogic {
 public:
  TemplateLogic(int templateId, DialogLogic* logic) : m_templateId(templateId), m_logic(logic) {}

  int TemplateId() const override { return m_templateId; }
  bool ProcessWindowMessage(const std::shared_ptr<DialogWindow>& window,
                            const DialogMessage& message, int* result) override {
    if (message.kind == MessageKind::kInitDialog) m_window = window;
    return m_logic != nullptr && m_logic->ProcessWindowMessage(window, message, result);
  }

  std::shared_ptr<DialogWindow> m_window;

 private:
  int m_templateId;
  DialogLogic* m_logic;
};

// The main dialog's file list, as the dialog logic finds it.
struct Win32ListBackend {
  std::shared_ptr<ListView> Make() {
    m_dialog = std::make_unique<Win32Dialog>(m_logic, GetModuleHandleW(nullptr));
    if (!m_dialog->Open() || !m_logic.m_window) return nullptr;
    return m_logic.m_window->GetListView(IDC_FILE_LIST);
  }
  void Destroy() { m_dialog.reset(); }

  TemplateLogic m_logic{IDD_MAIN, nullptr};
  std::unique_ptr<Win32Dialog> m_dialog;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ListViewContractTest, Win32ListBackend);

// The progress dialog: its elapsed-time static is the text control.
struct Win32DialogBackend {
  static constexpr int kTextId = IDC_ELAPSED;
  static constexpr int kProgressId = IDC_PACK_PROGRESS;

  void Open(DialogLogic& logic) {
    m_logic = std::make_unique<TemplateLogic>(IDD_PACKING, &logic);
    m_dialog = std::make_unique<Win32Dialog>(*m_logic, GetModuleHandleW(nullptr));
    m_dialog->Open();
  }
  // The deadline only keeps a broken backend from hanging the suite; the test decides.
  void DispatchUntil(const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!done() && GetTickCount64() < deadline) {
      MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  std::optional<int> EndCode() { return m_dialog ? m_dialog->EndCode() : std::nullopt; }
  void Destroy() { m_dialog.reset(); }

  std::unique_ptr<TemplateLogic> m_logic;
  std::unique_ptr<Win32Dialog> m_dialog;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, DialogWindowContractTest, Win32DialogBackend);

struct Win32ServicesBackend {
  static constexpr int kTemplateId = IDD_PACKING;
  static constexpr int kTextId = IDC_ELAPSED;
  static constexpr int kProgressId = IDC_PACK_PROGRESS;
  static constexpr int kMissingTemplateId = 4321;

  WindowServices& Services() { return m_services; }

  Win32WindowServices m_services{GetModuleHandleW(nullptr)};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowServicesContractTest, Win32ServicesBackend);

}  // namespace
}  // namespace ui::win32
