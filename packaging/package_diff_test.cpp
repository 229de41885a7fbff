// diff's comparison over readings made by hand: which entries count as added, removed and
// changed, the versions and the totals. The end-to-end test reads real packages.
#include "packaging/package_diff.h"

#include <string>

#include "gtest/gtest.h"

namespace packaging {
namespace {

// The start of the content matters for the descriptor alone, so other entries leave it empty.
zip::PackageEntry Entry(std::string name, std::uint32_t crc, std::uint64_t size,
                        std::uint64_t compressed, std::string start = {}) {
  zip::PackageEntry entry;
  entry.name = std::move(name);
  entry.crc = crc;
  entry.size = size;
  entry.compressedSize = compressed;
  entry.start = std::move(start);
  return entry;
}

// A minimal descriptor in which only the version varies, so that the version read back can be told
// apart between the two readings.
std::string Descriptor(const char* version) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qbnplugin><property id=\"x\" "
             "version=\"") +
         version + "\" type=\"t\" name=\"n\"/></qbnplugin>\n";
}

TEST(PackageDiffTest, SortsEntriesIntoAddedRemovedAndChanged) {
  zip::PackageReading before, after;
  // Each name tells the entry's part in the test. The second p/twice.txt differs from the first in
  // CRC and size, so it would show up as a difference if repeats were compared.
  before.entries = {Entry("vyxPluginInfo.xml", 1, 100, 80, Descriptor("1.0")),
                    Entry("p/same.txt", 2, 10, 5),
                    Entry("p/crc.txt", 3, 10, 5),
                    Entry("p/size.txt", 4, 10, 5),
                    Entry("p/gone.txt", 5, 7, 7),
                    Entry("p/Case.txt", 6, 1, 1),
                    Entry("p/twice.txt", 7, 1, 1),
                    Entry("p/twice.txt", 8, 2, 2)};
  // The order differs from the old package's on purpose: p/size.txt comes before p/crc.txt here,
  // yet the result must list p/crc.txt first, as the old package does. p/same.txt keeps its CRC
  // and size and changes its compressed size from 5 to 9, which must not be reported.
  after.entries = {Entry("vyxPluginInfo.xml", 9, 100, 80, Descriptor("1.1")),
                   Entry("p/new.txt", 10, 20, 12),
                   Entry("p/size.txt", 4, 11, 5),
                   Entry("p/crc.txt", 33, 10, 6),
                   Entry("p/same.txt", 2, 10, 9),
                   Entry("p/case.txt", 6, 1, 1),
                   Entry("p/twice.txt", 7, 1, 1)};
  const PackageDiff diff = DiffPackages(before, 1000, after, 1200);
  using Kind = EntryDifference::Kind;
  struct Expected {
    Kind kind;
    std::string name;
    std::uint64_t oldSize, newSize, oldCompressed, newCompressed;
  };
  // A descriptor whose bytes change is a changed entry; a compressed size alone is no change;
  // names differ by case are two names; only the first of a name stored twice counts.
  const std::vector<Expected> expected = {{Kind::kChanged, "vyxPluginInfo.xml", 100, 100, 80, 80},
                                          {Kind::kChanged, "p/crc.txt", 10, 10, 5, 6},
                                          {Kind::kChanged, "p/size.txt", 10, 11, 5, 5},
                                          {Kind::kRemoved, "p/gone.txt", 7, 0, 7, 0},
                                          {Kind::kRemoved, "p/Case.txt", 1, 0, 1, 0},
                                          {Kind::kAdded, "p/new.txt", 0, 20, 0, 12},
                                          {Kind::kAdded, "p/case.txt", 0, 1, 0, 1}};
  // Stops the test before the loop can index past the end of the shorter list.
  ASSERT_EQ(diff.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const EntryDifference& got = diff.entries[i];
    EXPECT_EQ(got.kind, expected[i].kind);
    EXPECT_EQ(got.name, expected[i].name);
    EXPECT_EQ(got.oldSize, expected[i].oldSize);
    EXPECT_EQ(got.newSize, expected[i].newSize);
    EXPECT_EQ(got.oldCompressed, expected[i].oldCompressed);
    EXPECT_EQ(got.newCompressed, expected[i].newCompressed);
  }
  EXPECT_EQ(diff.oldVersion, "1.0");
  EXPECT_EQ(diff.newVersion, "1.1");
  // Both entries named p/twice.txt count in the totals, although the comparison uses just the
  // first.
  EXPECT_EQ(diff.oldTotals.entries, 8u);
  // 100 + 10 + 10 + 10 + 7 + 1 + 1 + 2, with both p/twice.txt entries in the sum.
  EXPECT_EQ(diff.oldTotals.bytes, 141u);
  EXPECT_EQ(diff.oldTotals.compressedBytes, 106u);
  EXPECT_EQ(diff.oldTotals.fileSize, 1000u);
  EXPECT_EQ(diff.newTotals.entries, 7u);
  // 100 + 20 + 11 + 10 + 10 + 1 + 1.
  EXPECT_EQ(diff.newTotals.bytes, 153u);
  EXPECT_EQ(diff.newTotals.fileSize, 1200u);
}

// Two ways to have no version: no entry with the descriptor's name, and one whose text breaks off
// before any attribute. Both must give nullopt, not an empty string.
TEST(PackageDiffTest, VersionIsAbsentWithoutAReadableDescriptor) {
  zip::PackageReading none, broken, empty;
  none.entries = {Entry("p/a.txt", 1, 1, 1)};
  broken.entries = {Entry("vyxPluginInfo.xml", 1, 5, 5, "<qbnp")};
  EXPECT_EQ(DiffPackages(none, 0, broken, 0).oldVersion, std::nullopt);
  EXPECT_EQ(DiffPackages(none, 0, broken, 0).newVersion, std::nullopt);
  // Two empty readings are valid input and give an empty difference with zero totals.
  const PackageDiff diff = DiffPackages(empty, 0, empty, 0);
  EXPECT_TRUE(diff.entries.empty());
  EXPECT_EQ(diff.newTotals.entries, 0u);
}

TEST(PackageDiffTest, GrowthInPercent) {
  EXPECT_DOUBLE_EQ(GrowthPercent(200, 250), 25.0);
  EXPECT_DOUBLE_EQ(GrowthPercent(200, 100), -50.0);
  // Growth from nothing has no percentage; 0 is returned in place of a division by zero.
  EXPECT_DOUBLE_EQ(GrowthPercent(0, 100), 0.0);
  EXPECT_DOUBLE_EQ(GrowthPercent(7, 7), 0.0);
}

}  // namespace
}  // namespace packaging
