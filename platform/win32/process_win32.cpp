/*
 * Gives portable callers Windows error codes, environment values and error texts as UTF-16. A
 * Status is reduced to a system error number, whose text Windows supplies; a bare number stands in
 * when Windows has none.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "platform/process.h"
#include "platform/win32/win32.h"

namespace platform {

const int kErrorOutOfMemory = ERROR_NOT_ENOUGH_MEMORY;
const int kErrorCancelled = ERROR_CANCELLED;
const int kErrorInputOutput = ERROR_WRITE_FAULT;

// Kernel handles are bounded only by memory.
std::size_t OpenFileLimit() { return std::numeric_limits<std::size_t>::max(); }

bool EnvironmentValue(std::u16string_view name, std::u16string* value) {
  const std::wstring wideName(name.begin(), name.end());
  std::wstring buffer(64, L'\0');
  for (;;) {
    // An empty variable also returns length 0, so a stale error code could make it look undefined.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    // Success excludes the terminator, failure includes it: a 100-unit value returns 101 against
    // 64, then 100 against 101. Looping covers a value that grows between calls.
    if (length < buffer.size()) {
      value->assign(buffer.begin(), buffer.begin() + length);
      return true;
    }
    buffer.resize(length);  // the size it needs, terminator included
  }
}

std::u16string SystemErrorText(int error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // On failure length is 0 and buffer null, so the text is empty and the numbered fallback
  // applies.
  std::u16string text(buffer, buffer + length);
  LocalFree(buffer);
  // The system's texts end with a line break, which has no place inside a message.
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) {
    text.pop_back();
  }
  if (text.empty()) {
    // Unsigned, so -1 reads "Error 4294967295".
    const std::string number = "Error " + std::to_string(static_cast<unsigned>(error));
    text.assign(number.begin(), number.end());
  }
  return text;
}

std::u16string SystemErrorText(const Status& status) {
  switch (status.code()) {
    case Status::Code::kSystem:
      return SystemErrorText(status.SystemError());
    // This code and the next borrow a fitting Windows error's text; other codes yield an empty
    // string.
    case Status::Code::kFolderNotFile:
      return SystemErrorText(ERROR_DIRECTORY);
    case Status::Code::kNotRegularFile:
      return SystemErrorText(ERROR_BAD_FILE_TYPE);
    default:
      return {};
  }
}

}  // namespace platform
