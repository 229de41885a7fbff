#include <errno.h>
#include <iconv.h>

#include <string>

#include "platform/code_page.h"

namespace platform {

namespace {

// glibc's name of the converter nearest to the Windows code page.
std::string ConverterName(unsigned codePage) {
  switch (codePage) {
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    default:
      return "CP" + std::to_string(codePage);
  }
}

}  // namespace

std::optional<std::u16string> DecodeCodePage(unsigned codePage, std::string_view bytes) {
  const iconv_t converter = iconv_open("UTF-16LE", ConverterName(codePage).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // These code pages take at least one byte per UTF-16 code unit.
  std::string output(bytes.size() * 2, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  // The flush gives out a character that a converter held back for a mark that might follow.
  const bool converted =
      iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
      iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!converted || inLeft != 0) return std::nullopt;
  std::u16string text((output.size() - outLeft) / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(output[2 * i]) |
                                    static_cast<unsigned char>(output[2 * i + 1]) << 8);
  }
  return text;
}

// Names here are UTF-8 bytes; archives flag such names instead of assuming a code page.
std::optional<std::string> EncodeAnsi(std::u16string_view) { return std::nullopt; }

}  // namespace platform
