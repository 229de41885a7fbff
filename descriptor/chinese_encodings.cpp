#include "descriptor/chinese_encodings.h"

#include <libxml/encoding.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/text.h"

namespace descriptor {
namespace {

enum class Variant { kGb2312, kGbk, kGb18030 };

// GB18030's four-byte sequences count up linearly, in runs of consecutive characters.
struct FourByteRun {
  std::uint32_t linear;
  char32_t first;  // 0: the run's sequences are no characters
};

// GB18030 as glibc's iconv reads it, which libxml2 uses on Linux: code page 936 differs from it in
// hundreds of codes (private-use characters where the standard has real ones, and the reverse), and
// differently on each system.
#include "descriptor/gb18030_tables.inc"

// Length of the character that starts the size bytes at in: 1, 2 or 4; 0 when they end inside
// it; -1 when the bytes cannot start a character of the variant.
int CharacterLength(Variant variant, const unsigned char* in, std::size_t size) {
  const unsigned lead = in[0];
  if (lead < 0x80) return 1;
  if (variant == Variant::kGb2312) {
    // EUC-CN: both bytes in A1..FE, rows beyond F7 unassigned; the wider GBK area is refused as
    // a converter that knows GB2312 alone refuses it.
    if (lead < 0xA1 || lead > 0xF7) return -1;
    if (size < 2) return 0;
    return in[1] >= 0xA1 && in[1] <= 0xFE ? 2 : -1;
  }
  if (lead == 0x80) return variant == Variant::kGbk ? 1 : -1;  // the euro sign in code page 936
  if (lead == 0xFF) return -1;
  if (size < 2) return 0;
  const unsigned second = in[1];
  if (second >= 0x40 && second <= 0xFE && second != 0x7F) return 2;
  if (variant != Variant::kGb18030 || second < 0x30 || second > 0x39) return -1;
  if (size < 3) return 0;
  if (in[2] < 0x81 || in[2] > 0xFE) return -1;
  if (size < 4) return 0;
  return in[3] >= 0x30 && in[3] <= 0x39 ? 4 : -1;
}

void AppendCharacter(char32_t c, std::u16string* text) {
  if (c < 0x10000) {
    *text += static_cast<char16_t>(c);
  } else {
    *text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    *text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

// The GB18030 character of length bytes at in; 0 when the sequence is none.
char32_t Gb18030Character(const unsigned char* in, int length) {
  if (length == 1) return in[0];
  if (length == 2) {
    const unsigned trail = in[1] - 0x40 - (in[1] > 0x7F ? 1 : 0);
    return kGb18030TwoBytes[in[0] - 0x81][trail];
  }
  const std::uint32_t linear =
      ((static_cast<std::uint32_t>(in[0] - 0x81) * 10 + (in[1] - 0x30)) * 126 + (in[2] - 0x81)) *
          10 +
      (in[3] - 0x30);
  const auto* run =
      std::upper_bound(
          std::begin(kGb18030FourByteRuns), std::end(kGb18030FourByteRuns), linear,
          [](std::uint32_t key, const FourByteRun& entry) { return key < entry.linear; }) -
      1;
  return run->first == 0 ? 0 : run->first + (linear - run->linear);
}

// GB18030 character by character from the tables; the rest of Decode's contract.
bool DecodeGb18030Text(const unsigned char* in, std::size_t size, std::size_t capacity,
                       std::size_t* position, std::u16string* text) {
  std::size_t worstCase = 0;
  while (*position < size) {
    const int length = CharacterLength(Variant::kGb18030, in + *position, size - *position);
    if (length < 0) return false;
    if (length == 0) break;  // the rest of the character comes with the next chunk
    const std::size_t cost = length == 1 ? 1 : 4;
    if (worstCase + cost > capacity) break;
    const char32_t character = Gb18030Character(in + *position, length);
    if (character == 0 && length > 1) return false;
    AppendCharacter(character, text);
    worstCase += cost;
    *position += static_cast<std::size_t>(length);
  }
  return true;
}

// The characters of code page 936 in in[begin, end) onto text; false when one of them is
// unassigned, with *end moved to it and those before it decoded.
bool DecodeRun(Variant variant, const unsigned char* in, std::size_t begin, std::size_t* end,
               std::u16string* text) {
  if (begin == *end) return true;
  const auto bytes = [in](std::size_t from, std::size_t to) {
    return std::string_view(reinterpret_cast<const char*>(in) + from, to - from);
  };
  if (std::optional<std::u16string> run =
          platform::DecodeCodePage(platform::kCodePageGbk, bytes(begin, *end))) {
    *text += *run;
    return true;
  }
  // Rare: find the character at fault one at a time.
  std::size_t position = begin;
  while (position < *end) {
    const int length = CharacterLength(variant, in + position, *end - position);
    const std::optional<std::u16string> one =
        platform::DecodeCodePage(platform::kCodePageGbk, bytes(position, position + length));
    if (!one) break;
    *text += *one;
    position += static_cast<std::size_t>(length);
  }
  *end = position;
  return false;
}

// Hands the decoded text over as the XML library's input-decoder contract asks.
int Finish(const std::u16string& text, std::size_t position, bool valid, unsigned char* out,
           int* outSize, int* inSize, std::size_t capacity) {
  const std::string utf8 = platform::Utf16ToUtf8(text);
  if (utf8.size() > capacity) {  // cannot happen by the costs above; never write past out
    *outSize = 0;
    *inSize = 0;
    return -2;
  }
  std::copy(utf8.begin(), utf8.end(), out);
  *outSize = static_cast<int>(utf8.size());
  *inSize = static_cast<int>(position);
  return valid ? *outSize : -2;
}

// The XML library's input-decoder contract; see the header.
int Decode(Variant variant, unsigned char* out, int* outSize, const unsigned char* in,
           int* inSize) {
  const std::size_t capacity = *outSize > 0 ? static_cast<std::size_t>(*outSize) : 0;
  const std::size_t size = *inSize > 0 ? static_cast<std::size_t>(*inSize) : 0;
  std::u16string text;
  bool valid = true;
  std::size_t position = 0;
  if (variant == Variant::kGb18030) {
    valid = DecodeGb18030Text(in, size, capacity, &position, &text);
    return Finish(text, position, valid, out, outSize, inSize, capacity);
  }
  const std::size_t runBegin = 0;  // the characters from here on go to the code page in one call
  std::size_t worstCase = 0;       // UTF-8 bytes that the characters taken so far may need
  while (position < size) {
    const int length = CharacterLength(variant, in + position, size - position);
    if (length < 0) {
      valid = false;
      break;
    }
    if (length == 0) break;  // the rest of the character comes with the next chunk
    const std::size_t cost = in[position] < 0x80 ? 1 : 3;
    if (worstCase + cost > capacity) break;
    worstCase += cost;
    position += static_cast<std::size_t>(length);
  }
  if (!DecodeRun(variant, in, runBegin, &position, &text)) valid = false;
  return Finish(text, position, valid, out, outSize, inSize, capacity);
}

}  // namespace

int DecodeGb2312(unsigned char* out, int* outSize, const unsigned char* in, int* inSize) {
  return Decode(Variant::kGb2312, out, outSize, in, inSize);
}

int DecodeGbk(unsigned char* out, int* outSize, const unsigned char* in, int* inSize) {
  return Decode(Variant::kGbk, out, outSize, in, inSize);
}

int DecodeGb18030(unsigned char* out, int* outSize, const unsigned char* in, int* inSize) {
  return Decode(Variant::kGb18030, out, outSize, in, inSize);
}

void RegisterChineseEncodings() {
  // Documents are only read in these encodings, never written: no encoder.
  xmlNewCharEncodingHandler("GB2312", DecodeGb2312, nullptr);
  xmlNewCharEncodingHandler("GBK", DecodeGbk, nullptr);
  xmlNewCharEncodingHandler("GB18030", DecodeGb18030, nullptr);
  // Every further name that glibc's iconv gives them.
  for (const char* alias : {"EUC-CN", "CN-GB", "CSGB2312", "EUCCN"}) {
    xmlAddEncodingAlias("GB2312", alias);
  }
  for (const char* alias : {"CP936", "GB13000", "MS936", "WINDOWS-936"}) {
    xmlAddEncodingAlias("GBK", alias);
  }
}

}  // namespace descriptor
