/*
 * Answers questions about the process from the C library and turns error numbers into UTF-16 text.
 * The overload for a Status reduces it to an errno value and passes that to the overload for
 * numbers.
 */
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/process.h"
#include "platform/text.h"

namespace platform {

// The extern declarations in process.h give these constants external linkage; without that include
// they would be private to this file.
const int kErrorOutOfMemory = ENOMEM;
const int kErrorCancelled = ECANCELED;
const int kErrorInputOutput = EIO;

std::size_t OpenFileLimit() {
  struct rlimit limit {};
  // A failed query counts as unlimited, and so does a limit too large for size_t, which the cast
  // would truncate.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > std::numeric_limits<std::size_t>::max()) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

bool EnvironmentValue(std::u16string_view name, std::u16string* value) {
  const char* found = std::getenv(Utf16ToUtf8(name).c_str());
  // A variable set to an empty string is found and returns true.
  if (found == nullptr) return false;
  *value = Utf8ToUtf16(found);
  return true;
}

namespace {

// strerror_r comes in two shapes; each overload takes the one this C library declares.
[[maybe_unused]] const char* ErrorResult(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
// The GNU form may return a fixed string and leave the buffer untouched, so its result is used.
[[maybe_unused]] const char* ErrorResult(const char* result, const char*) { return result; }

}  // namespace

std::u16string SystemErrorText(int error) {
  char buffer[256] = {};
  return Utf8ToUtf16(ErrorResult(strerror_r(error, buffer, sizeof buffer), buffer));
}

std::u16string SystemErrorText(const Status& status) {
  switch (status.code()) {
    case Status::Code::kSystem:
      return SystemErrorText(status.SystemError());
    case Status::Code::kFolderNotFile:
      return SystemErrorText(EISDIR);
    case Status::Code::kNotRegularFile:
      return SystemErrorText(EINVAL);
    default:
      return {};
  }
}

}  // namespace platform
