// File times as the find-data record holds them (100-nanosecond ticks since 1 January 1601 UTC),
// made from and turned into calendar times.
#ifndef FERROBOX_TESTS_SUPPORT_FILE_TIME_H_
#define FERROBOX_TESTS_SUPPORT_FILE_TIME_H_

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/find_file.h"

namespace test_support {

// The ticks of a UTC time.
std::uint64_t FileTicks(std::chrono::sys_seconds time);

// The ticks of a UTC calendar day and time of day.
std::uint64_t FileTicks(std::chrono::year_month_day day, std::chrono::hours hour = {},
                        std::chrono::minutes minute = {}, std::chrono::seconds second = {});

// The UTC time of ticks, to the second below.
std::chrono::sys_seconds FileTimeToSystem(std::uint64_t ticks);

platform::FileTime ToFileTime(std::uint64_t ticks);
std::uint64_t FileTicks(const platform::FileTime& time);

// Sets a file's time of last change through the system's own call (utimensat, SetFileTime);
// false when that fails. The 32-bit mingw-w64 libstdc++ cuts std::filesystem::last_write_time's
// setter to 32-bit seconds, so a time after 2038 came out as one in 1927.
bool SetLastWriteTime(const std::filesystem::path& path, std::chrono::sys_seconds time);

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_FILE_TIME_H_
