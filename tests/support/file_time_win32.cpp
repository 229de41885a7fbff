/*
 * Sets a file's last write time by opening it for attribute access alone and passing the converted
 * ticks to SetFileTime.
 */
#include "tests/support/file_time.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace test_support {

bool SetLastWriteTime(const std::filesystem::path& path, std::chrono::sys_seconds time) {
  // FILE_FLAG_BACKUP_SEMANTICS lets the call open folders too.
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::uint64_t ticks = FileTicks(time);
  const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The null pointers leave the creation and access times unchanged.
  const bool ok = SetFileTime(file, nullptr, nullptr, &written) != 0;
  CloseHandle(file);
  return ok;
}

}  // namespace test_support
