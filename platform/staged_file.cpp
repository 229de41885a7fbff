/*
 * Hands a staged file from one owner to another and publishes it; an empty m_path marks an object
 * that holds none.
 */
#include "platform/staged_file.h"

#include <utility>

#include "platform/file_system.h"

namespace platform {

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_name(std::move(other.m_name)),
      m_folder(std::exchange(other.m_folder, -1)) {
  // A moved-from string's value is unspecified, and a path left here would still count as staged.
  other.m_path.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    // Needs the old path, so it runs before the members are overwritten.
    Discard();
    m_path = std::move(other.m_path);
    m_name = std::move(other.m_name);
    m_folder = std::exchange(other.m_folder, -1);
    other.m_path.clear();
  }
  return *this;
}

bool StagedFile::Publish(std::u16string_view to, std::u16string* reason) {
  // On failure the file stays staged.
  if (m_path.empty() || !PublishFile(m_path, to, reason)) return false;
  Forget();
  return true;
}

}  // namespace platform
