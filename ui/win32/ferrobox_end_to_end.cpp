// Drives ferrobox.exe as an author would, from another process: keys through SendInput, button
// clicks and reads through window messages. Prints what it saw, one fact a line, for
// tests/windows/ferrobox_end_to_end_test.py, and writes PNG pictures of the dialogs.
// Usage: ferrobox_end_to_end FERROBOX_EXE PLUGIN_FOLDER SCREENSHOT_FOLDER
// Exit status: 0 when every step was reached, 1 with the step that was not.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
// clang-format on

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

PROCESS_INFORMATION g_program{};

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

void Report(const char* key, const std::wstring& value) {
  std::printf("%s %s\n", key, Utf8(value).c_str());
  std::fflush(stdout);
}

[[noreturn]] void Fail(const char* step) {
  std::printf("failed %s\n", step);
  std::fflush(stdout);
  TerminateProcess(g_program.hProcess, 99);
  std::exit(1);
}

// Asks until condition holds; the program under Wine on a loaded machine may take long.
void WaitUntil(const char* step, const std::function<bool()>& condition) {
  for (int i = 0; i < 1200; ++i) {
    if (condition()) return;
    Sleep(50);
  }
  Fail(step);
}

std::wstring Text(HWND window) {
  wchar_t buffer[1024] = {};
  // Sent across processes, WM_GETTEXT's buffer is carried over by the system.
  SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

struct Search {
  const std::function<bool(const std::wstring&)>* matches;
  HWND window;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  if (process != g_program.dwProcessId || !IsWindowVisible(window) ||
      lstrcmpW(className, L"#32770") != 0 || !(*search->matches)(Text(window))) {
    return TRUE;
  }
  search->window = window;
  return FALSE;
}

// A shown top-level dialog of the program whose caption matches.
HWND FindDialog(const std::function<bool(const std::wstring&)>& matches) {
  Search search{&matches, nullptr};
  EnumWindows(&MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.window;
}

HWND FindDialog(const std::wstring& caption) {
  return FindDialog([&](const std::wstring& text) { return text == caption; });
}

HWND Focused() {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(g_program.dwThreadId, &info)) return nullptr;
  return info.hwndFocus;
}

void Key(WORD key, wchar_t unicode = 0) {
  INPUT inputs[2] = {};
  for (int i = 0; i < 2; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = unicode ? 0 : key;
    inputs[i].ki.wScan = unicode;
    inputs[i].ki.dwFlags = (unicode ? KEYEVENTF_UNICODE : 0) | (i ? KEYEVENTF_KEYUP : 0);
  }
  SendInput(2, inputs, sizeof(INPUT));
  Sleep(30);
}

void Type(const std::wstring& text) {
  for (wchar_t unit : text) Key(0, unit);
}

// Memory in the program for the list view's and the save dialog's pointer arguments.
class RemoteBuffer {
 public:
  RemoteBuffer() {
    m_address = static_cast<char*>(
        VirtualAllocEx(g_program.hProcess, nullptr, 8192, MEM_COMMIT, PAGE_READWRITE));
    if (m_address == nullptr) Fail("remote memory");
  }
  ~RemoteBuffer() { VirtualFreeEx(g_program.hProcess, m_address, 0, MEM_RELEASE); }
  char* Address() const { return m_address; }
  void Write(const void* data, std::size_t size, std::size_t at = 0) {
    WriteProcessMemory(g_program.hProcess, m_address + at, data, size, nullptr);
  }
  std::wstring ReadText(std::size_t at) {
    wchar_t text[1024] = {};
    ReadProcessMemory(g_program.hProcess, m_address + at, text, sizeof(text) - sizeof(wchar_t),
                      nullptr);
    return text;
  }

 private:
  char* m_address;
};

struct Row {
  std::wstring name;
  bool ticked;
};

std::vector<Row> Rows(HWND list) {
  RemoteBuffer buffer;
  std::vector<Row> rows;
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    LVITEMW item{};
    item.iSubItem = 0;
    item.cchTextMax = 1000;
    item.pszText = reinterpret_cast<wchar_t*>(buffer.Address() + 1024);
    buffer.Write(&item, sizeof(item));
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(buffer.Address()));
    const auto state = static_cast<UINT>(
        SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    rows.push_back(
        {buffer.ReadText(1024), (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2)});
  }
  return rows;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBigEndian(out, static_cast<std::uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// What the screen shows of window, as a PNG file.
void Screenshot(HWND window, const std::wstring& path) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
  GdiFlush();
  std::string raw;
  const auto* bgra = static_cast<const unsigned char*>(pixels);
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter
    for (int x = 0; x < width; ++x) {
      const unsigned char* pixel = bgra + 4 * (y * width + x);
      raw +=
          {static_cast<char>(pixel[2]), static_cast<char>(pixel[1]), static_cast<char>(pixel[0])};
    }
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) Fail("screenshot file");
  std::fwrite(png.data(), 1, png.size(), file);
  std::fclose(file);
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void Activate(HWND window) {
  SetForegroundWindow(window);
  WaitUntil("activate", [&] { return GetForegroundWindow() == window; });
}

BOOL CALLBACK MatchFileNameBox(HWND child, LPARAM data) {
  wchar_t className[32] = {};
  GetClassNameW(child, className, 32);
  // The box is an edit control of its own (edt1) or the edit inside a combo box (cmb13).
  const int id = GetDlgCtrlID(child);
  const int parentId = GetDlgCtrlID(GetParent(child));
  if (lstrcmpiW(className, L"Edit") == 0 && (id == edt1 || id == cmb13 || parentId == cmb13)) {
    *reinterpret_cast<HWND*>(data) = child;
    return FALSE;
  }
  return TRUE;
}

HWND FileNameBox(HWND save) {
  HWND box = nullptr;
  EnumChildWindows(save, &MatchFileNameBox, reinterpret_cast<LPARAM>(&box));
  return box;
}

// The save dialog the pack command opens: reports its proposal and folder, then saves as name
// (the proposal when empty).
void Save(const std::wstring& mainCaption, const std::wstring& progressCaption,
          const std::wstring& name) {
  HWND save = nullptr;
  WaitUntil("save dialog", [&] {
    save = FindDialog([&](const std::wstring& caption) {
      return caption != mainCaption && caption != progressCaption;
    });
    return save != nullptr;
  });
  HWND nameBox = nullptr;
  WaitUntil("file name box", [&] { return (nameBox = FileNameBox(save)) != nullptr; });
  Report("proposed", Text(nameBox));
  RemoteBuffer buffer;
  SendMessageW(save, CDM_GETFOLDERPATH, 1000, reinterpret_cast<LPARAM>(buffer.Address()));
  Report("folder", buffer.ReadText(0));
  if (!name.empty()) SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  PostMessageW(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(save, IDOK)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ferrobox_end_to_end FERROBOX_EXE PLUGIN_FOLDER SCREENSHOTS\n");
    return 2;
  }
  const std::wstring folder = argv[2];
  const std::wstring shots = argv[3];
  std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &g_program)) {
    Fail("start");
  }
  const std::wstring kMainCaption = L"VYX插件打包工具";
  const std::wstring kProgressCaption = L"正在打包...";
  HWND main = nullptr;
  WaitUntil("main dialog", [&] { return (main = FindDialog(kMainCaption)) != nullptr; });
  HWND edit = GetDlgItem(main, 1002);
  HWND list = GetDlgItem(main, 1004);
  Activate(main);
  WaitUntil("focus on pack", [&] { return Focused() == GetDlgItem(main, 1008); });

  // Into the folder box the way the author goes: Tab past "取消", type, Enter.
  Key(VK_TAB);
  Key(VK_TAB);
  WaitUntil("focus in the folder box", [&] { return Focused() == edit; });
  Type(folder);
  Key(VK_RETURN);
  WaitUntil("rows", [&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; });
  WaitUntil("focus on browse", [&] { return Focused() == GetDlgItem(main, 1003); });
  for (const Row& row : Rows(list)) Report(row.ticked ? "row+" : "row-", row.name);
  Screenshot(main, shots + L"\\main-dialog.png");

  // Pack with the ticks as listed, saving under the proposed name.
  Click(GetDlgItem(main, 1008));
  Save(kMainCaption, kProgressCaption, L"");
  HWND progress = nullptr;
  WaitUntil("progress dialog",
            [&] { return (progress = FindDialog(kProgressCaption)) != nullptr; });
  const HWND elapsed = GetDlgItem(progress, 1009);
  WaitUntil("success", [&] { return Text(elapsed).rfind(L"打包成功", 0) == 0; });
  Report("success", Text(elapsed));
  Report("button", Text(GetDlgItem(progress, IDCANCEL)));
  Screenshot(progress, shots + L"\\progress-success.png");
  WaitUntil("progress closes", [&] { return !IsWindow(progress); });

  // F5 refreshes: a file added meanwhile comes into the list, and goes again once deleted.
  const auto listsAdded = [&] {
    for (const Row& row : Rows(list)) {
      if (row.name == L"f5-added.txt") return true;
    }
    return false;
  };
  const std::wstring added = folder + L"\\f5-added.txt";
  CloseHandle(CreateFileW(added.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  Activate(main);
  Key(VK_F5);
  WaitUntil("F5 lists a new file", listsAdded);
  DeleteFileW(added.c_str());
  Key(VK_F5);
  WaitUntil("F5 drops a deleted file", [&] { return !listsAdded(); });
  Report("f5", L"refreshed");

  // The save dialog leaves the process's current folder alone, so the plugin folder can be
  // renamed (on Windows: by Explorer) while the program runs.
  const std::wstring renamed = folder + L"-renamed";
  const bool movedAway = MoveFileW(folder.c_str(), renamed.c_str()) != 0;
  const bool movedBack = movedAway && MoveFileW(renamed.c_str(), folder.c_str()) != 0;
  Report("renamed", movedAway && movedBack ? L"yes" : L"no");

  // Nothing ticked: no descriptor, so the job fails and its dialog stays with the reason.
  Click(GetDlgItem(main, 1006));
  WaitUntil("all unticked", [&] {
    for (const Row& row : Rows(list)) {
      if (row.ticked) return false;
    }
    return true;
  });
  Click(GetDlgItem(main, 1008));
  Save(kMainCaption, kProgressCaption, L"nothing-ticked.zip");
  WaitUntil("failing progress dialog",
            [&] { return (progress = FindDialog(kProgressCaption)) != nullptr; });
  const HWND reason = GetDlgItem(progress, 1009);
  WaitUntil("failure", [&] { return Text(reason).rfind(L"打包失败，", 0) == 0; });
  Report("failure", Text(reason));
  Screenshot(progress, shots + L"\\progress-failure.png");
  Activate(progress);
  Key(VK_ESCAPE);
  WaitUntil("failure closed", [&] { return !IsWindow(progress); });

  // Esc ends the program.
  Activate(main);
  Key(VK_ESCAPE);
  if (WaitForSingleObject(g_program.hProcess, 60000) != WAIT_OBJECT_0) Fail("exit");
  DWORD code = 0;
  GetExitCodeProcess(g_program.hProcess, &code);
  std::printf("exit %lu\n", static_cast<unsigned long>(code));
  return 0;
}
