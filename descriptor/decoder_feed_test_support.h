// What the descriptor's decoder tests share: a decoder fed as the XML library feeds it.
#ifndef FERROBOX_DESCRIPTOR_DECODER_FEED_TEST_SUPPORT_H_
#define FERROBOX_DESCRIPTOR_DECODER_FEED_TEST_SUPPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace descriptor {

// The XML library's input decoder: -2 on a fault, else the bytes it took and wrote.
using FeedDecoder = int (*)(unsigned char* out, int* outSize, const unsigned char* in, int* inSize);

struct Decoded {
  std::string text;
  std::size_t consumed = 0;
  bool failed = false;
};

// Feeds input to decoder as the XML library does: in two chunks split at split, with room for
// room bytes of output per call, and what a call leaves unconsumed coming first in the next.
inline Decoded Feed(FeedDecoder decoder, std::string_view input, std::size_t split, int room) {
  Decoded result;
  std::string pending;
  std::size_t fed = 0;
  for (const std::size_t end : {split, input.size()}) {
    pending.append(input.substr(fed, end - fed));
    fed = end;
    while (!pending.empty()) {
      std::string out(static_cast<std::size_t>(room), '\0');
      int outSize = room;
      int inSize = static_cast<int>(pending.size());
      const int status = decoder(reinterpret_cast<unsigned char*>(out.data()), &outSize,
                                 reinterpret_cast<const unsigned char*>(pending.data()), &inSize);
      result.text.append(out.data(), static_cast<std::size_t>(outSize));
      result.consumed += static_cast<std::size_t>(inSize);
      pending.erase(0, static_cast<std::size_t>(inSize));
      if (status == -2) {
        result.failed = true;
        return result;
      }
      if (inSize == 0) break;  // inside a character: wait for the next chunk
    }
  }
  return result;
}

}  // namespace descriptor

#endif  // FERROBOX_DESCRIPTOR_DECODER_FEED_TEST_SUPPORT_H_
