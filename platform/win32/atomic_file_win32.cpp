#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace platform {

// Windows refuses to rename a folder while a file in it is open, so the path stays true for as
// long as the writer holds the file; the file is removed by that path.
Status AtomicFile::Create(std::u16string_view folder, std::u16string_view prefix,
                          std::u16string_view suffix) {
  std::u16string path;
  Status status = CreateUniqueFile(folder, prefix, suffix, FileAccess::kShared, &path);
  if (!status) return status;
  m_path = std::move(path);
  m_name = LastPathComponent(m_path);
  return Status();
}

void AtomicFile::Abandon() {
  if (!m_path.empty()) RemoveFile(m_path);
  Forget();
}

void AtomicFile::Forget() {
  m_path.clear();
  m_name.clear();
  m_destination.clear();
}

}  // namespace platform
