#include "descriptor/code_page_encodings.h"

#include <string>
#include <string_view>

#include "descriptor/decoder_feed_test_support.h"
#include "descriptor/plugin_descriptor.h"
#include "gtest/gtest.h"
#include "platform/text.h"

// The encoded texts come from Python's codecs and the expected characters from glibc's iconv,
// which libxml2 uses on Linux; code_page_agreement_test.py compares every code with glibc.
namespace descriptor {
namespace {

// The decoder for encoding; on Linux the code pages come from glibc, which lacks EUC-JP's.
InputDecoder DecoderOrSkip(const char* encoding) {
  const InputDecoder decoder = FindCodePageDecoder(encoding);
#ifndef _WIN32
  if (decoder == nullptr) return nullptr;
#endif
  EXPECT_NE(decoder, nullptr) << encoding;
  return decoder;
}

struct DecoderCase {
  const char* encoding;
  std::string input;
  std::string text;  // UTF-8 of what decodes before the end or the fault
  bool failed;
};

// Every split of the input and several output sizes give the same text: a code cut by a chunk's
// end, and a letter that a mark in the next chunk composes with, wait for the next call.
TEST(CodePageDecoderTest, SameTextWhereverChunksAndOutputEnd) {
  const DecoderCase cases[] = {
      {"shift_jis", "\x93\xFA\x96{a\xB1\x81`\\", "日本aｱ\u301C¥", false},
      {"euc-jp", "\xC6\xFC\x8E\xB1\x8F\xB0\xA1z\x8F\xA2\xB7", "日ｱ丂z\uFF5E", false},
      {"big5", "\xA4\xA4x\xA4\xE5", "中x文", false},
      {"EUC-KR", "\xBE\xC8\xB3\xE7\x85", "안녕\u0085", false},
      {"cp949",
       "\x8C"
       "c\xB9\xE6",
       "똠방", false},
      // Vi, e with circumflex and dot below as one character, t; then a mark with no letter.
      {"windows-1258", "Vi\xEA\xF2t \xF2", "Vi\u1EC7t \u0323", false},
      // Shin, dagesh and shin dot become one character over two steps; vav and holam one.
      {"windows-1255", "\xF9\xCC\xD1\xE5\xC9\xF9", "\uFB2C\uFB4B\u05E9", false},
      {"koi8-u", "\xAE\xBE\xA6", "\u255D\u256C\u0456", false},
  };
  for (const DecoderCase& c : cases) {
    const InputDecoder decoder = DecoderOrSkip(c.encoding);
    if (decoder == nullptr) continue;
    for (const int room : {3, 4, 7, 64}) {
      for (std::size_t split = 0; split <= c.input.size(); ++split) {
        // A final letter waits for a mark that never comes, as glibc's does: end with a blank.
        const Decoded decoded = Feed(decoder, c.input + " ", split, room);
        EXPECT_EQ(decoded.text, c.text + " ")
            << c.encoding << " split " << split << " room " << room;
        EXPECT_FALSE(decoded.failed) << c.encoding << " split " << split;
      }
    }
  }
}

// A code that glibc refuses ends the decoding where it starts, after everything before it, also
// where the code page has a character for it; an input that ends inside a code is no error.
TEST(CodePageDecoderTest, StopsAtTheFirstCodeGlibcRefuses) {
  const DecoderCase cases[] = {
      {"windows-1252", "ab\x81", "ab", true},  // unassigned; code page 1252 gives U+0081
      {"windows-1255", "a\xCA", "a", true},
      {"shift_jis", "\x93\xFA\x87\x40", "日", true},  // NEC's circled one is Windows-31J's
      {"shift_jis", "x\xF0\x40", "x", true},          // user-defined area
      {"euc-kr", "\xBE\xC8\xC9\xA1", "안", true},     // private use in code page 949
      {"euc-kr", "\xBE\xC8\xC7\x41", "안", true},     // UHC, not EUC-KR
      {"euc-jp", "\x8F\xA1\xA1", "", true},           // no JIS X 0212 character in row 1
      {"big5", "\xA4\xA4\x81\x40", "中", true},       // user-defined area of code page 950
      {"big5", "\xA4\xA4\xA4", "中", false},          // ends inside a code
      {"euc-jp", "\xC6\xFC\x8F\xB0", "日", false},
  };
  for (const DecoderCase& c : cases) {
    const InputDecoder decoder = DecoderOrSkip(c.encoding);
    if (decoder == nullptr) continue;
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
      const Decoded decoded = Feed(decoder, c.input, split, 64);
      EXPECT_EQ(decoded.text, c.text) << c.encoding << " split " << split;
      EXPECT_EQ(decoded.failed, c.failed) << c.encoding << " split " << split;
    }
  }
}

// The same descriptor in each encoding, declared under one of glibc's names for it, reduces to
// the same UTF-8 copy on Linux and on Windows. The library decodes a first stretch after the
// declaration on its own, so the padding moves the name across that stretch's end.
TEST(CodePageDescriptorTest, EachEncodingReducesToTheSameCopy) {
  struct Case {
    const char* encoding;
    std::string name;      // the name attribute in that encoding
    const char* utf8Name;  // as glibc reads it
  };
  const Case cases[] = {
      {"windows-1250", "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2", "Příliš žluťoučký kůň"},
      {"WINDOWS-1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", "Привет, мир"},
      {"cp1252", "Caf\xE9 \x93\x80uro\x94 \xDF", "Café “€uro” ß"},
      {"MS-GREEK", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", "Καλημέρα"},
      {"windows-1254", "G\xFCnayd\xFDn \xFE\xF0\xFD", "Günaydın şğı"},
      {"windows-1255", "\xF9\xC8\xD1\xEC\xE5\xC9\xED \xF9\xD1",
       "\u05E9\u05B8\u05C1\u05DC\uFB4B\u05DD \uFB2A"},
      {"windows-1256", "\xE3\xD1\xCD\xC8\xC7 \x8A", "مرحبا ٹ"},
      {"windows-1257", "Labdien \xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE", "Labdien ąčęėįšųūž"},
      {"windows-1258", "Vi\xEA\xF2t Nam", "Vi\u1EC7t Nam"},
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2 \xA3", "Привет, мир ё"},
      {"koi8-u", "\xF0\xD2\xC9\xD7\xA6\xD4 \xAD\xA4\xA7", "Привіт ґєї"},
      // glibc reads JIS X 0201's yen sign and overline, and the wave dash of JIS X 0208.
      {"Shift_JIS",
       "\x93\xFA\x96{\x8C\xEA\x83"
       "e\x83L\x83X\x83g \xB1\xB2\x81` \\~",
       "日本語テキスト ｱｲ\u301C ¥‾"},
      {"Windows-31J", "\x87@\xEE\xE0\x81`", "①髙\uFF5E"},
      {"EUC-JP", "\xC6\xFC\xCB\xDC\xB8\xEC \x8E\xB1", "日本語 ｱ"},
      {"ujis", "\x8F\xB0\xA1", "丂"},
      {"EUC-KR", "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4", "안녕하세요"},
      {"CP949",
       "\x8C"
       "c\xB9\xE6\xB0\xA2\xC7\xCF",
       "똠방각하"},
      {"Big5", "\xA4\xA4\xA4\xE5\xB4\xFA\xB8\xD5", "中文測試"},
      // Decoded by the library itself, under glibc's names.
      {"latin2", "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1", "Zażółć gęślą"},
      {"ISO_8859-5", "\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
      // The library's own decoder of ISO 8859-7 lacks the euro sign of 2003.
      {"ISO-8859-7", "\xA4 \xA1\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1\xA2", "€ ‘Καλημέρα’"},
      {"LATIN-9", "\xA4 \xBCuvre", "€ Œuvre"},
  };
  for (const Case& c : cases) {
    for (std::size_t padding = 60; padding < 120; ++padding) {
      const std::string source = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                 "\"?><qbnplugin><!--" + std::string(padding, 'p') +
                                 "x--><property id=\"i\" version=\"1\" type=\"t\" name=\"" +
                                 c.name + "\"/></qbnplugin>";
      const ReducedDescriptor reduced = ReduceDescriptor(source);
      ASSERT_TRUE(reduced.status.ok())
          << c.encoding << " padding " << padding << ": " << platform::Utf16ToUtf8(reduced.message);
      EXPECT_EQ(reduced.bytes, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                           "<qbnplugin><property id=\"i\" version=\"1\" "
                                           "type=\"t\" name=\"") +
                                   c.utf8Name + "\"/></qbnplugin>\n")
          << c.encoding << " padding " << padding;
    }
  }
}

// A declared encoding that neither system reads is named in the message; bytes that the encoding
// has no character for still give the read-error message.
TEST(CodePageDescriptorTest, UnknownEncodingIsNamed) {
  const auto reduce = [](const std::string& encoding, const std::string& name) {
    return ReduceDescriptor("<?xml version=\"1.0\" encoding=\"" + encoding +
                            "\"?><qbnplugin><property id=\"i\" version=\"1\" type=\"t\" name=\"" +
                            name + "\"/></qbnplugin>");
  };
  const ReducedDescriptor unknown = reduce("x-no-such-encoding", "n");
  EXPECT_FALSE(unknown.status.ok());
  EXPECT_EQ(platform::Utf16ToUtf8(unknown.message), "配置文件的编码无法识别：x-no-such-encoding");
  const ReducedDescriptor longName = reduce(std::string(300, 'e'), "n");
  EXPECT_EQ(platform::Utf16ToUtf8(longName.message),
            "配置文件的编码无法识别：" + std::string(64, 'e') + "…");
  for (const char* encoding : {"windows-1252", "Shift_JIS", "EUC-KR"}) {
    const ReducedDescriptor bad = reduce(encoding, "\x81\xFF");
    EXPECT_FALSE(bad.status.ok()) << encoding;
    EXPECT_EQ(platform::Utf16ToUtf8(bad.message), "配置文件读取错误，请检查配置文件格式")
        << encoding;
  }
}

}  // namespace
}  // namespace descriptor

#ifdef FERROBOX_REGISTER_CODE_PAGE_ENCODINGS
// The same tests with the XML library's own converter for these names replaced by the decoders
// above, as the Windows build has them.
namespace {
const bool kRegistered = [] {
  descriptor::RegisterCodePageEncodings();
  return true;
}();
}  // namespace
#endif
