#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/file_system.h"
#include "platform/text.h"

namespace platform {
namespace {

// The longest prefix of text, in bytes, that ends on a character boundary and is at most limit.
std::size_t Utf8Cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return m_fd; }
  // Closes now, so that a failing close can be reported.
  bool Close() {
    const int fd = m_fd;
    m_fd = -1;
    return close(fd) == 0;
  }

 private:
  int m_fd;
};

// O_NONBLOCK keeps a FIFO without a writer (or reader) from holding the open; regular files
// ignore it, and anything else is refused once fstat shows what was opened.
int OpenRegularFile(const std::string& path, int flags, struct stat* st) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string NativePath(std::u16string_view path) {
  std::string native = Utf16ToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::u16string AbsolutePath(std::u16string_view path) {
  std::error_code ignored;
  std::string absolute =
      std::filesystem::absolute(NativePath(path), ignored).lexically_normal().string();
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return Utf8ToUtf16(absolute);
}

bool FolderExists(std::u16string_view path) {
  struct stat st;
  return !path.empty() && stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadableFolder(std::u16string_view path) {
  const std::string native = NativePath(path);
  struct stat st;
  return !path.empty() && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(native.c_str(), R_OK | X_OK) == 0;
}

bool FileExists(std::u16string_view path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(std::u16string_view path, std::size_t maxSize, std::string* content) {
  struct stat st;
  FileDescriptor file(OpenRegularFile(NativePath(path), O_RDONLY, &st));
  if (file.get() < 0 || static_cast<std::uintmax_t>(st.st_size) > maxSize) return false;
  content->clear();
  content->reserve(static_cast<std::size_t>(st.st_size));
  // The file may grow while it is read: read until the end, one byte past the limit at most.
  char buffer[1 << 16];
  for (;;) {
    const std::size_t remaining = maxSize - content->size();
    const ssize_t got =
        read(file.get(), buffer, remaining < sizeof buffer ? remaining + 1 : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    content->append(buffer, static_cast<std::size_t>(got));
    if (content->size() > maxSize) return false;
  }
}

bool RemoveFile(std::u16string_view path) {
  return !path.empty() && unlink(NativePath(path).c_str()) == 0;
}

Status CreateUniqueFile(std::u16string_view folder, std::u16string_view prefix,
                        std::u16string_view suffix, FileAccess access, std::u16string* path) {
  std::string base;
  if (folder.empty()) {
    std::error_code error;
    base = std::filesystem::temp_directory_path(error).string();
    if (error) base = "/tmp";
  } else {
    base = NativePath(folder);
  }
  if (!base.empty() && base.back() != '/') base += '/';
  constexpr std::size_t kRandomLength = 8;
  const std::string tail = Utf16ToUtf8(suffix);
  std::string head = Utf16ToUtf8(prefix);
  // A name the system cannot hold would fail with no useful reason; a shorter prefix still says
  // what the file is through the suffix.
  long nameLimit = pathconf(base.c_str(), _PC_NAME_MAX);
  if (nameLimit <= 0) nameLimit = NAME_MAX;
  const std::size_t limit = static_cast<std::size_t>(nameLimit);
  if (head.size() + kRandomLength + tail.size() > limit && limit > kRandomLength + tail.size()) {
    head.resize(std::max<std::size_t>(Utf8Cut(head, limit - kRandomLength - tail.size()),
                                      std::min<std::size_t>(head.size(), 1)));
  }
  base += head;
  // O_EXCL makes the name ours; the mode lets the umask decide for shared files, as for any new
  // file the user makes.
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0666;
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = base;
    for (std::size_t i = 0; i < kRandomLength; ++i) {
      name += kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    name += tail;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      close(fd);
      *path = Utf8ToUtf16(name);
      return Status();
    }
    if (errno != EEXIST) return Status::System(errno, std::u16string(folder));
  }
  return Status::System(EEXIST, std::u16string(folder));
}

bool IdentifyFile(std::u16string_view path, FileId* id) {
  struct stat st;
  if (path.empty() || stat(NativePath(path).c_str(), &st) != 0) return false;
  *id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

bool IsLink(std::u16string_view path) {
  struct stat st;
  return !path.empty() && lstat(NativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::u16string FinalPath(std::u16string_view path) {
  if (path.empty()) return {};
  char* resolved = realpath(NativePath(path).c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::u16string result = Utf8ToUtf16(resolved);
  std::free(resolved);
  return result;
}

Status ResolveDestination(std::u16string_view path, std::u16string* resolved) {
  std::filesystem::path current(NativePath(path));
  // The same bound as the system's own on links met in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return Status::System(errno, Utf8ToUtf16(current.string()));
      *resolved = Utf8ToUtf16(current.string());
      return {};
    }
    if (S_ISREG(st.st_mode)) {
      *resolved = Utf8ToUtf16(current.string());
      return {};
    }
    if (!S_ISLNK(st.st_mode)) {
      return Status::Of(
          S_ISDIR(st.st_mode) ? Status::Code::kFolderNotFile : Status::Code::kNotRegularFile,
          Utf8ToUtf16(current.string()));
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) return Status::System(error.value(), Utf8ToUtf16(current.string()));
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return Status::System(ELOOP, std::u16string(path));
}

Status PublishFile(std::u16string_view from, std::u16string_view to) {
  const std::string source = NativePath(from);
  const std::string target = NativePath(to);
  const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::System(errno, std::u16string(from));
  struct stat old;
  bool ok = true;
  if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  // Without the flush a crash soon after the rename can leave an empty file under the new name.
  if (ok) ok = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  if (!ok) return Status::System(error, std::u16string(from));
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    return Status::System(errno, std::u16string(to));
  }
  // The rename itself lasts only once the folder is flushed. Some file systems cannot flush a
  // folder; the file is in place all the same, so that is no failure.
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return Status();
}

bool ReadFileStart(std::u16string_view path, std::size_t size, std::string* bytes) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bytes->assign(ok ? size : 0, '\0');
  std::size_t filled = 0;
  while (ok && filled < size) {
    const ssize_t got = pread(fd, bytes->data() + filled, size - filled, off_t(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    filled += std::size_t(got);
  }
  close(fd);
  bytes->resize(filled);
  return ok;
}

}  // namespace platform
