#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/win32/win32.h"

namespace platform {
namespace {

HANDLE StreamHandle(ConsoleStream stream) {
  return GetStdHandle(stream == ConsoleStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// What a console program stopped by Ctrl+C ends with on this system.
constexpr DWORD kStopStatus = STATUS_CONTROL_C_EXIT;

std::function<void(int)>* s_onStop = nullptr;

// Runs on a thread the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (s_onStop == nullptr) return FALSE;
  (*s_onStop)(static_cast<int>(kStopStatus));
  // After the handler returns from a close, log-off or shut-down event the system ends the
  // process at once; waiting here leaves the main thread its few seconds to clean up.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

bool IsTerminal(ConsoleStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

bool TakeStopRequests(std::function<void(int status)> onStop, std::string* error) {
  s_onStop = new std::function<void(int)>(std::move(onStop));
  if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
    *error = Utf16ToUtf8(SystemErrorText(static_cast<int>(GetLastError())));
    return false;
  }
  return true;
}

bool WriteText(ConsoleStream stream, std::string_view text) {
  std::FILE* file = stream == ConsoleStream::kOutput ? stdout : stderr;
  // Asked once: where the streams lead does not change while the process runs.
  static const bool s_console[2] = {IsTerminal(ConsoleStream::kOutput),
                                    IsTerminal(ConsoleStream::kError)};
  // The C runtime leaves output to a character device (NUL) unbuffered, and Wine's then writes
  // it a character at a time, asking each time whether it is a console: a long list took
  // minutes. Output that is not a console is buffered whole; the runtime flushes it at exit.
  static const bool s_buffered =
      s_console[0] || std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{1} << 16) == 0;
  static_cast<void>(s_buffered);
  if (!s_console[stream == ConsoleStream::kOutput ? 0 : 1]) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  }
  // The console shows UTF-16 whatever its code page is; what was buffered goes first.
  std::fflush(file);
  const std::u16string wide = Utf8ToUtf16(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    if (!WriteConsoleW(StreamHandle(stream), wide.data() + done, chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace platform
