#include "cli/json_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/find_file.h"
#include "platform/text.h"

namespace cli {

namespace {

// The writer takes only UTF-8, and escapes only some code points as \u. A code unit it must
// write as \uXXXX travels as this marker and four hex digits; the marker itself is always so
// written, so that it cannot stand for itself.
constexpr char kEscapeMarker = '\x01';

void AppendMarked(std::string* out, unsigned unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "%c%04x", kEscapeMarker, unit);
  *out += escape;
}

// The writer's short escapes, as the \u escapes the documents have always used.
const char* LongEscape(char c) {
  switch (c) {
    case 'b':
      return "\\u0008";
    case 't':
      return "\\u0009";
    case 'n':
      return "\\u000a";
    case 'f':
      return "\\u000c";
    case 'r':
      return "\\u000d";
    default:
      return nullptr;
  }
}

// The writer's text with each marker ("\u0001" and four hex digits) made the \u escape it stands
// for, and short escapes made long ones.
std::string Unmarked(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[i + 1];
    if (next == 'u' && text.compare(i, 6, "\\u0001") == 0 && i + 10 <= text.size()) {
      out += "\\u" + text.substr(i + 6, 4);
      i += 9;
    } else if (const char* escape = LongEscape(next)) {
      out += escape;
      ++i;
    } else {
      out += text.substr(i, 2);
      ++i;
    }
  }
  return out;
}

std::string Dump(const Json& value) { return Unmarked(value.dump()); }

}  // namespace

Json JsonText(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += platform::Utf16ToUtf8(text.substr(i, 2));
      ++i;
    } else if (high || low || c == kEscapeMarker || c == 0x7F) {
      AppendMarked(&out, c);
    } else {
      out += platform::Utf16ToUtf8(text.substr(i, 1));
    }
  }
  return Json(std::move(out));
}

Json JsonText(std::string_view utf8) { return JsonText(platform::Utf8ToUtf16(utf8)); }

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

std::string JsonDocument(const Json& document,
                         std::initializer_list<std::string_view> brokenArrays) {
  std::string out = "{";
  bool lineAfter = false;
  for (auto member = document.begin(); member != document.end(); ++member) {
    if (member != document.begin()) out += lineAfter ? ",\n" : ",";
    out += Dump(Json(member.key())) + ":";
    lineAfter = member->is_array() && std::find(brokenArrays.begin(), brokenArrays.end(),
                                                member.key()) != brokenArrays.end();
    if (!lineAfter) {
      out += Dump(*member);
      continue;
    }
    out += "[";
    for (std::size_t i = 0; i < member->size(); ++i) {
      out += (i == 0 ? "\n" : ",\n") + Dump((*member)[i]);
    }
    out += "]";
  }
  return out + "}\n";
}

}  // namespace cli
