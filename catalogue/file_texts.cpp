/*
 * Joins the two 32-bit halves of a found file's size and write time, reduces them with integer
 * arithmetic, and prints the result as row text. The number is printed as ASCII into a stack
 * buffer or a narrow string, then widened to UTF-16. Only the calendar date needs more, a
 * conversion from a day count.
 */
#include "catalogue/file_texts.h"

#include <cstdio>
#include <string>

#include "resources/texts.h"

namespace catalogue {

namespace {

constexpr std::uint64_t kTicksPerMinute = 60 * platform::kFileTimeTicksPerSecond;
// Write times count from 1601 and the calendar conversion from 1970, so DateText subtracts this
// many days.
constexpr auto kDaysFrom1601To1970 =
    static_cast<std::int64_t>(platform::kSecondsFrom1601To1970 / 86400);

// Copies one byte to one code unit, which is right only for ASCII. The callers pass digits,
// punctuation and unit letters.
std::u16string Widen(const char* text) {
  std::u16string wide;
  for (; *text != 0; ++text) wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return wide;
}

// Civil date from days since 1970-01-01 (proleptic Gregorian), after H. Hinnant's algorithm.
void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day) {
  // Moves day zero to 1 March of year 0, so that a leap day falls at the end of its counted year.
  days += 719468;
  // Division truncates towards zero, so negative days are lowered first to get the era below: -1
  // gives era -1, not 0.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March, where five months always span 153 days. Day 158 gives month 5, which
  // is August, and 158 - 153 + 1 = 6.
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  *year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

std::uint64_t FileSize(const FoundFile& file) {
  return (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
}

std::u16string SizeText(const FoundFile& file) {
  char text[32];
  const std::uint64_t bytes = FileSize(file);
  // Testing the remainder avoids adding 1023 first, which would overflow near the top of the
  // range.
  const std::uint64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
  std::snprintf(text, sizeof text, "%lluK", static_cast<unsigned long long>(kilobytes));
  return Widen(text);
}

std::u16string DateText(const FoundFile& file) {
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(file.ftLastWriteTime.dwHighDateTime) << 32) |
      file.ftLastWriteTime.dwLowDateTime;
  // Seconds are dropped, not rounded, so 23:59:59 stays 23:59 on the same day.
  const std::uint64_t minutes = ticks / kTicksPerMinute;
  const auto days = static_cast<std::int64_t>(minutes / 1440) - kDaysFrom1601To1970;
  const auto minuteOfDay = static_cast<unsigned>(minutes % 1440);
  std::int64_t year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  char text[64];
  std::snprintf(text, sizeof text, "%lld-%u-%u %u:%u", static_cast<long long>(year), month, day,
                minuteOfDay / 60, minuteOfDay % 60);
  return Widen(text);
}

std::u16string ShortByteSizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  char text[48];
  if (bytes < kMiB) {
    const std::uint64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(kilobytes));
    return Widen(text);
  }
  const bool giga = bytes >= kGiB;
  const double value = static_cast<double>(bytes) / static_cast<double>(giga ? kGiB : kMiB);
  // Below 10 one decimal, which 9.96 rounds up out of.
  if (value < 9.95) {
    std::snprintf(text, sizeof text, "%.1f %s", value, giga ? "GB" : "MB");
  } else {
    std::snprintf(text, sizeof text, "%.0f %s", value, giga ? "GB" : "MB");
  }
  return Widen(text);
}

std::u16string ByteSizeText(std::uint64_t bytes) {
  const std::string digits = std::to_string(bytes);
  std::u16string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: the eight digits of 12582914
    // get one before index 2 and one before index 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += u',';
    text += static_cast<char16_t>(digits[i]);
  }
  return text + texts::kBytesSuffix;
}

}  // namespace catalogue
