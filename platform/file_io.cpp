#include "platform/file_io.h"

#include <utility>

// Ownership is the same on every system; only closing differs (CloseFileHandle).
namespace platform {

ReadableFile::~ReadableFile() {
  if (m_handle >= 0) CloseFileHandle(m_handle);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)), m_size(other.m_size) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    if (m_handle >= 0) CloseFileHandle(m_handle);
    m_handle = std::exchange(other.m_handle, -1);
    m_size = other.m_size;
  }
  return *this;
}

WritableFile::~WritableFile() {
  if (m_handle >= 0) CloseFileHandle(m_handle);
}

WritableFile::WritableFile(WritableFile&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)) {}

WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    // Must precede the exchange, which overwrites the old number; a failure here goes unreported.
    if (m_handle >= 0) CloseFileHandle(m_handle);
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

}  // namespace platform
