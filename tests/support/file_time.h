// File times (100-ns ticks since 1601-01-01 UTC) for tests, worked out with std::chrono's calendar
// so that they check the product's own epoch arithmetic rather than repeat it.
#ifndef FERROBOX_TESTS_SUPPORT_FILE_TIME_H_
#define FERROBOX_TESTS_SUPPORT_FILE_TIME_H_

#include <chrono>
#include <cstdint>
#include <ratio>

using FileTimeTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

inline std::uint64_t FileTimeOf(std::chrono::sys_seconds time) {
  constexpr std::chrono::sys_days kEpoch = std::chrono::year{1601} / 1 / 1;
  return static_cast<std::uint64_t>(FileTimeTicks(time - kEpoch).count());
}

// A UTC calendar time, to the minute.
inline std::uint64_t FileTimeOf(int year, unsigned month, unsigned day, int hour, int minute) {
  const std::chrono::sys_days date = std::chrono::year{year} / month / day;
  return FileTimeOf(date + std::chrono::hours{hour} + std::chrono::minutes{minute});
}

#endif  // FERROBOX_TESTS_SUPPORT_FILE_TIME_H_
