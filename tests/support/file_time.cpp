/*
 * Converts between calendar times, 64-bit tick counts and the record's two 32-bit halves; the
 * calendar overload goes through the sys_seconds one.
 */
#include "tests/support/file_time.h"

namespace test_support {

namespace {

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

constexpr std::chrono::sys_days kFileTimeEpoch{std::chrono::year{1601} / std::chrono::January / 1};

}  // namespace

std::uint64_t FileTicks(std::chrono::sys_seconds time) {
  // The Unix epoch gives 116444736000000000, as 1970 begins 11644473600 seconds after 1601.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<Ticks>(time - kFileTimeEpoch).count());
}

std::uint64_t FileTicks(std::chrono::year_month_day day, std::chrono::hours hour,
                        std::chrono::minutes minute, std::chrono::seconds second) {
  return FileTicks(std::chrono::sys_days(day) + hour + minute + second);
}

std::chrono::sys_seconds FileTimeToSystem(std::uint64_t ticks) {
  // Floor keeps times before 1970 from rounding up: 15000000 ticks, 1.5 s into 1601, give
  // 00:00:01, not 00:00:02.
  return std::chrono::floor<std::chrono::seconds>(kFileTimeEpoch +
                                                  Ticks(static_cast<std::int64_t>(ticks)));
}

platform::FileTime ToFileTime(std::uint64_t ticks) {
  return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

std::uint64_t FileTicks(const platform::FileTime& time) {
  // Widened first, since a 32-bit value cannot be shifted by 32.
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

}  // namespace test_support
