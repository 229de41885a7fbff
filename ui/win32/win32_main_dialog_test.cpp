// The main dialog on the Win32 backend, under Wine: its folder is walked on a thread of its own,
// so the dialog keeps answering while a walk waits, and Esc stops a walk without ending it.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packaging/packing_workers.h"
#include "resources/resource.h"
#include "tests/support/gated_file_enumerator.h"
#include "tests/support/progress_gate.h"
#include "tests/support/temp_tree.h"
#include "ui/main_dialog.h"
#include "ui/win32/win32_text.h"
#include "ui/win32/win32_window_services.h"

namespace {

// Polls another thread's doing: there is no event in this process to wait on.
bool Eventually(const std::function<bool()>& done) {
  // The condition is tried before the clock is looked at, so one that already holds costs no wait.
  // One that never holds costs 20 seconds and gives false; callers that ignore the answer leave
  // the failure to the expectations after the join.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Gives the other threads time to run between two looks; with 10 ms a failed wait makes at
    // most about 2000 of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The real services, but the folder of a package is only noted: no file manager starts.
class NotingServices : public ui::win32::Win32WindowServices {
 public:
  using Win32WindowServices::Win32WindowServices;
  // Answering true lets the dialog go on as after a real success, while the path is kept for the
  // test to compare.
  bool ShowInFolder(const std::u16string& path) override {
    std::lock_guard lock(m_mutex);
    m_shown.push_back(path);
    return true;
  }
  // Hands out a copy made under the lock, so the caller can compare it without holding the mutex.
  std::vector<std::u16string> Shown() {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }

 private:
  // Guards m_shown, which the dialog's calls write and the test reads.
  std::mutex m_mutex;
  std::vector<std::u16string> m_shown;
};

// The driver thread may run before RunModal has created the window, so the search is repeated.
// #32770 is the system's window class for dialogs; the title tells this one from the others.
HWND FindMainDialog() {
  HWND found = nullptr;
  Eventually([&] {
    found = FindWindowW(L"#32770", L"VYX插件打包工具");
    // A dialog can be found by its title before it is shown. Waiting until it is visible keeps the
    // driver from typing into one still being set up.
    return found != nullptr && IsWindowVisible(found);
  });
  return found;
}

// Turns text into UTF-8 for the failure messages, which gtest prints as narrow strings.
std::string Utf8(const std::wstring& text) {
  // One UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
  // units, so three times the length is enough. Two Chinese characters get 7 bytes here and use 6.
  std::string bytes(text.size() * 3 + 1, '\0');
  // The call returns the bytes written, and the string is cut to that. For an empty text it
  // returns 0, which leaves an empty string.
  bytes.resize(std::size_t(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()),
                                               bytes.data(), int(bytes.size()), nullptr, nullptr)));
  return bytes;
}

// Reading from the driver thread sends a message to the UI thread and waits for it, so the text is
// what the control held at that moment. Anything past 511 characters is cut, and a missing control
// reads as empty.
std::wstring Text(HWND dialog, int id) {
  wchar_t text[512] = {};
  GetDlgItemTextW(dialog, id, text, 512);
  return text;
}

// Once the dialog is gone there is no list to find and the send answers 0, so a closed dialog
// counts as having no rows.
int RowCount(HWND dialog) {
  return int(SendMessageW(GetDlgItem(dialog, IDC_FILE_LIST), LVM_GETITEMCOUNT, 0, 0));
}

// The row travels in wParam and the column in iSubItem. The buffer can be on this thread's stack
// because SendMessageW does not return before the list has answered.
std::wstring CellText(HWND dialog, int row, int column) {
  wchar_t text[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(GetDlgItem(dialog, IDC_FILE_LIST), LVM_GETITEMTEXTW, row,
               reinterpret_cast<LPARAM>(&item));
  return text;
}

// Setting the box's text from code moves no focus, so the notification that ends an edit is sent
// by hand. It is sent, not posted: the dialog's handler has returned when this function does.
void LeaveFolderBox(HWND dialog) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_EDIT, EN_KILLFOCUS),
               LPARAM(GetDlgItem(dialog, IDC_FOLDER_EDIT)));
}

// EnumThreadWindows passes one LPARAM to its callback, so the window to skip and the slot for the
// result go together.
struct OtherDialogSearch {
  HWND main;
  HWND found;
};

BOOL CALLBACK MatchOtherDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<OtherDialogSearch*>(data);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  // The main dialog has the same class and has to be left out by its handle. Hidden dialogs are
  // passed over too; TRUE goes on to the next window.
  if (window == search->main || !IsWindowVisible(window) || lstrcmpW(name, L"#32770") != 0) {
    return TRUE;
  }
  // The first match is enough: FALSE ends the enumeration.
  search->found = window;
  return FALSE;
}

// A visible dialog of the main dialog's thread other than the main dialog: the progress dialog or
// the save dialog. Null when none comes up.
HWND FindOtherDialog(HWND main) {
  OtherDialogSearch search{main, nullptr};
  Eventually([&] {
    // Limiting the search to the thread that owns the main dialog keeps out dialogs of other
    // programs, which share the class.
    EnumThreadWindows(GetWindowThreadProcessId(main, nullptr), &MatchOtherDialog,
                      reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  return search.found;
}

// EnumChildWindows visits nested children too, so this also reaches an edit that sits inside a
// combo box.
BOOL CALLBACK MatchFileNameBox(HWND child, LPARAM data) {
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  // The box is an edit control of its own (edt1) or the edit inside a combo box (cmb13).
  const int id = GetDlgCtrlID(child);
  // An edit inside a combo box is recognised by its parent's id, so both ids are read.
  const int parentId = GetDlgCtrlID(GetParent(child));
  if (lstrcmpiW(className, L"Edit") == 0 && (id == 0x480 || id == 0x47c || parentId == 0x47c)) {
    *reinterpret_cast<HWND*>(data) = child;
    // Stops at the first match. Without one the caller's handle stays null, which is what its wait
    // tests.
    return FALSE;
  }
  return TRUE;
}

std::wstring Caption(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// RunModal blocks the test's thread, so a second thread plays the user. It records what it sees in
// locals, and the checks run after the join, when nothing writes them any more.
TEST(Win32MainDialogTest, TheWalkRunsOffTheUiThreadAndEscStopsIt) {
  test_support::TempTree temp;
  std::filesystem::create_directories(temp.Root() / "plugin" / "Debug");
  std::ofstream(temp.Root() / "plugin" / "a.txt") << "a";
  std::ofstream(temp.Root() / "plugin" / "b.txt") << "b";
  std::ofstream(temp.Root() / "plugin" / "Debug" / "c.obj") << "c";
  const std::wstring folder = (temp.Root() / "plugin").wstring();

  // Declared before the dialog's logic, as services and workers are, so all three outlive it.
  test_support::GatedFileEnumerator gate;
  ui::win32::Win32WindowServices services(GetModuleHandleW(nullptr));
  packaging::PackingWorkers workers;
  CMainDlg logic(services, workers, gate);
  // RunModal is called from this thread, which makes it the one that must not appear among the
  // walking threads.
  const std::thread::id uiThread = std::this_thread::get_id();

  bool answeredWhileWalking = false;
  std::wstring walkingStatus, stoppedStatus;
  bool openAfterEsc = false;
  // No row count can be -1, so a driver that gave up early fails the check instead of passing by
  // chance.
  int rowsAfterRelisting = -1;
  std::thread driver([&] {
    const HWND dialog = FindMainDialog();
    if (dialog == nullptr) return;
    // Shut before the folder is entered; otherwise the walk could be over before there was
    // anything to hold it.
    gate.Shut();
    SetDlgItemTextW(dialog, IDC_FOLDER_EDIT, folder.c_str());
    LeaveFolderBox(dialog);
    if (Eventually([&] { return gate.Waiting(); })) {
      DWORD_PTR answer = 0;
      // A plain SendMessageW would hang the test if the UI thread were blocked. This one gives up
      // after 5 seconds, or sooner if the window counts as hung, and then returns 0.
      answeredWhileWalking =
          SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
      walkingStatus = Text(dialog, IDC_LIST_STATUS);
      // Sent, so the dialog has dealt with it before the next lines look at whether it is open and
      // what its status says.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // Esc
      openAfterEsc = IsWindow(dialog) && IsWindowVisible(dialog);
      stoppedStatus = Text(dialog, IDC_LIST_STATUS);
    }
    gate.Open();
    LeaveFolderBox(dialog);  // the same folder again: a refresh, to its end this time
    // The count is read again after the wait, so a timeout reports the number of rows that were
    // really there.
    Eventually([&] { return RowCount(dialog) == 3; });
    rowsAfterRelisting = RowCount(dialog);
    // The rows can all be in before the walk has ended, and IDCANCEL during a walk stops the walk
    // but leaves the dialog open. Without this wait the close below could be spent on the walk,
    // and RunModal would not return.
    Eventually([&] { return Text(dialog, IDC_LIST_STATUS).starts_with(L"共 3 个文件"); });
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  const int code = services.RunModal(logic);
  // Releases a walk that may still be held at the gate before the objects it uses are destroyed.
  gate.Open();
  driver.join();

  EXPECT_EQ(code, IDCANCEL);
  // Fatal because the status texts below are collected in the same branch as this flag; without it
  // they would be empty and fail for no reason of their own.
  ASSERT_TRUE(answeredWhileWalking) << "the dialog did not answer while its walk waited";
  EXPECT_FALSE(gate.Threads().contains(uiThread)) << "the UI thread walked";
  // rfind with position 0 looks at the start of the text alone, so 0 means that the status begins
  // with these words.
  EXPECT_EQ(walkingStatus.rfind(L"正在列出文件", 0), 0u);
  EXPECT_TRUE(openAfterEsc) << "Esc during a walk ended the dialog";
  EXPECT_NE(stoppedStatus.find(L"停止列出"), std::wstring::npos);
  EXPECT_EQ(rowsAfterRelisting, 3);
}

// Emptying the folder box after a listing and clicking "打包..." packed the folder listed before:
// the pack takes the box's last scan, which names no folder, so the progress dialog says so at
// once and no save dialog asks first. The rows stay.
TEST(Win32MainDialogTest, PackAfterEmptyingTheBoxPacksNoFolder) {
  test_support::TempTree temp;
  std::filesystem::create_directories(temp.Root() / "plugin");
  std::ofstream(temp.Root() / "plugin" / "a.txt") << "a";
  const std::wstring folder = (temp.Root() / "plugin").wstring();

  ui::win32::Win32WindowServices services(GetModuleHandleW(nullptr));
  packaging::PackingWorkers workers;
  CMainDlg logic(services, workers);
  std::wstring caption, shown, sizeText;
  int rowsAfterEmptying = -1;
  std::thread driver([&] {
    const HWND dialog = FindMainDialog();
    if (dialog == nullptr) return;
    SetDlgItemTextW(dialog, IDC_FOLDER_EDIT, folder.c_str());
    LeaveFolderBox(dialog);
    // The size is read from the first row, so the row has to be there before.
    Eventually([&] { return RowCount(dialog) == 1; });
    sizeText = CellText(dialog, 0, 1);
    SetDlgItemTextW(dialog, IDC_FOLDER_EDIT, L"");
    LeaveFolderBox(dialog);
    // The box's handler has returned by now, so this is the count after the emptying was dealt
    // with.
    rowsAfterEmptying = RowCount(dialog);
    // Posted, because packing opens a modal dialog: a sent click would not return until that
    // dialog closed, and the driver is the one who has to close it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PACK, BN_CLICKED), 0);
    if (const HWND other = FindOtherDialog(dialog)) {
      caption = Caption(other);
      Eventually([&] { return Text(other, IDC_ELAPSED).rfind(L"打包失败", 0) == 0; });
      shown = Text(other, IDC_ELAPSED);
      PostMessageW(other, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      // The main dialog is closed after the progress dialog has gone, so its IDCANCEL does not
      // arrive while the other one is still up.
      Eventually([&] { return !IsWindow(other) || !IsWindowVisible(other); });
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  const int code = services.RunModal(logic);
  driver.join();
  // Waits for the packing work while the services and the temporary folder still exist; both are
  // destroyed at the end of the test.
  workers.Wait(services);

  EXPECT_EQ(code, IDCANCEL);
  EXPECT_EQ(sizeText, L"1K") << "a 1-byte file's size is not raised to a whole kilobyte";
  EXPECT_EQ(rowsAfterEmptying, 1);
  EXPECT_EQ(caption, L"正在打包...") << "not the progress dialog (the save dialog asked first?)";
  EXPECT_EQ(shown, L"打包失败，没有指定插件文件夹！");
}

// The progress dialog's bar follows the bytes packed while the job runs and is full, with the
// final counts beside it, once it succeeded.
TEST(Win32MainDialogTest, TheProgressBarFollowsThePack) {
  test_support::TempTree temp;
  const auto plugin = temp.Root() / "plugin";
  std::filesystem::create_directories(plugin / "cfg");
  std::ofstream(plugin / "cfg" / "big.plugin.info.xml")
      << "<qbnplugin><property id=\"b\" version=\"1\" type=\"t\" name=\"B\"/></qbnplugin>";
  // Each file is 64 << 10 = 65536 bytes, the same figure the gate is given. Together they dwarf
  // the descriptor, so the bar's position depends on these two.
  std::ofstream(plugin / "a.bin", std::ios::binary) << std::string(64 << 10, 'a');
  std::ofstream(plugin / "b.bin", std::ios::binary) << std::string(64 << 10, 'b');
  // The packer waits once one of the two large files is in, the other still to come.
  test_support::ProgressGate gate(64 << 10);
  const std::wstring folder = plugin.wstring();
  const std::wstring package = (temp.Root() / "big.zip").wstring();

  // This test clicks the button that shows the package, which with the plain services would start
  // a file manager.
  NotingServices services(GetModuleHandleW(nullptr));
  packaging::PackingWorkers workers;
  CMainDlg logic(services, workers);
  // Installed before the dialog runs, so it is in place when the pack starts.
  logic.SetPackProgressHold(gate.Hold<zip::ZipProgress>());
  int heldPosition = -1;
  int finalPosition = -1;
  std::wstring heldCounts, counts, outcome, saved;
  // Both start at the opposite of what is expected, so a driver that returns early fails both
  // checks.
  bool buttonAtStart = true, buttonAfter = false;
  std::thread driver([&] {
    const HWND dialog = FindMainDialog();
    if (dialog == nullptr) return;
    buttonAtStart = IsWindowVisible(GetDlgItem(dialog, IDC_SHOW_PACKAGE)) != FALSE;
    SetDlgItemTextW(dialog, IDC_FOLDER_EDIT, folder.c_str());
    LeaveFolderBox(dialog);
    Eventually([&] { return RowCount(dialog) == 3; });
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PACK, BN_CLICKED), 0);
    const HWND save = FindOtherDialog(dialog);
    HWND nameBox = nullptr;
    // The save dialog can be visible before its file name box exists, so the children are searched
    // again until the box turns up. If it does not, the main dialog is told to close, since the
    // test's thread is still inside RunModal.
    if (save == nullptr || !Eventually([&] {
          EnumChildWindows(save, &MatchFileNameBox, reinterpret_cast<LPARAM>(&nameBox));
          return nameBox != nullptr;
        })) {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return;
    }
    // Sent, so the path is in the box before the OK button's command is handled.
    SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(package.c_str()));
    PostMessageW(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(save, IDOK)));
    HWND progress = nullptr;
    // Looked up by title, not with FindOtherDialog: the save dialog may still be visible for a
    // moment and would be taken for this one.
    Eventually([&] {
      // Shown: its controls exist.
      progress = FindWindowW(L"#32770", L"正在打包...");
      return progress != nullptr && IsWindowVisible(progress);
    });
    if (progress != nullptr) {
      const HWND bar = GetDlgItem(progress, IDC_PACK_PROGRESS);
      // First the packer must have stopped at the gate; the bar follows later, which the next wait
      // covers.
      Eventually([&] { return gate.Waiting(); });
      // Once the progress timer has shown the held state.
      Eventually([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) > 0; });
      // Position and counts are read before the gate opens, while the job cannot move on.
      heldPosition = int(SendMessageW(bar, PBM_GETPOS, 0, 0));
      heldCounts = Text(progress, IDC_PACK_COUNTS);
      gate.Open();
      Eventually([&] {
        const std::wstring shown = Text(progress, IDC_ELAPSED);
        if (!shown.starts_with(L"打包成功")) return false;
        // Taken in the same poll that sees the success text, because after a success the dialog
        // closes without being told to.
        finalPosition = int(SendMessageW(bar, PBM_GETPOS, 0, 0));
        counts = Text(progress, IDC_PACK_COUNTS);
        return true;
      });
      outcome = Text(progress, IDC_ELAPSED);
      // No command is sent here: the wait relies on the dialog ending by itself after a successful
      // pack.
      Eventually([&] { return !IsWindow(progress); });
      // The saved path appears in the main dialog's status line; the button beside it is looked at
      // after that.
      Eventually([&] { return Text(dialog, IDC_LIST_STATUS).starts_with(L"已保存到："); });
      saved = Text(dialog, IDC_LIST_STATUS);
      const HWND show = GetDlgItem(dialog, IDC_SHOW_PACKAGE);
      buttonAfter = IsWindowVisible(show) != FALSE;
      // Sent ahead of the posted close, so the click is handled while the dialog is still open.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SHOW_PACKAGE, BN_CLICKED), LPARAM(show));
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  const int code = services.RunModal(logic);
  driver.join();
  workers.Wait(services);

  EXPECT_EQ(code, IDCANCEL);
  // The elapsed time follows these words and varies from run to run, so the start alone is
  // compared.
  EXPECT_TRUE(outcome.starts_with(L"打包成功,用时:")) << "the pack did not succeed";
  EXPECT_GT(heldPosition, 0) << Utf8(heldCounts);
  // A held pack must show a part of the range: neither an empty bar nor one that is full already.
  EXPECT_LT(heldPosition, ui::kProgressRange) << Utf8(heldCounts);
  EXPECT_EQ(finalPosition, ui::kProgressRange);
  // Sizes are rounded up to whole kilobytes: the two large files make 2 * 65536 = 131072 bytes,
  // exactly 128 KB, and the short descriptor takes the total to 129 KB.
  EXPECT_EQ(counts, L"已打包 3 / 3 个文件，129 KB / 129 KB");
  EXPECT_TRUE(saved.starts_with(L"已保存到：" + package)) << Utf8(saved);
  // Beside it, the button that opens the package's folder with the package selected.
  EXPECT_FALSE(buttonAtStart);
  EXPECT_TRUE(buttonAfter);
  // Comparing the whole list also proves that one click asked for the folder once.
  EXPECT_EQ(services.Shown(), std::vector<std::u16string>{ui::win32::ToU16(package)});
}

// A descriptor that fails its check keeps its fixed message; the line below the bar names the file.
TEST(Win32MainDialogTest, AFailingDescriptorIsNamedInTheProgressDialog) {
  test_support::TempTree temp;
  const auto plugin = temp.Root() / "plugin";
  std::filesystem::create_directories(plugin / "cfg");
  // Like the descriptor of the passing test, it has a version, a type and a name; the missing id
  // is what the check must report.
  std::ofstream(plugin / "cfg" / "demo.plugin.info.xml")
      << "<qbnplugin><property version=\"1\" type=\"t\" name=\"N\"/></qbnplugin>";
  std::ofstream(plugin / "a.txt") << "a";
  const std::wstring folder = plugin.wstring();
  const std::wstring package = (temp.Root() / "bad.zip").wstring();

  ui::win32::Win32WindowServices services(GetModuleHandleW(nullptr));
  packaging::PackingWorkers workers;
  CMainDlg logic(services, workers);
  std::wstring outcome, named;
  std::thread driver([&] {
    const HWND dialog = FindMainDialog();
    if (dialog == nullptr) return;
    SetDlgItemTextW(dialog, IDC_FOLDER_EDIT, folder.c_str());
    LeaveFolderBox(dialog);
    Eventually([&] { return RowCount(dialog) == 2; });
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PACK, BN_CLICKED), 0);
    // The target is asked for before the descriptor's failure is reported, so the save dialog has
    // to be answered here too.
    const HWND save = FindOtherDialog(dialog);
    HWND nameBox = nullptr;
    if (save == nullptr || !Eventually([&] {
          EnumChildWindows(save, &MatchFileNameBox, reinterpret_cast<LPARAM>(&nameBox));
          return nameBox != nullptr;
        })) {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return;
    }
    SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(package.c_str()));
    PostMessageW(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(save, IDOK)));
    HWND progress = nullptr;
    Eventually([&] {
      progress = FindWindowW(L"#32770", L"正在打包...");
      return progress != nullptr && IsWindowVisible(progress);
    });
    if (progress != nullptr) {
      Eventually([&] { return Text(progress, IDC_ELAPSED).starts_with(L"打包失败"); });
      outcome = Text(progress, IDC_ELAPSED);
      // After this failure the line that otherwise carries the counts names the descriptor.
      named = Text(progress, IDC_PACK_COUNTS);
      // A failed pack leaves its dialog open so the message can be read, unlike a successful one,
      // so it has to be dismissed.
      PostMessageW(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      Eventually([&] { return !IsWindow(progress) || !IsWindowVisible(progress); });
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  const int code = services.RunModal(logic);
  driver.join();
  workers.Wait(services);

  EXPECT_EQ(code, IDCANCEL);
  EXPECT_EQ(outcome, L"打包失败，配置文件的property节点缺少id属性或属性值为空！");
  EXPECT_EQ(named, L"配置文件：cfg\\demo.plugin.info.xml");
  // A pack that fails its check must leave no package at the chosen path.
  EXPECT_FALSE(std::filesystem::exists(temp.Root() / "bad.zip"));
}

// The line below the list gives the focused row's reason (Wine's list never asks for info tips,
// and the keyboard never shows them), the counts and the descriptor, kept current as ticks
// change; a folder typed relative to the working folder is listed, and shown, whole.
// An HDROP as the shell builds one for a drop of path: DROPFILES, then the wide path, then an
// empty one. The window's DragFinish frees it.
HDROP MakeDrop(const std::wstring& path) {
  // Room for two terminators after the path: one ends the path, the other ends the list. A path of
  // 4 characters takes (4 + 2) * 2 = 12 bytes after the header.
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  // The zeroed memory supplies both terminators, since the copy below writes just the path's
  // characters. A movable block has to be locked to get its address.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  // The offset from the start of the block to the first path, which is the place files + 1 points
  // to below.
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::copy(path.begin(), path.end(), reinterpret_cast<wchar_t*>(files + 1));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// A folder dropped onto the window is listed as if typed, and a dropped file lists its folder.
TEST(Win32MainDialogTest, ADroppedFolderOrFileIsListed) {
  test_support::TempTree temp;
  const auto plugin = temp.Root() / "plugin";
  const auto other = temp.Root() / "other";
  std::filesystem::create_directories(plugin / "Debug");
  std::filesystem::create_directories(other);
  std::ofstream(plugin / "a.txt") << "a";
  std::ofstream(plugin / "Debug" / "c.obj") << "c";
  std::ofstream(other / "only.txt") << "o";
  ui::win32::Win32WindowServices services(GetModuleHandleW(nullptr));
  packaging::PackingWorkers workers;
  CMainDlg logic(services, workers);
  bool accepts = false;
  int pluginRows = -1, otherRows = -1;
  std::wstring pluginBox, otherBox;
  std::thread driver([&] {
    const HWND dialog = FindMainDialog();
    if (dialog == nullptr) return;
    // A posted WM_DROPFILES arrives whether or not the window accepts drops, so the style that
    // lets the shell deliver them is checked separately.
    accepts = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
    PostMessageW(dialog, WM_DROPFILES, WPARAM(MakeDrop(plugin.wstring())), 0);
    Eventually([&] { return RowCount(dialog) == 2; });
    pluginRows = RowCount(dialog);
    pluginBox = Text(dialog, IDC_FOLDER_EDIT);
    PostMessageW(dialog, WM_DROPFILES, WPARAM(MakeDrop((other / "only.txt").wstring())), 0);
    // The first listing has 2 rows and this one has 1, so the old rows cannot satisfy the wait.
    Eventually([&] { return RowCount(dialog) == 1; });
    otherRows = RowCount(dialog);
    otherBox = Text(dialog, IDC_FOLDER_EDIT);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  EXPECT_EQ(services.RunModal(logic), IDCANCEL);
  driver.join();
  workers.Wait(services);
  EXPECT_TRUE(accepts) << "the window takes no dropped files";
  EXPECT_EQ(pluginRows, 2);
  EXPECT_EQ(pluginBox, plugin.wstring());
  EXPECT_EQ(otherRows, 1);
  // The box names the folder that holds the dropped file, not the file itself.
  EXPECT_EQ(otherBox, other.wstring());
}

TEST(Win32MainDialogTest, TheStatusLineFollowsTheFocusAndTheTicks) {
  test_support::TempTree temp;
  const auto plugin = temp.Root() / "plugin";
  std::filesystem::create_directories(plugin / "Debug");
  std::filesystem::create_directories(plugin / "cfg");
  std::ofstream(plugin / "a.txt") << "a";
  std::ofstream(plugin / "Debug" / "c.obj") << "c";
  std::ofstream(plugin / "cfg" / "x.plugin.info.xml") << "<qbnplugin/>";
  wchar_t started[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, started);
  // The working folder belongs to the whole process, so it is set before the dialog starts, and
  // the old one is kept to be put back.
  SetCurrentDirectoryW(temp.Root().wstring().c_str());

  ui::win32::Win32WindowServices services(GetModuleHandleW(nullptr));
  packaging::PackingWorkers workers;
  CMainDlg logic(services, workers);
  std::wstring box, listed, focused, unticked;
  std::thread driver([&] {
    const HWND dialog = FindMainDialog();
    if (dialog == nullptr) return;
    SetDlgItemTextW(dialog, IDC_FOLDER_EDIT, L"plugin");
    LeaveFolderBox(dialog);
    // Waits for the finished tally, not for the rows, because the tally is what gets compared.
    Eventually([&] { return Text(dialog, IDC_LIST_STATUS).starts_with(L"共 3 个文件"); });
    box = Text(dialog, IDC_FOLDER_EDIT);
    listed = Text(dialog, IDC_LIST_STATUS);
    const HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    // Finds a row by its full text, so the test does not depend on the order of the list. Starting
    // at -1 searches from the first row. No match gives -1, which LVM_SETITEMSTATE takes as every
    // row, so the names must be spelled as listed.
    const auto rowOf = [&](const wchar_t* name) {
      LVFINDINFOW find{};
      find.flags = LVFI_STRING;
      find.psz = name;
      return int(SendMessageW(list, LVM_FINDITEMW, WPARAM(-1), LPARAM(&find)));
    };
    LVITEMW item{};
    // stateMask picks the bits that change and state gives their new values; the row's tick is
    // outside this mask and stays as it was.
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    item.state = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, rowOf(L"Debug\\c.obj"), LPARAM(&item));
    Eventually([&] { return Text(dialog, IDC_LIST_STATUS).starts_with(L"Debug\\c.obj："); });
    focused = Text(dialog, IDC_LIST_STATUS);
    // The tick is kept as the row's state image: 1 is the empty box, 2 the ticked one. The new
    // mask leaves focus and selection alone, so the focus stays on the other row.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(1);
    SendMessageW(list, LVM_SETITEMSTATE, rowOf(L"cfg\\x.plugin.info.xml"), LPARAM(&item));
    Eventually(
        [&] { return Text(dialog, IDC_LIST_STATUS).find(L"已勾选 1 个") != std::wstring::npos; });
    unticked = Text(dialog, IDC_LIST_STATUS);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  const int code = services.RunModal(logic);
  driver.join();
  // Put back before the temporary tree is destroyed, since Windows does not remove a folder that
  // is a process's working folder.
  SetCurrentDirectoryW(started);

  EXPECT_EQ(code, IDCANCEL);
  EXPECT_EQ(box, plugin.wstring());
  // Debug\c.obj starts unticked, which leaves 2 of the 3 files. Their 1 + 12 = 13 bytes are shown
  // as 1 KB.
  EXPECT_EQ(listed, L"共 3 个文件，已勾选 2 个，1 KB\n配置文件：cfg\\x.plugin.info.xml");
  EXPECT_TRUE(focused.starts_with(L"Debug\\c.obj：生成文件（含有“Debug”）")) << Utf8(focused);
  // The descriptor was one of the two ticked files, so unticking it lowers the count to 1 and
  // leaves no descriptor to name.
  EXPECT_NE(unticked.find(L"没有勾选的配置文件"), std::wstring::npos) << Utf8(unticked);
}

}  // namespace
