// Test tool of code_page_agreement_test.py: decodes byte strings with the decoders that the XML
// library finds by encoding name, as it does for a descriptor. Reads lines from standard input:
//   "= NAME"  decode the following lines as the encoding NAME;
//   "? NAME"  print the name of the library's decoder for NAME, or "unknown";
//   HEX       the bytes to decode: prints "ok HEX" with their UTF-8 when the decoder took them
//             all, or "end HEX" with the UTF-8 before the place where it stopped: at a code it
//             cannot decode, or at one cut off or held back, which waits for a further chunk.
#include <libxml/encoding.h>
#include <libxml/xmlversion.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "descriptor/chinese_encodings.h"
#include "descriptor/code_page_encodings.h"
#include "descriptor/plugin_descriptor.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char byte : bytes) {
    hex += kDigits[static_cast<unsigned char>(byte) >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// As the library feeds a decoder: the unconsumed rest again, until a call takes nothing.
std::string Decode(xmlCharEncodingHandler* handler, const std::string& input) {
  std::string text;
  std::size_t position = 0;
  while (position < input.size()) {
    unsigned char out[64];
    int outSize = sizeof out;
    int inSize = static_cast<int>(input.size() - position);
    const int status = handler->input(
        out, &outSize, reinterpret_cast<const unsigned char*>(input.data()) + position, &inSize);
    text.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(outSize));
    position += static_cast<std::size_t>(inSize);
    if (status == -2 || inSize == 0) return "end " + ToHex(text);
  }
  return "ok " + ToHex(text);
}

}  // namespace

int main() {
#ifdef LIBXML_ICONV_ENABLED
  // A library with a converter of its own gets the decoders that the Windows build registers.
  descriptor::RegisterChineseEncodings();
  descriptor::RegisterCodePageEncodings();
#else
  descriptor::ReduceDescriptor("");  // registers them as the first parse does
#endif
  xmlCharEncodingHandler* handler = nullptr;
  std::string line;
  std::string output;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("= ") || line.starts_with("? ")) {
      xmlCharEncodingHandler* found = xmlFindCharEncodingHandler(line.c_str() + 2);
      if (line[0] == '?') {
        output += found != nullptr ? std::string(found->name) : "unknown";
        output += '\n';
        if (found != nullptr) xmlCharEncCloseFunc(found);
        continue;
      }
      if (handler != nullptr) xmlCharEncCloseFunc(handler);
      handler = found;
      continue;
    }
    output += handler == nullptr || handler->input == nullptr ? "unknown"
                                                              : Decode(handler, FromHex(line));
    output += '\n';
  }
  if (handler != nullptr) xmlCharEncCloseFunc(handler);
  std::fwrite(output.data(), 1, output.size(), stdout);
  return 0;
}
