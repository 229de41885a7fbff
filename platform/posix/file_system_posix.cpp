#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/file_system.h"
#include "platform/text.h"

namespace platform {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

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

std::u16string JoinPath(std::u16string_view folder, std::u16string_view relative) {
  std::u16string joined(folder);
  if (!joined.empty() && !IsSeparator(joined.back())) joined += u'\\';
  joined += relative;
  return joined;
}

std::u16string LastPathComponent(std::u16string_view path) {
  std::size_t end = path.size();
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !IsSeparator(path[begin - 1])) --begin;
  return std::u16string(path.substr(begin, end - begin));
}

std::u16string ParentPath(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, cut == 0 ? 1 : cut));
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

bool WriteWholeFile(std::u16string_view path, std::string_view content) {
  // Not O_TRUNC: what stands at path is checked before anything in it is lost.
  struct stat st;
  FileDescriptor file(OpenRegularFile(NativePath(path), O_WRONLY | O_CREAT, &st));
  if (file.get() < 0 || ftruncate(file.get(), 0) != 0) return false;
  while (!content.empty()) {
    const ssize_t written = write(file.get(), content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return file.Close();
}

bool RemoveFile(std::u16string_view path) {
  return !path.empty() && unlink(NativePath(path).c_str()) == 0;
}

std::u16string CreateUniqueFile(std::u16string_view folder, std::u16string_view prefix,
                                std::u16string_view suffix, FileAccess access) {
  std::string base;
  if (folder.empty()) {
    std::error_code error;
    base = std::filesystem::temp_directory_path(error).string();
    if (error) base = "/tmp";
  } else {
    base = NativePath(folder);
  }
  if (!base.empty() && base.back() != '/') base += '/';
  base += Utf16ToUtf8(prefix);
  const std::string tail = Utf16ToUtf8(suffix);
  // O_EXCL makes the name ours; the mode lets the umask decide for shared files, as for any new
  // file the user makes.
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0666;
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = base;
    for (int i = 0; i < 8; ++i) path += kAlphabet[random() % (sizeof kAlphabet - 1)];
    path += tail;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      close(fd);
      return Utf8ToUtf16(path);
    }
    if (errno != EEXIST) break;
  }
  return {};
}

bool ReplaceFile(std::u16string_view from, std::u16string_view to) {
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool IsSameFile(std::u16string_view a, std::u16string_view b) {
  struct stat sa, sb;
  return stat(NativePath(a).c_str(), &sa) == 0 && stat(NativePath(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace platform
