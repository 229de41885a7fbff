/*
 * Checks the size and date texts against fixed tables of expected strings. Cases sit on the
 * rounding edges, on unit changes and at both ends of the 64-bit range. The record-based tests
 * build a FoundFile from whole 64-bit values, so joining the two halves is tested along with the
 * formatting.
 */
#include "catalogue/file_texts.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/file_time.h"

namespace catalogue {

namespace {

using namespace std::chrono_literals;
using std::chrono::August;
using std::chrono::February;
using std::chrono::January;
using test_support::FileTicks;

// Splits both values as the record stores them, low half first in the time's initializer. Swapping
// those two would break each date case but the zero one.
FoundFile WithSizeAndTime(std::uint64_t size, std::uint64_t ticks) {
  FoundFile file;
  file.nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
  file.nFileSizeLow = static_cast<std::uint32_t>(size);
  file.ftLastWriteTime = {static_cast<std::uint32_t>(ticks),
                          static_cast<std::uint32_t>(ticks >> 32)};
  return file;
}

// Raised to the next whole kilobyte: a small file never shows as empty.
TEST(FileTextsTest, SizeInWholeKilobytesRaised) {
  struct Case {
    std::uint64_t size;
    std::u16string text;
  } const cases[] = {{0, u"0K"},
                     {1, u"1K"},
                     {284, u"1K"},
                     {1024, u"1K"},
                     {1025, u"2K"},
                     {5u << 20, u"5120K"},
                     {(5u << 20) + 1, u"5121K"},
                     {std::uint64_t{3} << 40, u"3221225472K"},  // beyond 32 bits
                     {UINT64_MAX, u"18014398509481984K"}};
  // The time is irrelevant here and stays 0. The largest size gives 2^64 / 1024 = 2^54, which
  // shows that raising does not wrap round to 0.
  for (const Case& c : cases) EXPECT_EQ(SizeText(WithSizeAndTime(c.size, 0)), c.text);
}

TEST(FileTextsTest, ShortByteSizeInTheLargestUnitThatKeepsItAtLeastOne) {
  const struct {
    std::uint64_t bytes;
    std::u16string text;
  } cases[] = {{0, u"0 KB"},
               {1, u"1 KB"},
               {1024, u"1 KB"},
               {(1u << 20) - 1, u"1024 KB"},
               {1u << 20, u"1.0 MB"},
               {3355443, u"3.2 MB"},
               {10433332, u"10 MB"},  // 9.95 MB rounds to 10, not "10.0"
               {333447168, u"318 MB"},
               {std::uint64_t{3} << 29, u"1.5 GB"},
               {std::uint64_t{5} << 40, u"5120 GB"}};
  // One byte under 1 MiB still reads "1024 KB", because the unit is chosen from the bytes before
  // rounding. Gigabytes are the last unit, hence "5120 GB".
  for (const auto& c : cases) EXPECT_EQ(ShortByteSizeText(c.bytes), c.text) << c.bytes;
}

TEST(FileTextsTest, ByteSizeWithThousandsSeparated) {
  EXPECT_EQ(ByteSizeText(0), u"0 字节");
  EXPECT_EQ(ByteSizeText(999), u"999 字节");
  EXPECT_EQ(ByteSizeText(1000), u"1,000 字节");
  EXPECT_EQ(ByteSizeText(12582914), u"12,582,914 字节");
  EXPECT_EQ(ByteSizeText(UINT64_MAX), u"18,446,744,073,709,551,615 字节");
}

TEST(FileTextsTest, DateInUtcWithoutLeadingZeros) {
  struct Case {
    std::uint64_t ticks;
    std::u16string text;
  } const cases[] = {
      {FileTicks(2009y / August / 6, 9h, 5min), u"2009-8-6 9:5"},
      {FileTicks(2024y / January / 1), u"2024-1-1 0:0"},
      {FileTicks(2000y / February / 29, 23h, 59min, 59s), u"2000-2-29 23:59"},  // leap day
      {0, u"1601-1-1 0:0"},
  };
  // Zero ticks check the way back before 1970, where the day count is negative.
  for (const Case& c : cases) EXPECT_EQ(DateText(WithSizeAndTime(0, c.ticks)), c.text);
}

}  // namespace

}  // namespace catalogue
