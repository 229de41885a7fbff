/*
 * Lists the entries of a folder that match a wildcard and describes them in the Windows find-data
 * form. OpenFind splits the search path into folder and pattern, opens the folder and hands out a
 * heap-allocated PosixFind as the handle; FindNext moves that same object on through ReadMatching,
 * which picks an entry and has Describe fill in the data. Position, pattern and the identity of
 * the last entry live in that object, so a handle must not be used once CloseFind has freed it.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file_system.h"
#include "platform/find_file.h"
#include "platform/text.h"

namespace platform {
namespace {

// Counts 100-nanosecond ticks from 1601 and splits them into low and high halves; a tv_nsec of
// 1999 adds 19 ticks. Earlier times become 0, since a negative count turned unsigned would be a
// date far in the future.
FileTime ToFileTime(const struct timespec& ts) {
  const std::int64_t seconds = static_cast<std::int64_t>(ts.tv_sec) + kSecondsFrom1601To1970;
  const std::uint64_t ticks =
      seconds < 0
          ? 0
          : static_cast<std::uint64_t>(seconds) * kFileTimeTicksPerSecond + ts.tv_nsec / 100;
  return FileTime{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

// A name longer than kMaxPath - 1 units is cut, so that the closing zero still fits.
void CopyName(std::u16string_view name, char16_t (&field)[kMaxPath]) {
  const std::size_t length = std::min<std::size_t>(name.size(), kMaxPath - 1);
  std::copy_n(name.data(), length, field);
  field[length] = 0;
}

struct PosixFind {
  DIR* dir = nullptr;
  std::u16string pattern;
  int dotEntriesDelivered = 0;  // "." and ".." come first, as on Windows
  FileId lastId;                // of the entry described last
};

// Fills data for the entry name of the open folder. 0 when done; ENOENT when it vanished
// meanwhile (it is then passed over); else the error that kept it from being described.
int Describe(PosixFind& find, const char* name, unsigned char type, FindData* data) {
  struct stat st;
  const int fd = dirfd(find.dir);
  bool isLink = type == DT_LNK;
  // Without AT_SYMLINK_NOFOLLOW this follows links: a link to a folder gets the folder's directory
  // bit and times, and only the reparse attribute tells it apart.
  if (fstatat(fd, name, &st, 0) != 0) {
    // A dangling link is still an entry of the folder; describe the link itself.
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOTDIR ? ENOENT : errno;
    isLink = true;
  }
  *data = FindData{};
  // A link that resolves takes its target's identity; a dangling one has its own.
  find.lastId =
      FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  std::uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttributeDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
  if (name[0] == '.') attributes |= kAttributeHidden;
  if (isLink) attributes |= kAttributeReparsePoint;
  data->dwFileAttributes = attributes == 0 ? kAttributeNormal : attributes;
  data->ftCreationTime = ToFileTime(st.st_ctim);
  data->ftLastAccessTime = ToFileTime(st.st_atim);
  data->ftLastWriteTime = ToFileTime(st.st_mtim);
  // Split into 32-bit halves below: 5368709120 bytes (5 GiB) give high 1 and low 1073741824.
  const auto size = static_cast<std::uint64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size);
  data->nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
  data->nFileSizeLow = static_cast<std::uint32_t>(size);
  CopyName(Utf8ToUtf16(name), data->cFileName);
  return 0;
}

// The next matching entry into data; false at the end (*error 0) or on a failure (*error set).
bool ReadMatching(PosixFind& find, FindData* data, int* error) {
  *error = 0;
  // The count goes up even when a dot entry does not match, so each is tried once per search and
  // later calls go straight to readdir.
  while (find.dotEntriesDelivered < 2) {
    const char* dots = find.dotEntriesDelivered++ == 0 ? "." : "..";
    if (!MatchesWildcard(Utf8ToUtf16(dots), find.pattern)) continue;
    const int described = Describe(find, dots, DT_DIR, data);
    if (described == 0) return true;
    if (described != ENOENT) return *error = described, false;
  }
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = readdir(find.dir);
    if (entry == nullptr) return *error = errno, false;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!MatchesWildcard(Utf8ToUtf16(entry->d_name), find.pattern)) continue;
    const int described = Describe(find, entry->d_name, entry->d_type, data);
    if (described == 0) return true;
    if (described != ENOENT) return *error = described, false;
  }
}

class PosixFileEnumerator final : public FileEnumerator {
 public:
  bool FindNext(FindHandle handle, FindData* data, int* error) override {
    *error = 0;
    if (handle == kInvalidFindHandle) return false;
    return ReadMatching(*reinterpret_cast<PosixFind*>(handle), data, error);
  }

  // Answers from what Describe recorded, with no new lookup, so it fits the entry last delivered
  // even if that has since been replaced.
  bool GetEntryId(FindHandle handle, FileId* id) override {
    if (handle == kInvalidFindHandle) return false;
    *id = reinterpret_cast<PosixFind*>(handle)->lastId;
    return true;
  }

  // Asks the open directory stream, not the path, so a folder renamed during the search still
  // gives its own identity.
  bool GetFolderId(FindHandle handle, FileId* id) override {
    if (handle == kInvalidFindHandle) return false;
    struct stat st;
    if (fstat(dirfd(reinterpret_cast<PosixFind*>(handle)->dir), &st) != 0) return false;
    *id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
  }

 private:
  FindHandle OpenFind(const std::u16string& searchPath, FindData* data, int* error) override {
    *error = ENOENT;
    const std::size_t cut = searchPath.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return kInvalidFindHandle;
    std::string folder = NativePath(searchPath.substr(0, cut + 1));
    auto* find = new PosixFind;
    find->pattern = searchPath.substr(cut + 1);
    find->dir = opendir(folder.c_str());
    if (find->dir == nullptr) *error = errno;
    // ReadMatching resets *error, so a folder without a match gives an invalid handle with error
    // 0, while a path without a separator keeps ENOENT.
    if (find->dir == nullptr || !ReadMatching(*find, data, error)) {
      Release(find);
      return kInvalidFindHandle;
    }
    return reinterpret_cast<FindHandle>(find);
  }

  void CloseFind(FindHandle handle) override {
    if (handle != kInvalidFindHandle) Release(reinterpret_cast<PosixFind*>(handle));
  }

  static void Release(PosixFind* find) {
    if (find->dir != nullptr) closedir(find->dir);
    delete find;
  }
};

}  // namespace

bool IsFolderOutOfReach(int error) {
  switch (error) {
    // OpenFind reports 0 when the folder opened but nothing in it matched.
    case 0:
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ENAMETOOLONG:
    case ELOOP:
      return true;
    default:
      return false;
  }
}

FileEnumerator& SystemFileEnumerator() {
  static PosixFileEnumerator enumerator;
  return enumerator;
}

}  // namespace platform
