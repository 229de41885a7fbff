#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace platform {
namespace {

std::string Hex(const std::optional<Sha256Digest>& digest) {
  if (!digest) return "no digest";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : *digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// The examples of FIPS 180-2, among them one that fills a second block and one of a million bytes.
TEST(Sha256Test, GivesTheStandardDigests) {
  struct Case {
    std::string bytes;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 10));
    EXPECT_EQ(Hex(Sha256::Of(c.bytes.data(), c.bytes.size())), c.digest);
  }
}

// Pieces of any size give the digest of the whole; Finish and Reset start the next digest.
TEST(Sha256Test, PiecesMakeTheDigestOfTheWholeAndOneObjectServesMany) {
  const std::string million(1000000, 'a');
  Sha256 hash;
  hash.Update("garbage", 7);
  hash.Reset();
  std::size_t done = 0;
  for (std::size_t piece = 1; done < million.size(); piece = piece * 3 + 1) {
    const std::size_t size = std::min(piece, million.size() - done);
    hash.Update(million.data() + done, size);
    done += size;
  }
  EXPECT_EQ(Hex(hash.Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Hex(hash.Finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  hash.Update("ab", 2);
  hash.Update("c", 1);
  EXPECT_EQ(Hex(hash.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace platform
