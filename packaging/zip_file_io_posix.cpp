#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "packaging/zip_file_io.h"

namespace packaging {

namespace {

// Folders held open at once, at most.
constexpr int kMaxOpenFolders = 64;
std::atomic<int> s_openFolders{0};

int FolderDescriptor(const SourceLocation& location) {
  return location.folder ? location.folder->descriptor() : AT_FDCWD;
}

}  // namespace

std::shared_ptr<SourceFolder> SourceFolder::Open(const std::string& nativePath) {
  if (s_openFolders.fetch_add(1) >= kMaxOpenFolders) {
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

SourceFolder::~SourceFolder() {
  close(m_descriptor);
  s_openFolders.fetch_sub(1);
}

std::unique_ptr<SourceFile> SourceFile::Open(const SourceLocation& location) {
  const int descriptor =
      openat(FolderDescriptor(location), location.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<SourceFile>(
      new SourceFile(descriptor, static_cast<std::uint64_t>(status.st_size), status.st_mtime));
}

std::unique_ptr<SourceFile> SourceFile::OpenListed(const SourceLocation& location,
                                                   std::uint64_t listedSize) {
  const int descriptor =
      openat(FolderDescriptor(location), location.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return nullptr;
  return std::unique_ptr<SourceFile>(new SourceFile(descriptor, listedSize, 0));
}

bool SourceFile::CurrentSize(std::uint64_t* size) const {
  struct stat status {};
  if (fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

SourceFile::~SourceFile() { close(m_descriptor); }

long long SourceFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count =
        pread(m_descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<long long>(done);
}

bool StatSourceFile(const SourceLocation& location, std::uint64_t* size, std::time_t* modified) {
  struct stat status {};
  if (fstatat(FolderDescriptor(location), location.name.c_str(), &status, 0) != 0 ||
      !S_ISREG(status.st_mode)) {
    return false;
  }
  *size = static_cast<std::uint64_t>(status.st_size);
  *modified = status.st_mtime;
  return true;
}

void* AllocatePrefaulted(std::size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void FreePrefaulted(void* memory, std::size_t size) {
  if (memory != nullptr) munmap(memory, size);
}

}  // namespace packaging
