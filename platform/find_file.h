// File enumeration in the FindFirstFile style: open a folder under a wildcard, read its
// entries one at a time into a find-data record, close it.
#ifndef FERROBOX_PLATFORM_FIND_FILE_H_
#define FERROBOX_PLATFORM_FIND_FILE_H_

#include <cstdint>
#include <string>

#include "platform/file_id.h"

namespace platform {

// 100-nanosecond intervals since 1 January 1601 UTC, split in two halves (low first).
struct FileTime {
  std::uint32_t dwLowDateTime = 0;
  std::uint32_t dwHighDateTime = 0;
};

// Seconds from the file times' epoch to the Unix one (1970-01-01 UTC).
inline constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600;
inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000;

inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

inline constexpr int kMaxPath = 260;

// One enumerated entry, laid out field for field like the Windows find-data record.
struct FindData {
  std::uint32_t dwFileAttributes = 0;
  FileTime ftCreationTime;
  FileTime ftLastAccessTime;
  FileTime ftLastWriteTime;
  std::uint32_t nFileSizeHigh = 0;
  std::uint32_t nFileSizeLow = 0;
  std::uint32_t dwReserved0 = 0;
  std::uint32_t dwReserved1 = 0;
  char16_t cFileName[kMaxPath] = {};     // the bare entry name, NUL-terminated
  char16_t cAlternateFileName[14] = {};  // always empty: the walk takes no 8.3 names
};

// An enumerator's token for one open enumeration; meaningful only to the enumerator that made it.
using FindHandle = std::uintptr_t;
inline constexpr FindHandle kInvalidFindHandle = ~FindHandle{0};

class FileEnumerator;

// Owns one open enumeration and closes it, through the enumerator that opened it, when destroyed
// or reset. Move-only; empty (invalid) when the opening failed or after a move. The enumerator
// must outlive it.
class UniqueFindHandle {
 public:
  UniqueFindHandle() = default;
  UniqueFindHandle(FileEnumerator* enumerator, FindHandle handle)
      : m_enumerator(enumerator), m_handle(handle) {}
  ~UniqueFindHandle() { Reset(); }
  UniqueFindHandle(UniqueFindHandle&& other) noexcept
      : m_enumerator(other.m_enumerator), m_handle(other.Release()) {}
  UniqueFindHandle& operator=(UniqueFindHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      m_enumerator = other.m_enumerator;
      m_handle = other.Release();
    }
    return *this;
  }
  UniqueFindHandle(const UniqueFindHandle&) = delete;
  UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;

  // The token to pass to the enumerator's FindNext and GetFolderId; still owned by this.
  FindHandle Get() const { return m_handle; }
  explicit operator bool() const { return m_handle != kInvalidFindHandle; }

  // Closes the enumeration now (nothing when empty); the handle is empty afterwards.
  inline void Reset();

 private:
  FindHandle Release() {
    const FindHandle handle = m_handle;
    m_handle = kInvalidFindHandle;
    return handle;
  }

  FileEnumerator* m_enumerator = nullptr;
  FindHandle m_handle = kInvalidFindHandle;
};

// The enumeration operations, behind an interface so that the walk above can be tested against an
// enumeration whose order the test controls. Implementations take requests from several threads
// at once, each on handles of its own (a new walk may begin while an abandoned one winds down);
// an implementation opens in OpenFind and closes in CloseFind, which its UniqueFindHandle calls
// exactly once.
class FileEnumerator {
 public:
  virtual ~FileEnumerator() = default;

  // Opens the folder named by searchPath less its last component, which is a wildcard
  // ("*.*", "*", "?"); writes the first matching entry into data. Returns an empty handle when
  // the folder is missing or unreadable or nothing matches, with the system's error number in
  // *error (0 when nothing matches). A folder's enumeration delivers its "." entry first and ".."
  // second; searchPath separates components with backslashes.
  UniqueFindHandle FindFirst(const std::u16string& searchPath, FindData* data, int* error) {
    return UniqueFindHandle(this, OpenFind(searchPath, data, error));
  }

  // Writes the next matching entry into data; false when the enumeration is exhausted (*error 0)
  // or fails (*error the system's error number). handle is a UniqueFindHandle's Get().
  virtual bool FindNext(FindHandle handle, FindData* data, int* error) = 0;

  // The identity of the folder that handle enumerates; false when it cannot be told.
  virtual bool GetFolderId(FindHandle handle, FileId* id) = 0;

  // The identity of the entry last written into data for handle (links followed), where the
  // enumeration learns it at no extra cost; false when it is not known.
  virtual bool GetEntryId(FindHandle /*handle*/, FileId* /*id*/) { return false; }

 private:
  friend class UniqueFindHandle;

  // FindFirst's work: kInvalidFindHandle where FindFirst returns an empty handle.
  virtual FindHandle OpenFind(const std::u16string& searchPath, FindData* data, int* error) = 0;
  // Ends an enumeration that OpenFind opened; called once per valid handle.
  virtual void CloseFind(FindHandle handle) = 0;
};

void UniqueFindHandle::Reset() {
  if (m_handle != kInvalidFindHandle) m_enumerator->CloseFind(Release());
}

// True when a folder that failed to open with error (FindFirst) is merely out of this user's
// reach: gone, not permitted, not a folder, its path too long for the system, or nothing in it
// matches (0). False for the system failing (too many open files, no memory, a failing disk).
bool IsFolderOutOfReach(int error);

// The operating system's enumeration. Thread-safe; lives for the whole process.
FileEnumerator& SystemFileEnumerator();

// Whole-string wildcard match of a name against a pattern of '*' and '?'. "*.*" matches every
// name, with or without a full stop, as on Windows.
bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_FIND_FILE_H_
