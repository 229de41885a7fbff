// ferrobox-cli's --json documents through nlohmann's JSON writer: strings from the product's
// UTF-16 text, times, and the layout the documents have always had (some arrays one element a
// line). Pure functions; do not fail.
#ifndef FERROBOX_CLI_JSON_TEXT_H_
#define FERROBOX_CLI_JSON_TEXT_H_

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace cli {

// Members keep the order they were added in.
using Json = nlohmann::ordered_json;

// A JSON string value of the product's text. A lone surrogate (a name byte that was not UTF-8),
// DEL and the control characters are written as \u escapes, so that any file name becomes valid
// JSON and reads back as the same code units. Only JsonDocument writes such values correctly.
Json JsonText(std::u16string_view text);
Json JsonText(std::string_view utf8);

// A file time (100-nanosecond ticks since 1601) as "YYYY-MM-DDThh:mm:ssZ", UTC.
std::string JsonTime(std::uint64_t fileTicks);

// The document (an object) as one text ending in a line break. The arrays named in brokenArrays
// put each element on a line of its own, and the member after them starts a line.
std::string JsonDocument(const Json& document,
                         std::initializer_list<std::string_view> brokenArrays = {});

}  // namespace cli

#endif  // FERROBOX_CLI_JSON_TEXT_H_
