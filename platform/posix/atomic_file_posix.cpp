/*
 * Creates a uniquely named file and holds its folder open, so that Abandon can remove the file by
 * its bare name even if the folder's path has come to lead elsewhere. Create sets the members only
 * after every step has succeeded. Abandon ends in Forget, which closes the folder and clears the
 * state but leaves the file alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"

namespace platform {

Status AtomicFile::Create(std::u16string_view folder, std::u16string_view prefix,
                          std::u16string_view suffix) {
  const int fd = open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::System(errno, std::u16string(folder));
  std::u16string path;
  if (Status status = CreateUniqueFile(folder, prefix, suffix, FileAccess::kShared, &path);
      !status) {
    close(fd);
    return status;
  }
  // The folder opened must be the one the file went into, or a later Abandon would miss it.
  std::u16string name = LastPathComponent(path);
  struct stat byPath, byFolder;
  // Equal device and inode numbers mean the same file; a folder exchanged between the open and
  // CreateUniqueFile shows up as a difference or a failed lookup.
  if (stat(NativePath(path).c_str(), &byPath) != 0 ||
      fstatat(fd, Utf16ToUtf8(name).c_str(), &byFolder, AT_SYMLINK_NOFOLLOW) != 0 ||
      byPath.st_dev != byFolder.st_dev || byPath.st_ino != byFolder.st_ino) {
    RemoveFile(path);
    close(fd);
    return Status::System(EAGAIN, std::u16string(folder));
  }
  m_path = std::move(path);
  m_name = std::move(name);
  m_folder = fd;
  return Status();
}

void AtomicFile::Abandon() {
  if (!m_path.empty() && m_folder >= 0) unlinkat(int(m_folder), Utf16ToUtf8(m_name).c_str(), 0);
  Forget();
}

void AtomicFile::Forget() {
  if (m_folder >= 0) close(int(m_folder));
  m_folder = -1;
  m_path.clear();
  m_name.clear();
  m_destination.clear();
}

}  // namespace platform
