#include "descriptor/chinese_encodings.h"

#include <string>
#include <string_view>
#include <vector>

#include "descriptor/decoder_feed_test_support.h"
#include "descriptor/plugin_descriptor.h"
#include "gtest/gtest.h"
#include "platform/text.h"

// The expected bytes come from another implementation of these encodings (Python's codecs), not
// from the decoders under test.
namespace descriptor {
namespace {

using Decoder = int (*)(unsigned char*, int*, const unsigned char*, int*);

struct DecoderCase {
  const char* label;
  Decoder decoder;
  std::string input;
  std::string text;  // UTF-8 of what decodes before the end or the fault
  std::size_t consumed;
  bool failed;
};

// Every split of the input and several output sizes give the same text: characters cut by a
// chunk's end or by a full output wait for the next call instead of being lost or garbled.
TEST(ChineseDecoderTest, SameTextWhereverChunksAndOutputEnd) {
  const std::string gb18030 =
      "\xD6\xD0"                           // 中, two bytes
      "a\x81\x30\x87\x32"                  // Ä, four bytes in the Basic Multilingual Plane
      "\x95\x32\x82\x36\xE3\x32\x9A\x35"   // U+20000 and U+10FFFF, four bytes
      "\xA2\xE3\xFE\x50"                   // € and ⺁: two bytes that code page 936 lacks
      "\x84\x31\xA4\x39\x81\x30\x81\x30";  // U+FFFF and U+0080
  const DecoderCase cases[] = {
      {"gb2312", DecodeGb2312, "\xB2\xE5\xBC\xFE\xC5\xE4\xD6\xC3 ok", "插件配置 ok", 0, false},
      {"gbk", DecodeGbk, "\x81\x40\xD6\xD0\xCE\xC4x", "丂中文x", 0, false},
      {"gb18030", DecodeGb18030, gb18030, "中aÄ\U00020000\U0010FFFF€⺁\uFFFF\u0080", 0, false},
  };
  for (const DecoderCase& c : cases) {
    for (const int room : {4, 7, 64}) {
      for (std::size_t split = 0; split <= c.input.size(); ++split) {
        const Decoded decoded = Feed(c.decoder, c.input, split, room);
        EXPECT_EQ(decoded.text, c.text) << c.label << " split " << split << " room " << room;
        EXPECT_EQ(decoded.consumed, c.input.size()) << c.label << " split " << split;
        EXPECT_FALSE(decoded.failed) << c.label << " split " << split;
      }
    }
  }
}

// A bad sequence ends the decoding where it starts, after everything before it; an input that
// ends inside a character is not an error, the rest may still come.
TEST(ChineseDecoderTest, StopsAtTheFirstBadSequence) {
  const DecoderCase cases[] = {
      {"gbk_only_character_in_gb2312", DecodeGb2312, "\xD6\xD0\x81\x40x", "中", 2, true},
      {"lead_byte_ff", DecodeGbk,
       "a\xFF"
       "b",
       "a", 1, true},
      {"second_byte_7f", DecodeGbk, "a\x81\x7F", "a", 1, true},
      {"second_byte_below_40", DecodeGbk, "\x95<", "", 0, true},
      {"single_80_in_gb18030", DecodeGb18030, "\xD6\xD0\x80", "中", 2, true},
      {"four_bytes_past_the_plane", DecodeGb18030, "ab\x84\x31\xA5\x30", "ab", 2, true},
      {"four_bytes_past_u10ffff", DecodeGb18030, "\xE3\x32\x9A\x36", "", 0, true},
      {"bad_fourth_byte", DecodeGb18030, "ab\x81\x30\x81\x20", "ab", 2, true},
      {"ends_inside_a_character", DecodeGb18030, "\xD6\xD0\x81\x30\x81", "中", 2, false},
  };
  for (const DecoderCase& c : cases) {
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
      const Decoded decoded = Feed(c.decoder, c.input, split, 64);
      EXPECT_EQ(decoded.text, c.text) << c.label << " split " << split;
      EXPECT_EQ(decoded.consumed, c.consumed) << c.label << " split " << split;
      EXPECT_EQ(decoded.failed, c.failed) << c.label << " split " << split;
    }
  }
}

// The expected characters: make_gb18030_test_table.py wrote down what glibc's iconv, which
// libxml2 uses on Linux, makes of every code.
#include "descriptor/gb18030_glibc_test_table.inc"

std::string Utf8Of(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | c >> 18);
    text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// GB18030 reads the same on both systems only if the Windows build's decoder agrees with glibc's
// iconv, byte for byte, on every code: 25 two-byte codes once gave private-use characters there
// (standard ones on Linux), and 84318236 gave U+FE10 where glibc refuses it.
TEST(ChineseDecoderTest, Gb18030DecodesEveryCodeAsGlibcDoes) {
  std::vector<std::string> mismatches;
  std::size_t checked = 0;
  const auto check = [&](const std::string& code, char32_t expected) {
    ++checked;
    unsigned char out[16];
    int outSize = sizeof out;
    int inSize = static_cast<int>(code.size());
    const int status =
        DecodeGb18030(out, &outSize, reinterpret_cast<const unsigned char*>(code.data()), &inSize);
    const bool decoded = status >= 0 && inSize == static_cast<int>(code.size());
    const std::string text(reinterpret_cast<const char*>(out), decoded ? std::size_t(outSize) : 0);
    if (decoded == (expected != 0) && (!decoded || text == Utf8Of(expected))) return;
    std::string hex;
    for (const char byte : code) {
      static const char kDigits[] = "0123456789ABCDEF";
      hex += kDigits[static_cast<unsigned char>(byte) >> 4];
      hex += kDigits[byte & 0xF];
    }
    mismatches.push_back(hex);
  };
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    check(std::string(1, static_cast<char>(byte)), kGlibcOneByte[byte - 0x80]);
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    unsigned column = 0;
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      check({static_cast<char>(lead), static_cast<char>(trail)},
            kGlibcTwoBytes[lead - 0x81][column++]);
    }
  }
  for (const GlibcFourByteRun& run : kGlibcFourBytes) {
    for (unsigned i = 0; i < run.count; ++i) {
      const unsigned linear = run.linear + i;
      const std::string code = {
          static_cast<char>(0x81 + linear / 12600), static_cast<char>(0x30 + linear / 1260 % 10),
          static_cast<char>(0x81 + linear / 10 % 126), static_cast<char>(0x30 + linear % 10)};
      check(code, run.first == 0 ? 0 : run.first + i);
    }
  }
  EXPECT_EQ(checked, 128u + 126u * 190u + 126u * 12600u);
  std::string listed;
  for (std::size_t i = 0; i < mismatches.size() && i < 60; ++i) listed += mismatches[i] + " ";
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " codes differ from glibc: " << listed;
}

// A descriptor declared in a Chinese encoding reduces to the same UTF-8 copy whichever decoder
// the XML library has for it. The library decodes the first stretch after the declaration on its
// own, 180 bytes, so the padding before the property moves a character across that end.
TEST(ChineseDescriptorTest, ReducesToTheSameCopyAsUtf8) {
  struct Case {
    const char* encoding;
    std::string name;  // the name attribute in that encoding
    const char* utf8Name;
  };
  const Case cases[] = {
      {"GB2312", "\xC5\xE4\xD6\xC3\xCE\xC4\xBC\xFE", "配置文件"},
      {"gbk", "\x81\x40\xD6\xD0", "丂中"},
      {"GB18030", "\xD6\xD0\x95\x32\x82\x36\x81\x30\x87\x32", "中\U00020000Ä"},
  };
  for (const Case& c : cases) {
    for (std::size_t shift = 0; shift < 4; ++shift) {
      std::string padding(shift, ' ');
      for (int i = 0; i < 100; ++i) padding += "\xB2\xE5";  // 插
      const std::string source = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                 "\"?><qbnplugin><!--" + padding +
                                 "--><property id=\"\xB2\xE5\xBC\xFE\" version=\"1.0\" "
                                 "type=\"\xB9\xA4\xBE\xDF\" name=\"" +
                                 c.name + "\"/></qbnplugin>";
      const ReducedDescriptor reduced = ReduceDescriptor(source);
      ASSERT_TRUE(reduced.status.ok())
          << c.encoding << " shift " << shift << ": " << platform::Utf16ToUtf8(reduced.message);
      EXPECT_EQ(reduced.bytes, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                           "<qbnplugin><property id=\"插件\" version=\"1.0\" "
                                           "type=\"工具\" name=\"") +
                                   c.utf8Name + "\"/></qbnplugin>\n")
          << c.encoding << " shift " << shift;
    }
  }
}

TEST(ChineseDescriptorTest, BadSequenceIsAReadError) {
  for (const char* encoding : {"GB2312", "GBK", "GB18030"}) {
    const ReducedDescriptor reduced =
        ReduceDescriptor(std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                         "\"?><qbnplugin><property id=\"\xD6\xD0\xFF\" version=\"1\" type=\"t\" "
                         "name=\"n\"/></qbnplugin>");
    EXPECT_FALSE(reduced.status.ok()) << encoding;
    EXPECT_EQ(platform::Utf16ToUtf8(reduced.message), "配置文件读取错误，请检查配置文件格式")
        << encoding;
  }
}

}  // namespace
}  // namespace descriptor

#ifdef FERROBOX_REGISTER_CHINESE_ENCODINGS
// The same tests with the XML library's own converter for these names replaced by the decoders
// above, as the Windows build has them.
namespace {
const bool kRegistered = [] {
  descriptor::RegisterChineseEncodings();
  return true;
}();
}  // namespace
#endif
