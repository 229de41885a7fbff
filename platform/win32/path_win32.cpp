#include "platform/path.h"
#include "platform/path_root.h"
#include "platform/win32/win32.h"

namespace platform {
namespace {

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool HasDrive(std::u16string_view path) {
  return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':';
}

// "\\server\share\": the server and share names are part of the root.
std::size_t UncRootLength(std::u16string_view path) {
  if (path.size() < 3 || !IsPathSeparator(path[0]) || !IsPathSeparator(path[1]) ||
      IsPathSeparator(path[2])) {
    return 0;
  }
  std::size_t end = 2;
  for (int part = 0; part < 2; ++part) {
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    if (end < path.size()) ++end;
  }
  return end;
}

}  // namespace

std::size_t PathRootLength(std::u16string_view path) {
  if (const std::size_t unc = UncRootLength(path); unc > 0) return unc;
  if (HasDrive(path)) return path.size() > 2 && IsPathSeparator(path[2]) ? 3 : 2;
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

bool BackslashIsNameCharacter() { return false; }

// "\dir" and "C:dir" depend on the current drive or its current folder, so only a drive with a
// separator or a share is absolute.
bool IsAbsolutePath(std::u16string_view path) {
  return UncRootLength(path) > 0 || (HasDrive(path) && path.size() > 2 && IsPathSeparator(path[2]));
}

namespace win32 {

std::wstring WidePath(std::u16string_view path) {
  std::wstring wide = BackslashPath(path);
  if (wide.size() < kClassicPathLimit || wide.starts_with(L"\\\\?\\") ||
      wide.starts_with(L"\\\\.\\")) {
    return wide;
  }
  // Resolved by the text alone, as the classic form would be; GetFullPathNameW has no length limit.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace win32
}  // namespace platform
