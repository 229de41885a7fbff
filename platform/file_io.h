// Files read by offset and written by offset, as move-only handles that own their descriptor and
// report the system's error number (errno on POSIX), or one of the codes below, when an
// operation fails.
#ifndef FERROBOX_PLATFORM_FILE_IO_H_
#define FERROBOX_PLATFORM_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_id.h"

namespace platform {

// Why a file could not be used: a system error number, or one of these for a special file or a
// folder (which a walk lists only when it could not enter it).
inline constexpr int kNotRegularFile = -1;
inline constexpr int kFolderNotFile = -2;
// The file opened is not the one that was listed: it was replaced since (FileId differs).
inline constexpr int kReplacedSinceListed = -3;

// Closes a descriptor or handle held by the classes below; each system's file layer defines it.
void CloseFileHandle(std::intptr_t handle) noexcept;

// Private to each system's file layer.
class HeldFolder;

// What tells whether a file was written since: its identity, size and the times of its last
// content and status changes (in the system's units). A write in place changes one of them.
struct FileStamp {
  FileId id;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;  // status change on POSIX (no call can set it back); on Windows too
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Where a file is, as FileLocator found it. Copyable; thread-safe to share.
struct FileLocation {
  std::shared_ptr<HeldFolder> folder;  // null: name is the whole native path
  std::string name;
};

// Turns paths into locations for ReadableFile and StatReadableFile. Files arriving folder by
// folder are found faster through a location than through their whole path. One thread at a time;
// the locations it returns may be used on any thread.
class FileLocator {
 public:
  // openFileLimit: how many files the process may hold open (platform::OpenFileLimit()); the
  // locator keeps some of them for itself only while far more are left.
  explicit FileLocator(std::size_t openFileLimit);
  ~FileLocator();
  FileLocator(const FileLocator&) = delete;
  FileLocator& operator=(const FileLocator&) = delete;

  FileLocation Locate(std::u16string_view path);
  // Lets go of what the locator holds for the files to come; locations given out keep theirs.
  void Release();

 private:
  int m_maxHeld;
  std::string m_lastFolderPath;
  std::shared_ptr<HeldFolder> m_lastFolder;
};

// A regular file open for reading. Reads by offset, so several threads may read one file at once.
// A default-constructed one is closed.
class WritableFile;

class ReadableFile {
 public:
  ReadableFile() = default;
  // Opens a regular file (or a link to one) for reading, learning its size.
  // Closed when it cannot be opened or is not a regular file, with *error saying why.
  static ReadableFile Open(const FileLocation& location, int* error);
  // Opens a file whose size was just looked up (StatReadableFile) without asking for it again, one
  // system call fewer per file; Size() is then listedSize. Should a special file
  // have taken the regular file's place meanwhile, reading it fails instead of blocking.
  static ReadableFile OpenListed(const FileLocation& location, std::uint64_t listedSize,
                                 int* error);

  ~ReadableFile();
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  explicit operator bool() const { return m_handle >= 0; }
  std::uint64_t Size() const { return m_size; }

  // The identity of the file open here, which no later rename or link can change; false when the
  // system cannot tell.
  bool Identify(FileId* id) const;

  // The file's size now, asked of the system; false when that fails or it is no regular file.
  bool CurrentSize(std::uint64_t* size) const;

  // The file's stamp now; false when the system cannot tell.
  bool Stamp(FileStamp* stamp) const;

  // Reads up to size bytes at offset, fewer only at the end of the file. Returns the count read,
  // or -1 on a read error with *error saying why.
  long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size, int* error) const;
  // ReadAt(0, ...) for a file that this thread alone reads: on Windows it reads from the file's
  // own position, which costs no round trip to Wine's server for the offset's sake.
  long long ReadFromStart(void* buffer, std::size_t size, int* error);

 private:
  friend long long CopyFileRange(const ReadableFile& from, std::uint64_t fromOffset,
                                 WritableFile& to, std::uint64_t toOffset, std::size_t size,
                                 int* error, bool* readFailed);

  ReadableFile(std::intptr_t handle, std::uint64_t size) : m_handle(handle), m_size(size) {}

  std::intptr_t m_handle = -1;  // the system's descriptor or handle
  std::uint64_t m_size = 0;
};

// Size and modification time of a regular file (or a link to one) without opening it. false
// when there is no such file, with *error saying why.
bool StatReadableFile(const FileLocation& location, std::uint64_t* size, std::time_t* modified,
                      int* error);

// True when a file failing with error is simply not there for this user (gone, not permitted, or
// not a regular file), rather than the system failing to read it.
bool IsMissingFileError(int error);

// A file open for writing (and reading back) by offset. A default-constructed one is closed. Not
// thread-safe.
class WritableFile {
 public:
  enum class Mode {
    kCreate,  // creates the file, or truncates the one there, with the usual permissions; the
              // file is open for writing only
    kUpdate,  // opens an existing file for reading and writing, keeping its content
  };

  WritableFile() = default;
  // Closed when it cannot be opened, with *error saying why.
  static WritableFile Open(std::u16string_view path, Mode mode, int* error);

  ~WritableFile();  // closes without reporting; call Close to learn of a late failure
  WritableFile(WritableFile&& other) noexcept;
  WritableFile& operator=(WritableFile&& other) noexcept;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;

  explicit operator bool() const { return m_handle >= 0; }

  // Writes all of data at offset; 0 on success, else the system's error (a write that makes no
  // progress counts as a full disk).
  int WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Asks the system to start writing the given range to the disk now, without waiting for it, so
  // that a flush of the whole file later has little left to wait for. Only a hint: where the
  // system has no such request (Windows), it does nothing.
  void StartWriteBack(std::uint64_t offset, std::size_t size);
  // Reads up to size bytes at offset into buffer; the count read, or -1 with *error set.
  long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size, int* error) const;
  // The file's size; false with *error set when the system cannot say.
  bool Size(std::uint64_t* size, int* error) const;
  // The file's stamp now; false when the system cannot tell.
  bool Stamp(FileStamp* stamp) const;
  // Closes the file; 0, or the error some file systems report only here (a full disk).
  int Close();

 private:
  friend long long CopyFileRange(const ReadableFile& from, std::uint64_t fromOffset,
                                 WritableFile& to, std::uint64_t toOffset, std::size_t size,
                                 int* error, bool* readFailed);

  explicit WritableFile(std::intptr_t handle) : m_handle(handle) {}

  std::intptr_t m_handle = -1;
};

// Copies up to size bytes at fromOffset of from to toOffset of to, in the kernel where the system
// can (copy_file_range), else by reading and writing. Thread-safe for copies into distinct ranges
// of one file. The count copied, fewer only at the end of from; -1 on failure, with *error set
// and *readFailed telling whether reading from failed (else writing to).
long long CopyFileRange(const ReadableFile& from, std::uint64_t fromOffset, WritableFile& to,
                        std::uint64_t toOffset, std::size_t size, int* error, bool* readFailed);

// "Version made by" (host system in the high byte) and the external attributes of a regular file,
// as the usual archiver of this system writes them in a ZIP entry; readers pick the name encoding
// and the permissions of extracted files from these.
std::uint16_t ArchiveVersionMadeBy();
std::uint32_t ArchiveFileAttributes();

}  // namespace platform

#endif  // FERROBOX_PLATFORM_FILE_IO_H_
