// The small part of JSON that ferrobox-cli's --json documents need: strings from the product's
// UTF-16 text, and times.
#ifndef FERROBOX_CLI_JSON_TEXT_H_
#define FERROBOX_CLI_JSON_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// A JSON string literal, quotes included: UTF-8, with '"', '\' and control characters escaped,
// and a lone surrogate (a name byte that was not UTF-8) written as its \u escape, so that any
// file name becomes valid JSON and reads back as the same code units.
std::string JsonString(std::u16string_view text);
std::string JsonString(std::string_view utf8);

// A file time (100-nanosecond ticks since 1601) as "YYYY-MM-DDThh:mm:ssZ", UTC.
std::string JsonTime(std::uint64_t fileTicks);

}  // namespace cli

#endif  // FERROBOX_CLI_JSON_TEXT_H_
