#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/staged_file.h"

namespace platform {

// Windows refuses to rename a folder while a file in it is open, so the path stays true for as
// long as the writer holds the file; the file is removed by that path.
bool StagedFile::Create(std::u16string_view folder, std::u16string_view prefix,
                        std::u16string_view suffix, std::u16string* reason) {
  Discard();
  m_path = CreateUniqueFile(folder, prefix, suffix, FileAccess::kShared, reason);
  m_name = LastPathComponent(m_path);
  return !m_path.empty();
}

void StagedFile::Discard() {
  if (!m_path.empty()) RemoveFile(m_path);
  Forget();
}

void StagedFile::Forget() {
  m_path.clear();
  m_name.clear();
}

}  // namespace platform
