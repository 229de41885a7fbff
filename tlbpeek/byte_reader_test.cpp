/*
 * Checks that the reader decodes little-endian values, keeps its position on failure and rejects
 * extreme offsets and counts. The tests share six ascending bytes, so a decoded value shows which
 * bytes it came from and in what order.
 */
#include "tlbpeek/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tlbpeek {
namespace {

const std::vector<std::uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

TEST(ByteReaderTest, ReadsLittleEndianAndAdvances) {
  ByteReader reader(kBytes);
  std::uint16_t half = 0;
  std::uint32_t word = 0;
  ASSERT_TRUE(reader.ReadU16(&half));
  ASSERT_TRUE(reader.ReadU32(&word));
  EXPECT_EQ(half, 0x0201);
  EXPECT_EQ(word, 0x06050403U);
  EXPECT_EQ(reader.Remaining(), 0U);
}

TEST(ByteReaderTest, ShortReadFailsWithoutMoving) {
  ByteReader reader(kBytes);
  ASSERT_TRUE(reader.Seek(3));
  // A marker value, to show that a failed read leaves the output alone.
  std::uint32_t word = 0xAAAAAAAA;
  EXPECT_FALSE(reader.ReadU32(&word));
  EXPECT_EQ(word, 0xAAAAAAAAU);
  EXPECT_EQ(reader.Offset(), 3U);
  std::span<const std::uint8_t> bytes;
  EXPECT_FALSE(reader.ReadBytes(4, &bytes));
  // Three bytes remain from offset 3, so this fits only if the failed reads did not move the
  // position.
  EXPECT_TRUE(reader.ReadBytes(3, &bytes));
}

TEST(ByteReaderTest, HugeOffsetsAndCountsDoNotWrapAround) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  ByteReader reader(kBytes);
  ByteReader sub;
  EXPECT_FALSE(reader.Seek(kMax));
  EXPECT_FALSE(reader.Skip(kMax));
  // The sum of 2 and kMax would wrap to 1 and seem to lie inside the six bytes.
  EXPECT_FALSE(reader.Contains(2, kMax));
  EXPECT_FALSE(reader.Contains(kMax, 2));
  EXPECT_FALSE(reader.SubReader(1, kMax, &sub));
  EXPECT_TRUE(reader.Seek(kBytes.size()));  // the end is a valid position
  EXPECT_TRUE(reader.SubReader(2, 4, &sub));
  std::uint32_t word = 0;
  ASSERT_TRUE(sub.ReadU32(&word));
  EXPECT_EQ(word, 0x06050403U);
}

}  // namespace
}  // namespace tlbpeek
