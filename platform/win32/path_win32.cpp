#include "platform/path.h"
#include "platform/path_root.h"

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

}  // namespace platform
