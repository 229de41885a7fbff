/*
 * Makes a uniquely named file and keeps its folder open, so that the file can be deleted relative
 * to that descriptor even after the folder is renamed. Create fills path, name and descriptor
 * together, once both routes are seen to reach the same file. Discard deletes the file and then
 * calls Forget, which closes the folder but leaves the file alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/staged_file.h"
#include "platform/text.h"

namespace platform {

bool StagedFile::Create(std::u16string_view folder, std::u16string_view prefix,
                        std::u16string_view suffix, std::u16string* reason) {
  // An object used again first deletes the file it still holds.
  Discard();
  const int fd = open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = Utf8ToUtf16(std::generic_category().message(errno));
    return false;
  }
  std::u16string path = CreateUniqueFile(folder, prefix, suffix, FileAccess::kShared, reason);
  if (path.empty()) {
    close(fd);
    return false;
  }
  // The folder opened must be the one the file went into, or a later Discard would miss it.
  std::u16string name = LastPathComponent(path);
  struct stat byPath, byFolder;
  if (stat(NativePath(path).c_str(), &byPath) != 0 ||
      fstatat(fd, Utf16ToUtf8(name).c_str(), &byFolder, AT_SYMLINK_NOFOLLOW) != 0 ||
      byPath.st_dev != byFolder.st_dev || byPath.st_ino != byFolder.st_ino) {
    RemoveFile(path);
    close(fd);
    if (reason) *reason = Utf8ToUtf16(std::generic_category().message(EAGAIN));
    return false;
  }
  // From here on the object owns fd; every earlier exit closes it.
  m_path = std::move(path);
  m_name = std::move(name);
  m_folder = fd;
  return true;
}

void StagedFile::Discard() {
  if (!m_path.empty() && m_folder >= 0) unlinkat(int(m_folder), Utf16ToUtf8(m_name).c_str(), 0);
  Forget();
}

void StagedFile::Forget() {
  if (m_folder >= 0) close(int(m_folder));
  m_folder = -1;
  m_path.clear();
  m_name.clear();
}

}  // namespace platform
