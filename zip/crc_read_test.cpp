// Reading with the CRC-32 and SHA-256 in pieces: the count and the checks must be those of one
// plain read, at the piece boundaries, past the end of the file and from an offset.
#include "zip/crc_read.h"

#include <optional>
#include <vector>

#include "gtest/gtest.h"
#include "zip/zip_writer_test_support.h"

namespace zip {
namespace {

class CrcReadTest : public ZipWriterTest {};

TEST_F(CrcReadTest, CountAndCrcAreThoseOfTheBytesRead) {
  struct Case {
    std::size_t fileSize;
    std::uint64_t offset;
    std::size_t asked;
  };
  const std::vector<Case> cases = {
      {0, 0, 1},                      // empty
      {1000, 0, 1001},                // one small read, one byte more than the file
      {kCrcPiece, 0, kCrcPiece + 1},  // the byte more falls in a piece of its own
      {kCrcPiece - 1, 0, kCrcPiece},  // ends one short of a piece
      {3 * kCrcPiece + 5, 0, 3 * kCrcPiece + 6},
      {3 * kCrcPiece + 5, 7, kCrcPiece + 3},      // from an offset, across a boundary
      {2 * kCrcPiece, kCrcPiece, 4 * kCrcPiece},  // asked far beyond the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileSize << " at " << c.offset << " for " << c.asked);
    const std::string content = RandomBytes(c.fileSize, 3);
    const fs::path path = Write("file.bin", content);
    platform::FileLocator locator(64);
    int error = 0;
    platform::ReadableFile file = platform::ReadableFile::Open(locator.Locate(U16(path)), &error);
    ASSERT_TRUE(file) << error;
    const std::string expected = content.substr(static_cast<std::size_t>(c.offset), c.asked);
    const std::optional<platform::Sha256Digest> digest =
        platform::Sha256::Of(expected.data(), expected.size());
    std::vector<std::uint8_t> buffer(c.asked);
    std::uint32_t crc = 1;
    platform::Sha256 sha;
    const long long count =
        c.offset == 0 ? ReadFromStartWithCrc(file, buffer.data(), c.asked, &crc, &error, &sha)
                      : ReadAtWithCrc(file, c.offset, buffer.data(), c.asked, &crc, &error, &sha);
    ASSERT_EQ(count, static_cast<long long>(expected.size()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count), expected);
    EXPECT_EQ(crc, Crc(expected));
    EXPECT_EQ(sha.Finish(), digest);
    // Through one piece of scratch, each piece handed on as it is checked.
    std::vector<std::uint8_t> scratch(kCrcPiece);
    std::string handed;
    crc = 1;
    const long long checked = c.offset == 0
                                  ? CrcFromStart(file, c.asked, scratch.data(), &crc, &error, &sha)
                                  : CrcAt(
                                        file, c.offset, c.asked, scratch.data(), &crc, &error,
                                        [&handed](const std::uint8_t* piece, std::size_t size) {
                                          handed.append(reinterpret_cast<const char*>(piece), size);
                                          return true;
                                        },
                                        &sha);
    ASSERT_EQ(checked, count);
    EXPECT_EQ(crc, Crc(expected));
    EXPECT_EQ(sha.Finish(), digest);
    if (c.offset != 0) {
      EXPECT_EQ(handed, expected);
    }
  }
}

}  // namespace
}  // namespace zip
