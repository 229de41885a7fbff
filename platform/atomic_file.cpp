/*
 * Carries one staged file from Begin to Commit or Abandon, with a non-empty m_path as the sign
 * that this object still owns it.
 */
#include "platform/atomic_file.h"

#include <utility>

#include "platform/file_system.h"
#include "platform/path.h"

namespace platform {

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_name(std::move(other.m_name)),
      m_destination(std::move(other.m_destination)),
      m_folder(std::exchange(other.m_folder, -1)) {
  // A moved-from string has an unspecified value; cleared, it keeps other from removing the file
  // that now belongs here.
  other.m_path.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    m_path = std::move(other.m_path);
    m_name = std::move(other.m_name);
    m_destination = std::move(other.m_destination);
    m_folder = std::exchange(other.m_folder, -1);
    other.m_path.clear();
  }
  return *this;
}

Status AtomicFile::Begin(std::u16string_view destination, std::u16string_view suffix) {
  Abandon();
  Status status =
      Create(ParentPath(destination), u"." + LastPathComponent(destination) + u".", suffix);
  if (status) m_destination = destination;
  return status;
}

Status AtomicFile::Commit() {
  if (m_path.empty()) return Status::Of(Status::Code::kRefused);
  Status status = PublishFile(m_path, m_destination);
  // After a failure the path stays, so the file can still be abandoned.
  if (status) Forget();
  return status;
}

}  // namespace platform
