/*
 * Builds JSON string literals by walking UTF-16 code units, the UTF-8 overload converting first so
 * that both share one set of escaping rules, and turns file-time ticks into calendar text.
 */
#include "cli/json_text.h"

#include <chrono>
#include <cstdio>

#include "platform/find_file.h"
#include "platform/text.h"

namespace cli {

namespace {

void AppendEscape(std::string* out, unsigned unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", unit);
  *out += escape;
}

}  // namespace

std::string JsonString(std::u16string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    // A complete pair is converted as one; the extra step of i skips its low half, which would
    // otherwise be escaped as a lone surrogate.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += platform::Utf16ToUtf8(text.substr(i, 2));
      ++i;
    } else if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (high || low || c < 0x20 || c == 0x7F) {
      AppendEscape(&out, c);
    } else {
      out += platform::Utf16ToUtf8(text.substr(i, 1));
    }
  }
  return out + '"';
}

std::string JsonString(std::string_view utf8) { return JsonString(platform::Utf8ToUtf16(utf8)); }

std::string JsonTime(std::uint64_t fileTicks) {
  using namespace std::chrono;
  // Both operands are made signed first, so a time before 1970 goes negative instead of wrapping.
  const auto seconds = static_cast<long long>(fileTicks / platform::kFileTimeTicksPerSecond) -
                       static_cast<long long>(platform::kSecondsFrom1601To1970);
  const sys_seconds time{std::chrono::seconds(seconds)};
  // Rounds down, not towards zero: -1 second gives 1969-12-31 and a clock of 23:59:59.
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> clock(time - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()));
  return text;
}

}  // namespace cli
