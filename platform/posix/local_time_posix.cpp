/*
 * Converts to local time with localtime_r, which fills the caller's tm, not shared storage.
 */
#include "platform/local_time.h"

namespace platform {

bool ToLocalTime(std::time_t time, std::tm* local) { return localtime_r(&time, local) != nullptr; }

}  // namespace platform
