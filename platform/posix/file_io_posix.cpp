/*
 * Opens, reads, writes, examines and copies files through POSIX descriptors. A FileLocator turns a
 * path into a held folder and a bare name, or into no folder and the whole path, and the openat
 * and fstatat calls accept either form. Reads and writes pass their offset with each call, so no
 * file position is shared between them. Failures come back as errno values or as codes such as
 * kNotRegularFile, which IsMissingFileError sorts.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/file_io.h"
#include "platform/file_system.h"

namespace platform {

// The result of close is dropped; WritableFile::Close is the way to learn of it.
void CloseFileHandle(std::intptr_t handle) noexcept { close(static_cast<int>(handle)); }

// A folder held open so that the files in it are found by their bare names: the system then walks
// one path component per file instead of the whole path.
class HeldFolder {
 public:
  // nullptr when the folder cannot be opened, or when maxHeld folders are held open already in
  // the process (so that no caller crowds out the process's other files).
  static std::shared_ptr<HeldFolder> Open(const std::string& nativePath, int maxHeld) {
    // The place is taken before the limit is checked, so two threads cannot both get the last one:
    // with 63 of 64 held, one sees 63 and goes on, the other sees 64 and gives its place back.
    // Each failure below must give it back too.
    if (s_held.fetch_add(1) >= maxHeld) {
      s_held.fetch_sub(1);
      return nullptr;
    }
    // O_PATH gives a descriptor that serves only for looking names up, so the folder need not be
    // readable.
    const int descriptor = open(nativePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
      s_held.fetch_sub(1);
      return nullptr;
    }
    return std::shared_ptr<HeldFolder>(new HeldFolder(descriptor));
  }

  // Runs when the last FileLocation or locator sharing the folder lets go. Closing comes before
  // the count drops, so the count is never lower than the number of descriptors open.
  ~HeldFolder() {
    close(m_descriptor);
    s_held.fetch_sub(1);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int Descriptor() const { return m_descriptor; }

 private:
  explicit HeldFolder(int descriptor) : m_descriptor(descriptor) {}

  // One count for the whole process, shared by all locators, although each brings its own limit.
  static inline std::atomic<int> s_held{0};
  int m_descriptor;
};

namespace {

// With AT_FDCWD the *at calls treat the name as open and stat would: absolute, or relative to the
// working folder.
int FolderDescriptor(const FileLocation& location) {
  return location.folder ? location.folder->Descriptor() : AT_FDCWD;
}

// Non-blocking, so that a FIFO put in the file's place cannot hold up the open.
int OpenForReading(const FileLocation& location, int* error) {
  const int descriptor =
      openat(FolderDescriptor(location), location.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) *error = errno;
  return descriptor;
}

// Reads until size bytes are there or the file ends, so a result below size means the end: 100
// bytes asked at offset 950 of a 1000-byte file give 50, then 0, and the result is 50. On failure
// it is -1, and bytes already read are not reported.
long long ReadAtDescriptor(int descriptor, std::uint64_t offset, void* buffer, std::size_t size,
                           int* error) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count =
        pread(descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0) {
      // A signal came before anything was read; the same piece is asked for again.
      if (errno == EINTR) continue;
      // A special file that took the regular file's place since it was looked up.
      *error = errno == EISDIR || errno == EAGAIN ? kNotRegularFile : errno;
      return -1;
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<long long>(done);
}

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// A limit of 1024 gives 256, cut to 64; a limit of 100 gives 25. Below 4 the result is 0, and
// every location then carries its whole path.
FileLocator::FileLocator(std::size_t openFileLimit)
    // A quarter of the limit leaves the rest to the files being read and whatever else the
    // process has open; past 64 folders there is nothing more to gain.
    : m_maxHeld(static_cast<int>(std::min<std::size_t>(64, openFileLimit / 4))) {}

FileLocator::~FileLocator() = default;

// "/data/a/x.txt" becomes the held folder "/data/a" and the name "x.txt". The last folder is
// remembered, so files located folder by folder share one descriptor. The members change without a
// lock: a locator is for one thread at a time.
FileLocation FileLocator::Locate(std::u16string_view path) {
  std::string nativePath = NativePath(path);
  const std::size_t slash = nativePath.rfind('/');
  // The path stays whole when it has no folder part, when the file lies directly in "/", or when a
  // trailing slash leaves no name.
  if (slash == std::string::npos || slash == 0 || slash + 1 == nativePath.size()) {
    return {nullptr, std::move(nativePath)};
  }
  std::string_view folder(nativePath.data(), slash);
  if (folder != m_lastFolderPath) {
    // The path is stored even if the open then fails, so the other files of that folder do not try
    // again but go by their whole paths.
    m_lastFolderPath = folder;
    m_lastFolder = HeldFolder::Open(m_lastFolderPath, m_maxHeld);
  }
  if (!m_lastFolder) return {nullptr, std::move(nativePath)};
  return {m_lastFolder, nativePath.substr(slash + 1)};
}

// Locations already handed out keep their share of the folder, which closes with the last of them.
// The path has to be cleared as well, or the next Locate in the same folder would take the empty
// pointer for a failed open.
void FileLocator::Release() {
  m_lastFolder.reset();
  m_lastFolderPath.clear();
}

// Type and size are taken from the open descriptor and not from the path, so they belong to the
// very file that will be read.
ReadableFile ReadableFile::Open(const FileLocation& location, int* error) {
  const int descriptor = OpenForReading(location, error);
  if (descriptor < 0) return {};
  struct stat status {};
  const bool known = fstat(descriptor, &status) == 0;
  if (!known || !S_ISREG(status.st_mode)) {
    *error = !known ? errno : S_ISDIR(status.st_mode) ? kFolderNotFile : kNotRegularFile;
    // Must come after error is set, since close may change errno.
    close(descriptor);
    return {};
  }
  return ReadableFile(descriptor, static_cast<std::uint64_t>(status.st_size));
}

// Saves the fstat of Open by taking the size from the listing, so neither type nor size is checked
// here. A folder in the file's place opens without error and is reported as kNotRegularFile by the
// first read.
ReadableFile ReadableFile::OpenListed(const FileLocation& location, std::uint64_t listedSize,
                                      int* error) {
  const int descriptor = OpenForReading(location, error);
  if (descriptor < 0) return {};
  return ReadableFile(descriptor, listedSize);
}

bool ReadableFile::Identify(FileId* id) const {
  struct stat status {};
  if (fstat(Descriptor(m_handle), &status) != 0) return false;
  *id =
      FileId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return true;
}

bool ReadableFile::CurrentSize(std::uint64_t* size) const {
  struct stat status {};
  if (fstat(Descriptor(m_handle), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

namespace {

// Times become nanoseconds since 1970: 5 s and 7 ns give 5000000007. The seconds are widened
// first, so the product does not overflow where time_t has 32 bits.
FileStamp StampOf(const struct stat& status) {
  constexpr std::int64_t kBillion = 1000000000;
  return FileStamp{
      FileId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
      static_cast<std::uint64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * kBillion + status.st_mtim.tv_nsec,
      static_cast<std::int64_t>(status.st_ctim.tv_sec) * kBillion + status.st_ctim.tv_nsec};
}

}  // namespace

bool ReadableFile::Stamp(FileStamp* stamp) const {
  struct stat status {};
  if (fstat(Descriptor(m_handle), &status) != 0) return false;
  *stamp = StampOf(status);
  return true;
}

long long ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                               int* error) const {
  return ReadAtDescriptor(Descriptor(m_handle), offset, buffer, size, error);
}

long long ReadableFile::ReadFromStart(void* buffer, std::size_t size, int* error) {
  return ReadAt(0, buffer, size, error);
}

// Looks the file up without opening it. Flag 0 follows links, so a link to a regular file gives
// the size and time of its target; size and modified are left alone on failure.
bool StatReadableFile(const FileLocation& location, std::uint64_t* size, std::time_t* modified,
                      int* error) {
  struct stat status {};
  if (fstatat(FolderDescriptor(location), location.name.c_str(), &status, 0) != 0) {
    *error = errno;
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = S_ISDIR(status.st_mode) ? kFolderNotFile : kNotRegularFile;
    return false;
  }
  *size = static_cast<std::uint64_t>(status.st_size);
  *modified = status.st_mtime;
  return true;
}

// Being denied access counts as missing too, while an error such as EIO does not. The file's own
// codes must stay distinct from the errno values, as all are labels of one switch.
bool IsMissingFileError(int error) {
  switch (error) {
    case kNotRegularFile:
    case kFolderNotFile:
    case kReplacedSinceListed:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:  // a link that leads nowhere
    case EACCES:
    case EPERM:
      return true;
    default:
      return false;
  }
}

// kCreate empties a file that exists and opens it for writing only, so ReadAt fails on it; the
// other mode needs an existing file and allows both. The umask narrows 0666, for instance to 0644
// with 022.
WritableFile WritableFile::Open(std::u16string_view path, Mode mode, int* error) {
  const int flags = mode == Mode::kCreate ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR;
  const int descriptor = open(NativePath(path).c_str(), flags | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    *error = errno;
    return {};
  }
  return WritableFile(descriptor);
}

// pwrite may take only part of the data, so the loop goes on with the rest. A result of 0 is
// turned into ENOSPC, since repeating it might never end.
int WritableFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t count = pwrite(Descriptor(m_handle), bytes, size, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count < 0 ? errno : ENOSPC;
    bytes += count;
    size -= static_cast<std::size_t>(count);
    offset += static_cast<std::uint64_t>(count);
  }
  return 0;
}

// Asks the kernel to begin writing the range out without waiting for it. This is a hint that
// promises no durability, so its result is ignored; where the call is unavailable nothing happens.
void WritableFile::StartWriteBack(std::uint64_t offset, std::size_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(Descriptor(m_handle), static_cast<off_t>(offset), static_cast<off_t>(size),
                  SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(offset);
  static_cast<void>(size);
#endif
}

long long WritableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                               int* error) const {
  return ReadAtDescriptor(Descriptor(m_handle), offset, buffer, size, error);
}

bool WritableFile::Size(std::uint64_t* size, int* error) const {
  struct stat status {};
  if (fstat(Descriptor(m_handle), &status) != 0) {
    *error = errno;
    return false;
  }
  *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool WritableFile::Stamp(FileStamp* stamp) const {
  struct stat status {};
  if (fstat(Descriptor(m_handle), &status) != 0) return false;
  *stamp = StampOf(status);
  return true;
}

int WritableFile::Close() {
  if (m_handle < 0) return EBADF;
  // The handle is given up before close and stays so if close fails: Linux frees the descriptor
  // even then, and its number may already belong to another file.
  const int descriptor = Descriptor(std::exchange(m_handle, -1));
  return close(descriptor) == 0 ? 0 : errno;
}

// Lets the kernel copy as long as it can, then carries on from the same point through a buffer. A
// result below size means that from ended; after -1, readFailed tells which side error belongs to.
long long CopyFileRange(const ReadableFile& from, std::uint64_t fromOffset, WritableFile& to,
                        std::uint64_t toOffset, std::size_t size, int* error, bool* readFailed) {
  const int in = Descriptor(from.m_handle);
  const int out = Descriptor(to.m_handle);
  std::size_t done = 0;
  while (done < size) {
    auto inOffset = static_cast<off_t>(fromOffset + done);
    auto outOffset = static_cast<off_t>(toOffset + done);
    const ssize_t count = copy_file_range(in, &inOffset, out, &outOffset, size - done, 0);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) return static_cast<long long>(done);  // the end of from
    if (errno == EINTR) continue;
    // Not between these files (other file systems, an old kernel): the rest by reading.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    // The call does not say which side failed; a read of the same bytes does.
    const int copyError = errno;
    char probe = 0;
    // If the copy failed with 4096 bytes done, byte 4096 of from is read: a failure blames from
    // and keeps the read's error, while success or the end of the file blames the other side with
    // the copy's error.
    const long long read = ReadAtDescriptor(in, fromOffset + done, &probe, 1, error);
    *readFailed = read < 0;
    if (read >= 0) *error = copyError;
    return -1;
  }
  constexpr std::size_t kPiece = 256 * 1024;
  // No larger than what is left, so a remainder of 1000 bytes takes 1000 and not 256 KiB; the
  // lower bound of 1 covers an empty remainder.
  std::unique_ptr<char[]> buffer(new char[std::min(kPiece, std::max<std::size_t>(size - done, 1))]);
  while (done < size) {
    const std::size_t want = std::min(kPiece, size - done);
    const long long count = ReadAtDescriptor(in, fromOffset + done, buffer.get(), want, error);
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
  return static_cast<std::uint16_t>(3u << 8 | 30u);  // Unix, 3.0
}

// The mode sits in the upper 16 bits: octal 100644 is 0x81A4, giving 0x81A40000. The cast comes
// before the shift because that value does not fit a signed 32-bit int.
std::uint32_t ArchiveFileAttributes() { return static_cast<std::uint32_t>(S_IFREG | 0644) << 16; }

}  // namespace platform
