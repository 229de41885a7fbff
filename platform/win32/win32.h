// What the Win32 implementations of the platform interfaces share: <windows.h> itself, handles
// as move-only owners, and the product's paths in their wide form.
#ifndef FERROBOX_PLATFORM_WIN32_WIN32_H_
#define FERROBOX_PLATFORM_WIN32_WIN32_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_id.h"

namespace platform::win32 {

// A kernel handle closed with CloseHandle; INVALID_HANDLE_VALUE and null both mean none.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept
      : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      m_handle = std::exchange(other.m_handle, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  HANDLE get() const { return m_handle; }
  HANDLE Release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }
  // Closes now; false (with GetLastError set) when the close fails.
  bool Close() {
    if (!*this) return true;
    return CloseHandle(Release()) != 0;
  }

 private:
  void Reset() {
    if (*this) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }

  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The product's path in the system's spelling: forward slashes become backslashes. For what is
// shown or kept; WidePath for what is handed to a file call.
inline std::wstring BackslashPath(std::u16string_view path) {
  std::wstring wide(path.begin(), path.end());
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// Paths from this many code units on go to the file calls in their extended form: the classic
// limit is MAX_PATH with the terminator, and a folder must leave room for an 8.3 name inside it.
inline constexpr std::size_t kClassicPathLimit = MAX_PATH - 12;

// The path as the wide file calls take it, whatever its length: BackslashPath, and from
// kClassicPathLimit code units on the extended form of the whole path ("\\?\C:\...",
// "\\?\UNC\server\share\..."), made absolute with "." and ".." resolved first, since the system
// takes that form literally. Shorter paths, and those already in a "\\?\" or "\\.\" form, are
// left as they are.
std::wstring WidePath(std::u16string_view path);

inline std::uint64_t Ticks(const FILETIME& time) {
  return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

// Seconds since 1970 of a moment in 100-nanosecond ticks since 1601.
inline std::time_t ToTimeT(const FILETIME& time) {
  constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000ULL;
  const std::uint64_t ticks = Ticks(time);
  return ticks < kTicksFrom1601To1970
             ? 0
             : static_cast<std::time_t>((ticks - kTicksFrom1601To1970) / 10000000ULL);
}

// Opens path for the given access, sharing it with every other reader and writer.
inline UniqueHandle OpenShared(const std::wstring& path, DWORD access, DWORD disposition,
                               DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return UniqueHandle(CreateFileW(path.c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  disposition, flags, nullptr));
}

// True when the system takes path for a device rather than a file of its folder: a last
// component such as CON, NUL, COM1 or LPT9, also with an extension ("nul.dll", "PRN.txt").
// A path in the extended form ("\\?\...") is taken literally and never reaches a device.
// Asked for every file packed, so the usual path takes one call.
inline bool NamesDevice(const std::wstring& path) {
  const std::wstring_view device = L"\\\\.\\";
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH + 1, buffer, nullptr);
  if (length == 0) return false;
  if (length <= MAX_PATH)
    return std::wstring_view(buffer, length).starts_with(device) && !path.starts_with(device);
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  full.resize(length);
  return full.starts_with(device) && !path.starts_with(device);
}

// True when handle is an ordinary file on a disk: not a folder, console, pipe or device.
inline bool IsRegularFile(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileInformationByHandle(handle, &information) != 0 &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The identity GetFileInformationByHandle gives: the volume and the 64-bit file index.
inline FileId FileIdOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return FileId{information.dwVolumeSerialNumber,
                std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace platform::win32

#endif  // FERROBOX_PLATFORM_WIN32_WIN32_H_
