// Conversion of a moment to the calendar of the user's time zone.
#ifndef FERROBOX_PLATFORM_LOCAL_TIME_H_
#define FERROBOX_PLATFORM_LOCAL_TIME_H_

#include <ctime>

namespace platform {

// The local date and time of time (fields as std::tm holds them); false when the system cannot
// convert it. Thread-safe.
bool ToLocalTime(std::time_t time, std::tm* local);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_LOCAL_TIME_H_
