// Measures how long ferrobox.exe's main dialog goes without answering while it lists a folder,
// from another process (run by bench/responsiveness/run.sh under Wine).
// Usage: window_probe FOLDER STOP_FILE
// Finds the main dialog, puts FOLDER into its folder box, tells the dialog the box lost the
// focus (which starts the listing) and prints "triggered"; then sends the dialog WM_NULL every
// 10 ms until STOP_FILE exists, prints "longest_ms N sent S answered A" (N the longest round
// trip, or the time the last message has waited when it is still unanswered) and closes the
// dialog. Exit status: 0 measured, 1 no dialog.
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "resources/resource.h"

namespace {

BOOL CALLBACK MatchMainDialog(HWND window, LPARAM found) {
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (!IsWindowVisible(window) || lstrcmpW(className, L"#32770") != 0 ||
      GetDlgItem(window, IDC_FOLDER_EDIT) == nullptr ||
      GetDlgItem(window, IDC_FILE_LIST) == nullptr) {
    return TRUE;
  }
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

double Seconds() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Without SMTO_ABORTIFHUNG: a window the system deems hung would be answered for at once, in
// exactly the stretch to be measured. The stop file, not this, ends a send that never returns.
bool Answers(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result) != 0;
}

struct Probe {
  std::atomic<double> longest{0};
  std::atomic<double> outstandingSince{-1};  // below zero while no message waits
  std::atomic<int> sent{0};
  std::atomic<int> answered{0};
};

void SendUntilGone(HWND dialog, Probe* probe) {
  for (;;) {
    const double start = Seconds();
    probe->outstandingSince = start;
    ++probe->sent;
    const bool answer = Answers(dialog, WM_NULL, 0, 0);
    const double waited = Seconds() - start;
    probe->longest = std::max(probe->longest.load(), waited);
    probe->outstandingSince = -1;
    if (!answer) return;
    ++probe->answered;
    Sleep(10);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_probe FOLDER STOP_FILE\n");
    return 2;
  }
  HWND dialog = nullptr;
  // Wine starts the program slowly on a loaded machine.
  for (int i = 0; i < 1200 && dialog == nullptr; ++i) {
    EnumWindows(&MatchMainDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr) Sleep(50);
  }
  if (dialog == nullptr) {
    std::printf("no main dialog\n");
    return 1;
  }
  HWND edit = GetDlgItem(dialog, IDC_FOLDER_EDIT);
  if (!Answers(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[1]))) {
    std::printf("no main dialog\n");
    return 1;
  }
  std::printf("answering\n");
  // Posted, so that the probe is not held up by the listing; it is what the edit control sends
  // its parent when the focus leaves it.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FOLDER_EDIT, EN_KILLFOCUS),
               reinterpret_cast<LPARAM>(edit));
  std::printf("triggered\n");
  std::fflush(stdout);

  Probe probe;
  // Left running at the end: it may be waiting for a window that never answers again.
  std::thread(SendUntilGone, dialog, &probe).detach();
  while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) Sleep(10);
  // The outstanding message first: one answered in between is then in the longest already.
  const double since = probe.outstandingSince;
  double longest = probe.longest;
  if (since >= 0) longest = std::max(longest, Seconds() - since);
  std::printf("longest_ms %.0f sent %d answered %d\n", longest * 1000, probe.sent.load(),
              probe.answered.load());
  std::fflush(stdout);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  // Ends the sending thread too, wherever it waits.
  ExitProcess(0);
}
