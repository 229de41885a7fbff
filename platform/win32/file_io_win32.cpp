#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "platform/win32/win32.h"

namespace platform {

void CloseFileHandle(std::intptr_t handle) noexcept {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Windows finds a file by its whole path as fast as by a folder handle and a name, so the locator
// holds no folders here and this type is never made.
class HeldFolder {};

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// A positioned read on a synchronous handle: the offset travels with the call, so threads reading
// one file do not share a file pointer.
long long ReadAtHandle(HANDLE handle, std::uint64_t offset, void* buffer, std::size_t size,
                       int* error) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED position{};
    const std::uint64_t at = offset + done;
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size - done, std::size_t{1} << 30));
    DWORD count = 0;
    if (!ReadFile(handle, bytes + done, chunk, &count, &position)) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_HANDLE_EOF) break;
      *error = static_cast<int>(failure);
      return -1;
    }
    done += count;
    // Only the end of a disk file cuts a synchronous read short: asking again would read nothing.
    if (count < chunk) break;
  }
  return static_cast<long long>(done);
}

// Read access only is shared: a file that another program holds open for writing is refused
// (and left out of the package) rather than read half-written.
win32::UniqueHandle OpenForReading(const FileLocation& location, int* error) {
  const std::wstring path = win32::WidePath(Utf8ToUtf16(location.name));
  if (win32::NamesDevice(path)) {
    *error = kNotRegularFile;
    return {};
  }
  win32::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) *error = static_cast<int>(GetLastError());
  return file;
}

bool StampOf(HANDLE handle, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION information;
  FILE_BASIC_INFO times{};
  if (!GetFileInformationByHandle(handle, &information) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
    return false;
  }
  *stamp = FileStamp{win32::FileIdOf(information),
                     std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow,
                     times.LastWriteTime.QuadPart, times.ChangeTime.QuadPart};
  return true;
}

}  // namespace

FileLocator::FileLocator(std::size_t openFileLimit)
    : m_maxHeld(static_cast<int>(std::min<std::size_t>(64, openFileLimit / 4))) {}

FileLocator::~FileLocator() = default;

FileLocation FileLocator::Locate(std::u16string_view path) { return {nullptr, NativePath(path)}; }

void FileLocator::Release() {
  m_lastFolder.reset();
  m_lastFolderPath.clear();
}

ReadableFile ReadableFile::Open(const FileLocation& location, int* error) {
  win32::UniqueHandle file = OpenForReading(location, error);
  if (!file) return {};
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file.get(), &information)) {
    *error = static_cast<int>(GetLastError());
    return {};
  }
  if (!win32::IsRegularFile(file.get())) {
    *error = kNotRegularFile;
    return {};
  }
  const std::uint64_t size =
      std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
  return ReadableFile(Value(file.Release()), size);
}

ReadableFile ReadableFile::OpenListed(const FileLocation& location, std::uint64_t listedSize,
                                      int* error) {
  win32::UniqueHandle file = OpenForReading(location, error);
  if (!file) return {};
  // A device (a name like CON or NUL) opens like a file but must not be read as one.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    *error = kNotRegularFile;
    return {};
  }
  return ReadableFile(Value(file.Release()), listedSize);
}

bool ReadableFile::Identify(FileId* id) const {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(Handle(m_handle), &information)) return false;
  *id = win32::FileIdOf(information);
  return true;
}

bool ReadableFile::Stamp(FileStamp* stamp) const { return StampOf(Handle(m_handle), stamp); }

bool ReadableFile::CurrentSize(std::uint64_t* size) const {
  LARGE_INTEGER current;
  if (!GetFileSizeEx(Handle(m_handle), &current) || current.QuadPart < 0) return false;
  *size = static_cast<std::uint64_t>(current.QuadPart);
  return true;
}

long long ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                               int* error) const {
  return ReadAtHandle(Handle(m_handle), offset, buffer, size, error);
}

long long ReadableFile::ReadFromStart(void* buffer, std::size_t size, int* error) {
  // A read given its offset (an OVERLAPPED) also posts a completion for the handle, which under
  // Wine is one more request to its server for every file packed.
  const HANDLE handle = Handle(m_handle);
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    *error = static_cast<int>(GetLastError());
    return -1;
  }
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size - done, std::size_t{1} << 30));
    DWORD count = 0;
    if (!ReadFile(handle, bytes + done, chunk, &count, nullptr)) {
      *error = static_cast<int>(GetLastError());
      return -1;
    }
    done += count;
    // Only the end of a disk file cuts a synchronous read short.
    if (count < chunk) break;
  }
  return static_cast<long long>(done);
}

bool StatReadableFile(const FileLocation& location, std::uint64_t* size, std::time_t* modified,
                      int* error) {
  const std::wstring path = win32::WidePath(Utf8ToUtf16(location.name));
  // Asking a device (a file named CON or nul.dll in the folder reaches one) fails with "Bad device
  // type" or "Invalid parameter", which failed the whole pack.
  if (win32::NamesDevice(path)) {
    *error = kNotRegularFile;
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = kFolderNotFile;
    return false;
  }
  *size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
  *modified = win32::ToTimeT(data.ftLastWriteTime);
  return true;
}

bool IsMissingFileError(int error) {
  switch (error) {
    case kNotRegularFile:
    case kFolderNotFile:
    case kReplacedSinceListed:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_ACCESS_DENIED:
    case ERROR_DIRECTORY:
    case ERROR_SHARING_VIOLATION:  // held open for writing by another program
      return true;
    default:
      return false;
  }
}

WritableFile WritableFile::Open(std::u16string_view path, Mode mode, int* error) {
  const bool create = mode == Mode::kCreate;
  // Others may read what is being written, but not write it too.
  HANDLE handle = CreateFileW(
      win32::WidePath(path).c_str(), create ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return {};
  }
  return WritableFile(Value(handle));
}

int WritableFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
    DWORD count = 0;
    if (!WriteFile(Handle(m_handle), bytes, chunk, &count, &position)) {
      return static_cast<int>(GetLastError());
    }
    if (count == 0) return ERROR_DISK_FULL;
    bytes += count;
    size -= count;
    offset += count;
  }
  return 0;
}

long long WritableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                               int* error) const {
  return ReadAtHandle(Handle(m_handle), offset, buffer, size, error);
}

bool WritableFile::Size(std::uint64_t* size, int* error) const {
  LARGE_INTEGER current;
  if (!GetFileSizeEx(Handle(m_handle), &current)) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  *size = static_cast<std::uint64_t>(current.QuadPart);
  return true;
}

bool WritableFile::Stamp(FileStamp* stamp) const { return StampOf(Handle(m_handle), stamp); }

// Windows has no request that starts a range's writing without waiting for it.
void WritableFile::StartWriteBack(std::uint64_t, std::size_t) {}

int WritableFile::Close() {
  if (m_handle < 0) return ERROR_INVALID_HANDLE;
  return CloseHandle(Handle(std::exchange(m_handle, -1))) ? 0 : static_cast<int>(GetLastError());
}

// Windows copies a range between open files only by reading and writing it.
long long CopyFileRange(const ReadableFile& from, std::uint64_t fromOffset, WritableFile& to,
                        std::uint64_t toOffset, std::size_t size, int* error, bool* readFailed) {
  constexpr std::size_t kPiece = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[std::min(kPiece, std::max<std::size_t>(size, 1))]);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min(kPiece, size - done);
    const long long count =
        ReadAtHandle(Handle(from.m_handle), fromOffset + done, buffer.get(), want, error);
    if (count < 0) return *readFailed = true, -1;
    if (count == 0) break;
    if (const int failed =
            to.WriteAt(toOffset + done, buffer.get(), static_cast<std::size_t>(count));
        failed != 0) {
      *error = failed;
      *readFailed = false;
      return -1;
    }
    done += static_cast<std::size_t>(count);
  }
  return static_cast<long long>(done);
}

std::uint16_t ArchiveVersionMadeBy() {
  return 30;  // MS-DOS and its successors (host 0), 3.0
}

std::uint32_t ArchiveFileAttributes() { return FILE_ATTRIBUTE_ARCHIVE; }

}  // namespace platform
