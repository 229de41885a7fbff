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
  const std::u16string lone = {u'a', static_cast<char16_t>(0xD800), u'b'};
  EXPECT_EQ(platform::Utf16ToUtf8(lone),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
