/*
 * Sets a file's modification time, in whole seconds, through utimensat.
 */
#include "tests/support/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace test_support {

bool SetLastWriteTime(const std::filesystem::path& path, std::chrono::sys_seconds time) {
  // UTIME_OMIT leaves the access time as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(time.time_since_epoch().count()), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace test_support
