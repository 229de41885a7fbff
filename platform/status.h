// Status: the outcome of an operation that can fail. What failed (a Code), the system's error
// number where the system said why, and the path concerned. Cheap when ok: no allocation.
// Texts for users are made by the front ends from these parts, never here.
#ifndef FERROBOX_PLATFORM_STATUS_H_
#define FERROBOX_PLATFORM_STATUS_H_

#include <cstdint>
#include <string>
#include <utility>

namespace platform {

class Status {
 public:
  enum class Code : std::uint8_t {
    kOk,
    kSystem,               // the system failed; SystemError() says why
    kNotRegularFile,       // a special file (device, FIFO, socket) where a file was expected
    kFolderNotFile,        // a folder where a file was expected
    kReplacedSinceListed,  // the file opened is not the one that was listed
    kChangedWhileRead,     // the file's size changed while it was read
    kCancelled,            // the caller asked to stop
    kBadData,              // data breaks its format or fails its check
    kRefused,  // the request itself is not allowed (e.g. a destination that is a source)
  };

  // Ok.
  Status() = default;
  static Status System(int error, std::u16string path = {}) {
    return Status(Code::kSystem, error, std::move(path));
  }
  static Status Of(Code code, std::u16string path = {}) { return Status(code, 0, std::move(path)); }

  bool ok() const { return m_code == Code::kOk; }
  explicit operator bool() const { return ok(); }
  Code code() const { return m_code; }
  // The system's error number (errno, or GetLastError's) for kSystem; 0 otherwise.
  int SystemError() const { return m_error; }
  // The file or folder concerned; empty when none was named.
  const std::u16string& Path() const { return m_path; }

  // The same status naming path, when it names none yet.
  Status WithPath(std::u16string path) && {
    if (m_path.empty()) m_path = std::move(path);
    return std::move(*this);
  }

 private:
  Status(Code code, int error, std::u16string path)
      : m_code(code), m_error(error), m_path(std::move(path)) {}

  Code m_code = Code::kOk;
  int m_error = 0;
  std::u16string m_path;
};

}  // namespace platform

#endif  // FERROBOX_PLATFORM_STATUS_H_
