#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/find_file.h"
#include "platform/win32/win32.h"

namespace platform {
namespace {

// Both arrays must have the same length N, or the call does not compile. The last unit is forced
// to zero, so the copy is terminated whatever the source held.
template <std::size_t N>
void CopyName(const wchar_t (&from)[N], char16_t (&to)[N]) {
  std::copy_n(from, N, to);
  to[N - 1] = 0;
}

void CopyRecord(const WIN32_FIND_DATAW& from, FindData* to) {
  to->dwFileAttributes = from.dwFileAttributes;
  to->ftCreationTime = {from.ftCreationTime.dwLowDateTime, from.ftCreationTime.dwHighDateTime};
  to->ftLastAccessTime = {from.ftLastAccessTime.dwLowDateTime,
                          from.ftLastAccessTime.dwHighDateTime};
  to->ftLastWriteTime = {from.ftLastWriteTime.dwLowDateTime, from.ftLastWriteTime.dwHighDateTime};
  to->nFileSizeHigh = from.nFileSizeHigh;
  to->nFileSizeLow = from.nFileSizeLow;
  to->dwReserved0 = from.dwReserved0;
  to->dwReserved1 = from.dwReserved1;
  CopyName(from.cFileName, to->cFileName);
  CopyName(from.cAlternateFileName, to->cAlternateFileName);
}

// One enumeration, and the folder it reads (opened only if its identity is asked for).
struct Win32Find {
  HANDLE find = INVALID_HANDLE_VALUE;
  std::wstring folder;
  std::wstring lastName;  // of the entry delivered last
  DWORD lastAttributes = 0;
  // The identities of the folder's entries by name, read in one pass the first time one is asked
  // for: the find records carry none.
  bool idsRead = false;
  std::unordered_map<std::wstring, FileId> ids;
};

void Remember(Win32Find& state, const WIN32_FIND_DATAW& found) {
  state.lastName = found.cFileName;
  state.lastAttributes = found.dwFileAttributes;
}

// Every entry's file index, through the directory listing that also carries it (no entry is
// opened); volume serial from the folder itself.
void ReadIds(Win32Find& state) {
  state.idsRead = true;
  win32::UniqueHandle folder = win32::OpenShared(state.folder, FILE_LIST_DIRECTORY, OPEN_EXISTING,
                                                 FILE_FLAG_BACKUP_SEMANTICS);
  BY_HANDLE_FILE_INFORMATION information;
  if (!folder || !GetFileInformationByHandle(folder.get(), &information)) return;
  std::vector<unsigned char> buffer(64 * 1024);
  for (bool first = true;; first = false) {
    if (!GetFileInformationByHandleEx(
            folder.get(), first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
            buffer.data(), DWORD(buffer.size()))) {
      return;  // ERROR_NO_MORE_FILES at the end; anything else leaves the rest unknown
    }
    for (std::size_t offset = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      state.ids.emplace(name, FileId{information.dwVolumeSerialNumber,
                                     static_cast<std::uint64_t>(entry->FileId.QuadPart)});
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
}

class Win32FileEnumerator final : public FileEnumerator {
 public:
  bool FindNext(FindHandle handle, FindData* data, int* error) override {
    *error = 0;
    if (handle == kInvalidFindHandle) return false;
    WIN32_FIND_DATAW found;
    if (!FindNextFileW(reinterpret_cast<Win32Find*>(handle)->find, &found)) {
      const DWORD failure = GetLastError();
      if (failure != ERROR_NO_MORE_FILES) *error = static_cast<int>(failure);
      return false;
    }
    CopyRecord(found, data);
    Remember(*reinterpret_cast<Win32Find*>(handle), found);
    return true;
  }

  bool GetEntryId(FindHandle handle, FileId* id) override {
    if (handle == kInvalidFindHandle) return false;
    auto& state = *reinterpret_cast<Win32Find*>(handle);
    // The listing names a link's own index, not that of the file it leads to, which is what an
    // opening finds.
    if (state.lastAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (!state.idsRead) ReadIds(state);
    const auto it = state.ids.find(state.lastName);
    if (it == state.ids.end()) return false;
    *id = it->second;
    return true;
  }

  bool GetFolderId(FindHandle handle, FileId* id) override {
    if (handle == kInvalidFindHandle) return false;
    // A junction leads to the folder itself: its volume and file index tell it apart.
    win32::UniqueHandle folder = win32::OpenShared(reinterpret_cast<Win32Find*>(handle)->folder, 0,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION information;
    if (!folder || !GetFileInformationByHandle(folder.get(), &information)) return false;
    *id = win32::FileIdOf(information);
    return true;
  }

 private:
  FindHandle OpenFind(const std::u16string& searchPath, FindData* data, int* error) override {
    const std::wstring search = win32::WidePath(searchPath);
    const std::size_t cut = search.rfind(L'\\');
    WIN32_FIND_DATAW found;
    // No 8.3 names (the walk never uses them), and the entries fetched in large batches: fewer
    // trips to the file system per folder.
    HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD failure = GetLastError();
      *error = failure == ERROR_FILE_NOT_FOUND || failure == ERROR_NO_MORE_FILES
                   ? 0
                   : static_cast<int>(failure);
      return kInvalidFindHandle;
    }
    CopyRecord(found, data);
    auto* state = new Win32Find;
    state->find = find;
    state->folder = cut == std::wstring::npos ? L"." : search.substr(0, cut + 1);
    Remember(*state, found);
    return reinterpret_cast<FindHandle>(state);
  }

  void CloseFind(FindHandle handle) override {
    if (handle == kInvalidFindHandle) return;
    auto* state = reinterpret_cast<Win32Find*>(handle);
    ::FindClose(state->find);
    // Freed last, since the system's find handle is read from it just before.
    delete state;
  }
};

}  // namespace

// Also true for 0, which OpenFind reports when nothing matched. Codes not listed, such as a lack
// of memory, return false.
bool IsFolderOutOfReach(int error) {
  switch (error) {
    case 0:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME:
    case ERROR_CANT_ACCESS_FILE:       // a link the system cannot follow
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of links
      return true;
    default:
      return false;
  }
}

FileEnumerator& SystemFileEnumerator() {
  // One shared instance is enough, as the state of each search lives behind its handle and not in
  // the enumerator.
  static Win32FileEnumerator enumerator;
  return enumerator;
}

}  // namespace platform
