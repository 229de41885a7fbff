#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, Utf8AndUtf16RoundTrip) {
  const std::u16string cases[] = {u"", u"plain.txt", u"配置文件.xml", u"emoji \U0001F600 end"};
  for (const std::u16string& text : cases) {
    EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)), text);
  }
  EXPECT_EQ(platform::Utf16ToUtf8(u"配"), "\xE9\x85\x8D");
}

TEST(TextTest, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  // Latin-1 "café" and a lone continuation byte: names that exist on disk must map back exactly.
  const std::string names[] = {"caf\xE9", "\x80x", "ok\xF0\x9F"};
  for (const std::string& name : names) {
    EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(name)), name);
  }
}

TEST(TextTest, UnpairedSurrogateBecomesReplacementCharacter) {
  // A high one, and a low one outside the range that carries undecodable bytes.
  for (const char16_t unit : {char16_t{0xD800}, char16_t{0xDC10}}) {
    const std::u16string lone = {u'a', unit, u'b'};
    EXPECT_EQ(platform::Utf16ToUtf8(lone),
              "a\xEF\xBF\xBD"
              "b")
        << std::hex << int(unit);
  }
}

TEST(TextTest, ValidUtf8IsShortestFormWithoutSurrogates) {
  struct Case {
    const char* bytes;
    bool valid;
  } const cases[] = {
      {"", true},
      {"plain", true},
      {"\xE9\x85\x8D", true},       // 配
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"caf\xE9", false},           // Latin-1
      {"\xC0\xAF", false},          // overlong '/'
      {"\xED\xA0\x80", false},      // a surrogate's encoding
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"ok\xF0\x9F", false},        // cut short
      {"\x80", false},              // lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
