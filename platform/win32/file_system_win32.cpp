#include <algorithm>
#include <random>
#include <thread>

#include "platform/file_system.h"
#include "platform/path_root.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/win32/win32.h"

namespace platform {
namespace {

DWORD Attributes(std::u16string_view path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(win32::WidePath(path).c_str());
}

// Opens path for reading when it is an ordinary file; a folder or device is refused.
win32::UniqueHandle OpenRegularFile(std::u16string_view path, DWORD access, DWORD disposition) {
  win32::UniqueHandle file = win32::OpenShared(win32::WidePath(path), access, disposition);
  if (file && !win32::IsRegularFile(file.get())) return {};
  return file;
}

bool ReadAll(HANDLE file, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - *got, 1 << 20));
    DWORD count = 0;
    if (!ReadFile(file, buffer + *got, chunk, &count, nullptr)) return false;
    if (count == 0) break;
    *got += count;
  }
  return true;
}

std::mt19937_64 SeededRandom() {
  std::random_device device;
  // Mixed with the clock and the ids in case the device is deterministic on this runtime.
  std::seed_seq seed{device(), static_cast<unsigned>(GetTickCount64()),
                     static_cast<unsigned>(GetCurrentProcessId()),
                     static_cast<unsigned>(GetCurrentThreadId())};
  return std::mt19937_64(seed);
}

// The path the system gives an open file, in the product's form (no \\?\ prefix); empty on
// failure, with the reason in GetLastError.
std::u16string FinalPathOf(HANDLE file) {
  // Room for the longest path the system takes.
  std::wstring target(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file, target.data(), DWORD(target.size()), 0);
  if (length == 0 || length >= target.size()) {
    if (length != 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }
  std::wstring_view final(target.data(), length);
  if (final.starts_with(L"\\\\?\\UNC\\")) {
    return u"\\\\" + std::u16string(final.begin() + 8, final.end());
  }
  if (final.starts_with(L"\\\\?\\")) final.remove_prefix(4);
  return std::u16string(final.begin(), final.end());
}

}  // namespace

std::string NativePath(std::u16string_view path) {
  std::string native = Utf16ToUtf8(path);
  std::replace(native.begin(), native.end(), '/', '\\');
  return native;
}

std::u16string AbsolutePath(std::u16string_view path) {
  const std::wstring wide = win32::BackslashPath(path);
  // GetFullPathNameW resolves "." and ".." by the text alone, as the rest of the product does.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::u16string(path);
  full.resize(length);
  std::u16string absolute(full.begin(), full.end());
  while (absolute.size() > PathRootLength(absolute) && absolute.back() == u'\\') {
    absolute.pop_back();
  }
  return absolute;
}

bool FolderExists(std::u16string_view path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsReadableFolder(std::u16string_view path) {
  if (!FolderExists(path)) return false;
  std::wstring search = win32::WidePath(path);
  if (search.back() != L'\\') search += L'\\';
  search += L"*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(search.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

bool FileExists(std::u16string_view path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ReadWholeFile(std::u16string_view path, std::size_t maxSize, std::string* content) {
  win32::UniqueHandle file = OpenRegularFile(path, GENERIC_READ, OPEN_EXISTING);
  LARGE_INTEGER size;
  if (!file || !GetFileSizeEx(file.get(), &size) ||
      static_cast<std::uint64_t>(size.QuadPart) > maxSize) {
    return false;
  }
  // The file may grow while it is read: a full buffer means more may follow, up to one byte past
  // the limit.
  content->assign(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    std::size_t more = 0;
    if (!ReadAll(file.get(), content->data() + got, content->size() - got, &more)) return false;
    got += more;
    if (got > maxSize) return false;
    if (got < content->size()) break;
    content->resize(std::min(maxSize + 1, content->size() * 2));
  }
  content->resize(got);
  return true;
}

bool RemoveFile(std::u16string_view path) {
  return !path.empty() && DeleteFileW(win32::WidePath(path).c_str()) != 0;
}

Status CreateUniqueFile(std::u16string_view folder, std::u16string_view prefix,
                        std::u16string_view suffix, FileAccess access, std::u16string* path) {
  std::wstring base;
  if (folder.empty()) {
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    base = length > 0 && length <= MAX_PATH ? std::wstring(temporary, length) : L".\\";
  } else {
    base = win32::BackslashPath(folder);
  }
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  constexpr std::size_t kRandomLength = 8;
  // The longest name a component may have on the file systems Windows uses.
  constexpr std::size_t kNameLimit = 255;
  std::wstring head(prefix.begin(), prefix.end());
  const std::wstring tail(suffix.begin(), suffix.end());
  if (head.size() + kRandomLength + tail.size() > kNameLimit &&
      kNameLimit > kRandomLength + tail.size()) {
    std::size_t keep = std::max<std::size_t>(kNameLimit - kRandomLength - tail.size(),
                                             std::min<std::size_t>(head.size(), 1));
    // Not between the halves of a surrogate pair.
    if (keep > 1 && keep < head.size() && head[keep] >= 0xDC00 && head[keep] <= 0xDFFF) --keep;
    head.resize(keep);
  }
  base += head;
  // Scratch files are short-lived, so the cache may keep them off the disk. Both kinds take the
  // folder's permissions, as any new file there does.
  const DWORD attributes =
      access == FileAccess::kOwnerOnly ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
  static constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random = SeededRandom();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = base;
    for (std::size_t i = 0; i < kRandomLength; ++i) {
      name += kAlphabet[random() % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)];
    }
    name += tail;
    // CREATE_NEW makes the name ours.
    HANDLE file = CreateFileW(win32::WidePath(std::u16string(name.begin(), name.end())).c_str(),
                              GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      *path = std::u16string(name.begin(), name.end());
      return Status();
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return Status::System(static_cast<int>(error), std::u16string(folder));
    }
  }
  return Status::System(ERROR_FILE_EXISTS, std::u16string(folder));
}

bool IdentifyFile(std::u16string_view path, FileId* id) {
  // No access asked for: the identity is readable even where the content is not.
  win32::UniqueHandle file =
      win32::OpenShared(win32::WidePath(path), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  BY_HANDLE_FILE_INFORMATION information;
  if (path.empty() || !file || !GetFileInformationByHandle(file.get(), &information)) return false;
  *id = win32::FileIdOf(information);
  return true;
}

bool IsLink(std::u16string_view path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::u16string FinalPath(std::u16string_view path) {
  if (path.empty()) return {};
  win32::UniqueHandle file =
      win32::OpenShared(win32::WidePath(path), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  return file ? FinalPathOf(file.get()) : std::u16string();
}

Status ResolveDestination(std::u16string_view path, std::u16string* resolved) {
  const std::wstring wide = win32::WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
      return Status::System(static_cast<int>(error), std::u16string(path));
    *resolved = std::u16string(path);
    return {};
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Status::Of(Status::Code::kFolderNotFile, std::u16string(path));
  }
  win32::UniqueHandle file = win32::OpenShared(wide, 0, OPEN_EXISTING);
  if (!file) return Status::System(static_cast<int>(GetLastError()), std::u16string(path));
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return Status::Of(Status::Code::kNotRegularFile, std::u16string(path));
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    *resolved = std::u16string(path);
    return {};
  }
  // A link to a file: the package replaces the file it finally leads to.
  *resolved = FinalPathOf(file.get());
  if (resolved->empty())
    return Status::System(static_cast<int>(GetLastError()), std::u16string(path));
  return {};
}

Status PublishFile(std::u16string_view from, std::u16string_view to) {
  const std::wstring source = win32::WidePath(from);
  {
    // Without the flush a crash soon after the move can leave an empty file under the new name.
    win32::UniqueHandle file = win32::OpenShared(source, GENERIC_WRITE, OPEN_EXISTING);
    if (!file || !FlushFileBuffers(file.get())) {
      return Status::System(static_cast<int>(GetLastError()), std::u16string(from));
    }
  }
  // The user marked a read-only file to be kept. Windows refuses to move over one; Wine would not,
  // so it is checked first.
  const std::wstring target = win32::WidePath(to);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return Status::System(ERROR_ACCESS_DENIED, std::u16string(to));
  }
  if (!MoveFileExW(source.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Status::System(static_cast<int>(GetLastError()), std::u16string(to));
  }
  return Status();
}

bool ReadFileStart(std::u16string_view path, std::size_t size, std::string* bytes) {
  win32::UniqueHandle file = OpenRegularFile(path, GENERIC_READ, OPEN_EXISTING);
  bytes->assign(file ? size : 0, '\0');
  std::size_t got = 0;
  const bool ok = file && ReadAll(file.get(), bytes->data(), size, &got);
  bytes->resize(got);
  return ok;
}

}  // namespace platform
