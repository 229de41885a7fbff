/*
 * Reaches the ZIP writer's source files and page-mapped buffers through Linux system calls. A
 * location becomes a directory descriptor plus a name, which the stat and open calls resolve in
 * the same way. StatSourceFile supplies the size that OpenListed takes on trust, while Open asks
 * the opened file itself; ReadAt then works on either. Failures come back as errno values or
 * kNotRegularFile, which IsMissingSource sorts. The only shared mutable state is the process-wide
 * count of open folders.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "packaging/zip_file_io.h"

namespace packaging {

namespace {

std::atomic<int> s_openFolders{0};

// AT_FDCWD makes a relative name start at the current directory; an absolute one ignores the
// descriptor.
int FolderDescriptor(const SourceLocation& location) {
  return location.folder ? location.folder->descriptor() : AT_FDCWD;
}

}  // namespace

std::shared_ptr<SourceFolder> SourceFolder::Open(const std::string& nativePath, int maxOpen) {
  // The slot is taken before opening, so two threads cannot both get the last one. fetch_add
  // returns the old count: with maxOpen 2, callers seeing 0 and 1 go on, and one seeing 2 gives
  // its slot back.
  if (s_openFolders.fetch_add(1) >= maxOpen) {
    s_openFolders.fetch_sub(1);
    return nullptr;
  }
  const int descriptor = open(nativePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    s_openFolders.fetch_sub(1);
    return nullptr;
  }
  return std::shared_ptr<SourceFolder>(new SourceFolder(descriptor));
}

// A limit of 1024 gives 64, 100 gives 25, and anything below 4 gives 0, with which Open refuses
// every folder.
int SourceFolder::MaxOpenFor(std::size_t openFileLimit) {
  // A quarter of the limit leaves the rest to the sources being read, the archive, and whatever
  // else the process has open; past 64 folders there is nothing more to gain.
  return static_cast<int>(std::min<std::size_t>(64, openFileLimit / 4));
}

SourceFolder::~SourceFolder() {
  close(m_descriptor);
  s_openFolders.fetch_sub(1);
}

std::unique_ptr<SourceFile> SourceFile::Open(const SourceLocation& location, int* error) {
  // Non-blocking, so that a FIFO put in the file's place cannot hold up the open.
  const int descriptor =
      openat(FolderDescriptor(location), location.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    *error = errno;
    return nullptr;
  }
  struct stat status {};
  const bool known = fstat(descriptor, &status) == 0;
  if (!known || !S_ISREG(status.st_mode)) {
    *error = known ? kNotRegularFile : errno;
    // Closed only after errno was saved, since close may overwrite it.
    close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<SourceFile>(
      new SourceFile(descriptor, static_cast<std::uint64_t>(status.st_size), status.st_mtime));
}

std::unique_ptr<SourceFile> SourceFile::OpenListed(const SourceLocation& location,
                                                   std::uint64_t listedSize, int* error) {
  const int descriptor =
      openat(FolderDescriptor(location), location.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    *error = errno;
    return nullptr;
  }
  // No fstat is made here, so modified() is 0 for such a file.
  return std::unique_ptr<SourceFile>(new SourceFile(descriptor, listedSize, 0));
}

bool SourceFile::CurrentSize(std::uint64_t* size) const {
  struct stat status {};
  if (fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

SourceFile::~SourceFile() { close(m_descriptor); }

long long SourceFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                             int* error) const {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  // pread may return less than asked, so the rest is requested from offset + done; 0 means end of
  // file. It leaves the descriptor's position alone, which lets threads share it.
  while (done < size) {
    const ssize_t count =
        pread(m_descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0) {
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

bool StatSourceFile(const SourceLocation& location, std::uint64_t* size, std::time_t* modified,
                    int* error) {
  struct stat status {};
  if (fstatat(FolderDescriptor(location), location.name.c_str(), &status, 0) != 0) {
    *error = errno;
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = kNotRegularFile;
    return false;
  }
  *size = static_cast<std::uint64_t>(status.st_size);
  *modified = status.st_mtime;
  return true;
}

// kNotRegularFile is negative and so cannot collide with an errno value. Others, such as EIO, give
// false.
bool IsMissingSource(int error) {
  switch (error) {
    case kNotRegularFile:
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

std::uint16_t ArchiveVersionMadeBy() {
  return static_cast<std::uint16_t>(3u << 8 | 30u);
}  // Unix, 3.0

// S_IFREG | 0644 is 0x81A4, giving 0x81A40000; the cast comes first to keep the shift unsigned.
std::uint32_t ArchiveFileAttributes() { return static_cast<std::uint32_t>(S_IFREG | 0644) << 16; }

void* AllocatePrefaulted(std::size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void FreePrefaulted(void* memory, std::size_t size) {
  // munmap works on a range, so size must be the one allocated.
  if (memory != nullptr) munmap(memory, size);
}

}  // namespace packaging
