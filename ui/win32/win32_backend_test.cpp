// What the Win32 backend adds to the window seam's shared contracts: the program's templates, the
// focus and keys, the end of the session, the save dialog, DPI changes, icons and centring, row
// notes and list reads from a worker; run under Wine on a virtual display.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "resources/resource.h"
#include "ui/win32/win32_window_services.h"

namespace {

using ui::DialogMessage;
using ui::DialogWindow;
using ui::ListView;
using ui::MessageKind;

// A dialog whose logic is the test: onInit runs at kInitDialog (its answer is the result), and
// onMessage gets every later message on the UI thread.
class ScriptedLogic : public ui::DialogLogic {
 public:
  using Window = std::shared_ptr<DialogWindow>;

  int templateId = IDD_MAIN;
  std::function<int(const Window&)> onInit;
  std::function<bool(const Window&, const DialogMessage&)> onMessage;
  std::vector<DialogMessage> received;

  std::vector<ui::Accelerator> accelerators;

  int TemplateId() const override { return templateId; }
  std::vector<ui::Accelerator> Accelerators() const override { return accelerators; }
  bool ProcessWindowMessage(const Window& window, const DialogMessage& message,
                            int* result) override {
    received.push_back(message);
    if (message.kind == MessageKind::kInitDialog) {
      *result = onInit ? onInit(window) : 1;
      return true;
    }
    return onMessage && onMessage(window, message);
  }

  bool Received(MessageKind kind, int id, int code) const {
    for (const DialogMessage& message : received) {
      if (message.kind == kind && message.id == id && message.code == code) return true;
    }
    return false;
  }
};

constexpr int kStepTimer = 77;
using Step = std::function<void(const ScriptedLogic::Window&, HWND dialog)>;

class Win32BackendTest : public ::testing::Test {
 protected:
  Win32BackendTest() : m_services(GetModuleHandleW(nullptr)) {}

  // Runs logic modally and, once the dialog is up, each step on a tick of a step timer, with the
  // dialog's window: between two steps the modal loop dispatches what the first one queued. The
  // last step ends the dialog. Messages other than the step timer's go to logic.onMessage.
  int RunSteps(ScriptedLogic& logic, std::vector<Step> steps) {
    auto init = logic.onInit;
    auto other = logic.onMessage;
    std::size_t next = 0;
    logic.onInit = [&, init](const ScriptedLogic::Window& window) {
      window->SetTimer(kStepTimer, 20);
      return init ? init(window) : 1;
    };
    logic.onMessage = [&, other](const ScriptedLogic::Window& window,
                                 const DialogMessage& message) {
      if (message.kind != MessageKind::kTimer || message.id != kStepTimer) {
        return other && other(window, message);
      }
      if (next < steps.size()) steps[next++](window, GetActiveWindow());
      if (next == steps.size()) window->KillTimer(kStepTimer);
      return true;
    };
    return m_services.RunModal(logic);
  }

  ui::win32::Win32WindowServices m_services;
};

int FocusedId() { return GetDlgCtrlID(GetFocus()); }

// Controls are found by the template's ids: their texts are the template's, an id the template
// lacks has none, and only the list control is a list view.
TEST_F(Win32BackendTest, ControlsAreTheTemplates) {
  ScriptedLogic logic;
  RunSteps(logic, {[&](const ScriptedLogic::Window& window, HWND) {
             EXPECT_EQ(window->GetItemText(IDC_PACK, 260), u"打包...");
             EXPECT_FALSE(window->SetItemText(4444, u"x"));
             EXPECT_EQ(window->GetItemText(4444, 260), u"");
             EXPECT_NE(window->GetListView(IDC_FILE_LIST), nullptr);
             EXPECT_EQ(window->GetListView(IDC_FOLDER_EDIT), nullptr);
             EXPECT_EQ(window->GetListView(4444), nullptr);
             window->EndDialog(2);
           }});
}

// The focus starts on the first tab stop. A posted Tab moves it on from the folder box to "...",
// and the box tells the logic that it lost the focus; Enter in the box is the command IDOK.
TEST_F(Win32BackendTest, FocusStartsOnPackAndAPostedTabMovesItOn) {
  ScriptedLogic logic;
  int initialFocus = 0;
  int focusAfterTab = 0;
  RunSteps(logic, {
                      [&](const ScriptedLogic::Window& window, HWND dialog) {
                        initialFocus = FocusedId();
                        SendMessageW(dialog, WM_NEXTDLGCTL,
                                     reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_FOLDER_EDIT)),
                                     TRUE);
                        EXPECT_TRUE(window->PostTabKey());
                      },
                      [&](const ScriptedLogic::Window& window, HWND) {
                        focusAfterTab = FocusedId();
                        window->EndDialog(2);
                      },
                  });
  EXPECT_EQ(initialFocus, IDC_PACK);
  EXPECT_EQ(focusAfterTab, IDC_BROWSE);
  EXPECT_TRUE(logic.Received(MessageKind::kCommand, IDC_FOLDER_EDIT, ui::kEditKillFocus));
}

TEST_F(Win32BackendTest, KeysReachTheLogicAsTheDialogManagerMapsThem) {
  ScriptedLogic logic;
  // Esc is the command IDCANCEL, which this logic leaves to the default: the dialog stays.
  RunSteps(logic, {
                      [&](const ScriptedLogic::Window&, HWND dialog) {
                        SetFocus(GetDlgItem(dialog, IDC_FOLDER_EDIT));
                        PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
                        PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
                      },
                      [&](const ScriptedLogic::Window& window, HWND) { window->EndDialog(2); },
                  });
  EXPECT_TRUE(logic.Received(MessageKind::kCommand, ui::kIdOk, ui::kButtonClicked));
  EXPECT_TRUE(logic.Received(MessageKind::kCommand, ui::kIdCancel, ui::kButtonClicked));
}

// F5 did nothing: a dialog's accelerators reach its logic as commands wherever the focus is in
// it, and only without modifiers; a key it has not bound stays the control's.
// Esc pressed on the progress dialog just as it ended itself reached the main dialog, whose Esc
// ends the program: a key goes to the window that has the focus when the key is read, and under
// Wine a key is read from the display only when the thread next looks for messages. Such a key
// is stood in for by one stamped with a time before the end but queued after it.
TEST_F(Win32BackendTest, AKeyPressedAsANestedDialogEndsNeverReachesItsOwner) {
  ScriptedLogic owner;
  int ownerCancels = 0;
  owner.onMessage = [&](const ScriptedLogic::Window&, const DialogMessage& message) {
    if (message.kind != MessageKind::kCommand || message.id != ui::kIdCancel) return false;
    ++ownerCancels;
    return true;
  };
  ScriptedLogic nested;
  nested.templateId = IDD_PACKING;
  DWORD pressed = 0;
  nested.onInit = [](const ScriptedLogic::Window& window) {
    window->SetTimer(1, 50);
    return 1;
  };
  nested.onMessage = [&](const ScriptedLogic::Window& window, const DialogMessage& message) {
    if (message.kind != MessageKind::kTimer) return false;
    pressed = GetTickCount();
    window->EndDialog(1);
    return true;
  };
  // time 0: now.
  const auto pressEsc = [](DWORD time) {
    INPUT keys[2] = {};
    for (INPUT& input : keys) {
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = VK_ESCAPE;
      input.ki.time = time;
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
  };
  int nestedCode = 0;
  int cancelsOfTheEarlyKey = -1;
  const int code =
      RunSteps(owner, {
                          [&](const ScriptedLogic::Window& window, HWND dialog) {
                            // The steps wait while the nested dialog runs.
                            window->KillTimer(kStepTimer);
                            nestedCode = m_services.RunModal(nested);
                            window->SetTimer(kStepTimer, 20);
                            SetFocus(GetDlgItem(dialog, IDC_PACK));
                          },
                          [&](const ScriptedLogic::Window&, HWND) { pressEsc(pressed); },
                          [](const ScriptedLogic::Window&, HWND) {},
                          [&](const ScriptedLogic::Window&, HWND) {
                            cancelsOfTheEarlyKey = ownerCancels;
                            pressEsc(0);  // pressed after the end: the owner's
                          },
                          [](const ScriptedLogic::Window&, HWND) {},
                          [](const ScriptedLogic::Window& window, HWND) { window->EndDialog(7); },
                      });
  EXPECT_EQ(nestedCode, 1);
  EXPECT_EQ(cancelsOfTheEarlyKey, 0) << "a key pressed in the nested dialog reached its owner";
  EXPECT_EQ(ownerCancels, 1) << "a key pressed after the nested dialog did not reach its owner";
  EXPECT_EQ(code, 7);
}

TEST_F(Win32BackendTest, AcceleratorKeysSendTheirCommands) {
  ScriptedLogic logic;
  logic.accelerators = {{ui::kKeyF5, IDC_REFRESH}};
  RunSteps(logic, {
                      [&](const ScriptedLogic::Window&, HWND dialog) {
                        SetFocus(GetDlgItem(dialog, IDC_FILE_LIST));
                        PostMessageW(GetFocus(), WM_KEYDOWN, VK_F5, 0);
                        PostMessageW(GetFocus(), WM_KEYDOWN, VK_F6, 0);
                      },
                      [&](const ScriptedLogic::Window&, HWND dialog) {
                        SetFocus(GetDlgItem(dialog, IDC_FOLDER_EDIT));
                        PostMessageW(GetFocus(), WM_KEYDOWN, VK_F5, 0);
                      },
                      [&](const ScriptedLogic::Window& window, HWND) { window->EndDialog(2); },
                  });
  int refreshes = 0;
  for (const DialogMessage& message : logic.received) {
    refreshes += message.kind == MessageKind::kCommand && message.id == IDC_REFRESH;
    EXPECT_EQ(message.kind == MessageKind::kCommand && message.code == ui::kAcceleratorCommand,
              message.id == IDC_REFRESH);
  }
  EXPECT_EQ(refreshes, 2);
}

// The end of the session reached no logic, so a running job's partial package outlived the
// program.
TEST_F(Win32BackendTest, TheEndOfTheSessionReachesTheLogic) {
  ScriptedLogic logic;
  RunSteps(logic, {[&](const ScriptedLogic::Window& window, HWND dialog) {
             SendMessageW(dialog, WM_QUERYENDSESSION, 0, 0);
             SendMessageW(dialog, WM_ENDSESSION, FALSE, 0);  // another program refused
             EXPECT_FALSE(logic.Received(MessageKind::kEndSession, 0, 0));
             SendMessageW(dialog, WM_ENDSESSION, TRUE, 0);
             window->EndDialog(2);
           }});
  EXPECT_TRUE(logic.Received(MessageKind::kEndSession, 0, 0));
}

// The save dialog made the chosen folder the process's current one, so Explorer could not rename
// or delete the plugin folder until the program ended.
// A shown window with an OK button (the save dialog) into *data; a named CALLBACK, since the 32-bit
// build's WNDENUMPROC is stdcall and a lambda converts only to the default convention.
BOOL CALLBACK FindShownDialog(HWND window, LPARAM data) {
  if (!IsWindowVisible(window) || GetDlgItem(window, IDOK) == nullptr) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

TEST_F(Win32BackendTest, TheSaveDialogLeavesTheCurrentFolderAlone) {
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"ferrobox-nochangedir";
  CreateDirectoryW(folder.c_str(), nullptr);
  ui::SaveFileOptions options;
  options.proposedPath = u"package.zip";
  options.folder = std::u16string(folder.begin(), folder.end());
  options.filterDescription = u"zip";
  options.filterPattern = u"*.zip";
  // Accepts the proposal once the dialog is up, from another thread as a user's click would come.
  const DWORD uiThread = GetCurrentThreadId();
  std::atomic<bool> stop{false};
  std::thread answer([&] {
    for (int i = 0; i < 2000 && !stop; ++i) {
      HWND found = nullptr;
      EnumThreadWindows(uiThread, &FindShownDialog, reinterpret_cast<LPARAM>(&found));
      if (found != nullptr) {
        PostMessageW(found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(found, IDOK)));
      }
      Sleep(50);
    }
  });
  std::u16string chosen;
  const bool saved = m_services.ChooseSaveFile(options, &chosen);
  stop = true;
  answer.join();
  ASSERT_TRUE(saved);
  EXPECT_EQ(chosen, options.folder + u"\\package.zip");
  wchar_t after[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::wstring(after), std::wstring(before));
  RemoveDirectoryW(folder.c_str());
}

// "..." opened at the top of the drive; OK at once takes the folder it opened at.
TEST_F(Win32BackendTest, TheFolderBrowserOpensAtTheFolderInTheBox) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring parent = std::wstring(temp) + L"ferrobox-browse";
  const std::wstring folder = parent + L"\\plugin";
  CreateDirectoryW(parent.c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
  const DWORD uiThread = GetCurrentThreadId();
  std::atomic<bool> stop{false};
  std::thread answer([&] {
    for (int i = 0; i < 2000 && !stop; ++i) {
      HWND found = nullptr;
      EnumThreadWindows(uiThread, &FindShownDialog, reinterpret_cast<LPARAM>(&found));
      if (found != nullptr) {
        PostMessageW(found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(found, IDOK)));
      }
      Sleep(50);
    }
  });
  std::u16string chosen;
  const bool taken =
      m_services.BrowseForFolder(std::u16string(folder.begin(), folder.end()), &chosen);
  stop = true;
  answer.join();
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW(parent.c_str());
  ASSERT_TRUE(taken);
  EXPECT_EQ(std::wstring(chosen.begin(), chosen.end()), folder);
}

// Moved to a monitor of another DPI, the list's columns kept their pixel widths, too narrow for
// the bigger text.
TEST_F(Win32BackendTest, ListColumnsFollowAChangeOfDpi) {
  ScriptedLogic logic;
  std::vector<int> before, after;
  RunSteps(logic, {[&](const ScriptedLogic::Window& window, HWND dialog) {
             std::shared_ptr<ListView> list = window->GetListView(IDC_FILE_LIST);
             list->InsertColumn(0, u"a", 120);
             list->InsertColumn(1, u"b", 60);
             const HWND control = GetDlgItem(dialog, IDC_FILE_LIST);
             for (int column : {0, 1}) {
               before.push_back(int(SendMessageW(control, LVM_GETCOLUMNWIDTH, column, 0)));
             }
             const UINT dpi = GetDpiForWindow(dialog);
             RECT rect;
             GetWindowRect(dialog, &rect);
             rect.right = rect.left + (rect.right - rect.left) * 3 / 2;
             rect.bottom = rect.top + (rect.bottom - rect.top) * 3 / 2;
             SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi * 3 / 2, dpi * 3 / 2),
                          reinterpret_cast<LPARAM>(&rect));
             for (int column : {0, 1}) {
               after.push_back(int(SendMessageW(control, LVM_GETCOLUMNWIDTH, column, 0)));
             }
             window->EndDialog(2);
           }});
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(after, (std::vector<int>{before[0] * 3 / 2, before[1] * 3 / 2}));
}

TEST_F(Win32BackendTest, CentredOnTheWorkAreaWithTheProgramsIconsInBothSizes) {
  ScriptedLogic logic;
  RECT window{};
  HICON big = nullptr;
  HICON small = nullptr;
  RunSteps(logic, {[&](const ScriptedLogic::Window& dialogWindow, HWND dialog) {
             EXPECT_TRUE(dialogWindow->CenterWindow());
             EXPECT_TRUE(dialogWindow->SetIcon(IDI_MAIN));
             GetWindowRect(dialog, &window);
             big = reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0));
             small = reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0));
             dialogWindow->EndDialog(2);
           }});
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_LE(std::abs((window.left + window.right) - (area.left + area.right)), 1);
  EXPECT_LE(std::abs((window.top + window.bottom) - (area.top + area.bottom)), 1);
  EXPECT_NE(big, nullptr);
  EXPECT_NE(small, nullptr);
}

// The list control of the main template, with the columns the file list gives it.
std::shared_ptr<ListView> PreparedList(const ScriptedLogic::Window& window) {
  std::shared_ptr<ListView> list = window->GetListView(IDC_FILE_LIST);
  EXPECT_NE(list, nullptr);
  EXPECT_TRUE(list->InsertColumn(0, u"文件名", 120));
  EXPECT_TRUE(list->InsertColumn(1, u"大小", 50));
  EXPECT_TRUE(list->InsertColumn(2, u"修改日期", 80));
  EXPECT_TRUE(list->SetExtendedStyle(ui::kListCheckBoxes | ui::kListFullRowSelect));
  return list;
}

// Counts the list's erases: an erase shows it blank until the rows are painted again.
LRESULT CALLBACK CountErases(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR count) {
  if (message == WM_ERASEBKGND) ++*reinterpret_cast<int*>(count);
  return DefSubclassProc(window, message, wParam, lParam);
}

// Under Wine the list went blank at each batch of rows while a folder was listed.
TEST_F(Win32BackendTest, ABatchOfRowsRepaintsTheListWithoutErasingIt) {
  ScriptedLogic logic;
  RunSteps(logic, {[&](const ScriptedLogic::Window& window, HWND dialog) {
             std::shared_ptr<ListView> list = PreparedList(window);
             const HWND control = GetDlgItem(dialog, IDC_FILE_LIST);
             ShowWindow(dialog, SW_SHOW);
             UpdateWindow(dialog);
             int erases = 0;
             ASSERT_TRUE(
                 SetWindowSubclass(control, &CountErases, 1, reinterpret_cast<DWORD_PTR>(&erases)));
             for (int batch = 0; batch < 3; ++batch) {
               list->SetRedraw(false);
               for (int row = 0; row < 50; ++row) list->InsertItem(list->GetItemCount(), u"a.txt");
               list->SetRedraw(true);
               UpdateWindow(control);
             }
             EXPECT_EQ(list->GetItemCount(), 150);
             EXPECT_EQ(erases, 0);
             // Where rows went, their place is cleared.
             list->SetRedraw(false);
             list->DeleteAllItems();
             list->InsertItem(0, u"b.txt");
             list->SetRedraw(true);
             UpdateWindow(control);
             RemoveWindowSubclass(control, &CountErases, 1);
             EXPECT_EQ(erases, 1);
             window->EndDialog(2);
           }});
}

// Row -1 addresses every row in the control's own messages; through the seam it is no row.
TEST_F(Win32BackendTest, RowMinusOneTicksNothing) {
  ScriptedLogic logic;
  RunSteps(logic, {[&](const ScriptedLogic::Window& window, HWND) {
             std::shared_ptr<ListView> list = PreparedList(window);
             list->InsertItem(0, u"a");
             list->InsertItem(1, u"b");
             EXPECT_FALSE(list->SetItemState(-1, ui::kStateChecked, ui::kStateImageMask));
             EXPECT_FALSE(list->SetItemText(-1, 0, u"x"));
             EXPECT_EQ(list->GetItemState(0, ui::kStateImageMask), ui::kStateUnchecked);
             EXPECT_EQ(list->GetItemState(1, ui::kStateImageMask), ui::kStateUnchecked);
             window->EndDialog(2);
           }});
}

// The info tip the list view asks its dialog for when the pointer rests on row, as the list
// view fills it in before asking: the row's text, then whatever the dialog appends.
std::wstring InfoTip(HWND dialog, int row) {
  const HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
  wchar_t buffer[80] = {};
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = buffer;
  item.cchTextMax = 80;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  NMLVGETINFOTIPW tip{};
  tip.hdr.hwndFrom = list;
  tip.hdr.idFrom = IDC_FILE_LIST;
  tip.hdr.code = LVN_GETINFOTIPW;
  tip.pszText = buffer;
  tip.cchTextMax = 80;
  tip.iItem = row;
  SendMessageW(dialog, WM_NOTIFY, IDC_FILE_LIST, reinterpret_cast<LPARAM>(&tip));
  return buffer;
}

// Why a file starts unticked showed nowhere on Windows: the row's note is its info tip, below the
// name, and it stays with its row as rows come and go.
TEST_F(Win32BackendTest, RowNotesAreTheRowsInfoTips) {
  ScriptedLogic logic;
  RunSteps(logic, {[&](const ScriptedLogic::Window& window, HWND dialog) {
             std::shared_ptr<ListView> list = PreparedList(window);
             list->InsertItem(0, u"a.obj");
             list->InsertItem(1, u"b.txt");
             EXPECT_TRUE(list->SetItemNote(0, u"生成文件（含有“obj”）"));
             EXPECT_FALSE(list->SetItemNote(2, u"no such row"));
             EXPECT_EQ(list->GetExtendedStyle(), ui::kListCheckBoxes | ui::kListFullRowSelect);
             EXPECT_NE(SendMessageW(GetDlgItem(dialog, IDC_FILE_LIST), LVM_GETEXTENDEDLISTVIEWSTYLE,
                                    0, 0) &
                           LVS_EX_INFOTIP,
                       0);
             EXPECT_EQ(InfoTip(dialog, 0), L"a.obj\r\n生成文件（含有“obj”）");
             EXPECT_EQ(InfoTip(dialog, 1), L"b.txt");

             list->InsertItem(0, u"new.txt");
             EXPECT_EQ(InfoTip(dialog, 1), L"a.obj\r\n生成文件（含有“obj”）");
             list->DeleteItem(0);
             list->DeleteItem(0);
             EXPECT_EQ(InfoTip(dialog, 0), L"b.txt");
             EXPECT_TRUE(list->SetItemNote(0, std::u16string(200, u'x')));
             EXPECT_EQ(InfoTip(dialog, 0), L"b.txt\r\n" + std::wstring(80 - 8, L'x'));
             EXPECT_TRUE(list->SetItemNote(0, u""));
             EXPECT_EQ(InfoTip(dialog, 0), L"b.txt");
             window->EndDialog(2);
           }});
}

TEST_F(Win32BackendTest, ListReadsFromAWorkerAndAfterTheWindowIsGone) {
  ScriptedLogic logic;
  std::shared_ptr<ListView> kept;
  std::vector<ListView::ItemRead> items;
  int read = -1;
  std::thread worker;
  RunSteps(logic, {[&](const ScriptedLogic::Window& window, HWND) {
             kept = PreparedList(window);
             for (int row = 0; row < 5; ++row) {
               kept->InsertItem(row, u"row" + std::u16string(1, char16_t(u'0' + row)));
             }
             kept->SetItemState(3, ui::kStateChecked, ui::kStateImageMask);
             worker = std::thread([&, window] {
               read = kept->GetItems(2, 10, 0, 260, ui::kStateImageMask, &items);
               window->EndDialog(2);
             });
           }});
  worker.join();
  EXPECT_EQ(read, 3);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, u"row2");
  EXPECT_EQ(items[1].state, ui::kStateChecked);
  EXPECT_EQ(items[2].state, ui::kStateUnchecked);

  items.clear();
  std::u16string text;
  EXPECT_EQ(kept->GetItemCount(), 0);
  EXPECT_EQ(kept->GetItems(0, 10, 0, 260, ui::kStateImageMask, &items), 0);
  EXPECT_FALSE(kept->GetItemText(0, 0, 260, &text));
  EXPECT_EQ(kept->InsertItem(0, u"x"), -1);
  EXPECT_FALSE(kept->SetExtendedStyle(0));
}

}  // namespace
