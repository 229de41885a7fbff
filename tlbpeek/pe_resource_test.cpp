/*
 * Tests the resource lookup and the header summary on 32-bit and 64-bit fixtures, both intact and
 * damaged. FoundMagic reduces a lookup to a short string, so a test can tell which library format
 * was found or that there was none. PeLayout locates the header fields that the damage cases
 * overwrite. Cutting the files at many lengths checks that truncated images are refused.
 */
#include "tlbpeek/pe_resource.h"

#include <gtest/gtest.h>

#include <functional>

#include "tlbpeek/test_fixtures.h"

namespace tlbpeek {
namespace {

struct PeLayout {
  // The optional header follows the 4-byte signature and the 20-byte file header. The directories
  // start 96 or 112 bytes into it, 8 bytes each, and the resource entry has index 2. For a 64-bit
  // image with its signature at 0x80 that gives 0x98 + 112 + 16 = 0x118.
  explicit PeLayout(const std::vector<std::uint8_t>& bytes) {
    pe = GetU32(bytes, 0x3C);
    optional = pe + 24;
    bool plus = GetU16(bytes, optional) == 0x20B;
    resourceEntry = optional + (plus ? 112 : 96) + 2 * 8;
  }
  std::size_t pe;
  std::size_t optional;
  std::size_t resourceEntry;  // the resource directory's RVA, then its size
};

// "short" keeps a resource of under 4 bytes apart from a missing one, and keeps the string from
// reading past the view.
std::string FoundMagic(const std::vector<std::uint8_t>& file, std::uint32_t id) {
  std::span<const std::uint8_t> data;
  if (!FindTypeLibResource(file, id, &data)) return "none";
  if (data.size() < 4) return "short";
  return std::string(reinterpret_cast<const char*>(data.data()), 4);
}

TEST(PeResourceTest, FindsNumberedTypeLibrariesInBothImageKinds) {
  for (const char* name : {"good/two32.dll", "good/two64.dll"}) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> file = ReadFixture(name);
    EXPECT_EQ(FoundMagic(file, 1), "MSFT");
    EXPECT_EQ(FoundMagic(file, 2), "MSFT");
    // Ids on both sides of the stored 1 and 2 must miss, so the lookup does not settle for a
    // neighbour.
    EXPECT_EQ(FoundMagic(file, 3), "none");
    EXPECT_EQ(FoundMagic(file, 0), "none");
  }
  EXPECT_EQ(FoundMagic(ReadFixture("good/sltg32.dll"), 1), "SLTG");
  EXPECT_EQ(FoundMagic(ReadFixture("good/classes64.exe"), 1), "MSFT");
  EXPECT_EQ(FoundMagic(ReadFixture("bad/noresource64.dll"), 1), "none");
}

struct Corruption {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&, const PeLayout&)> apply;
};

TEST(PeResourceTest, MalformedImagesFindNothing) {
  // For "too few directories", stepping back two entries and 4 more bytes from the resource entry
  // reaches the directory count. Setting it to 2 leaves indexes 0 and 1, so the resource directory
  // no longer exists.
  const Corruption cases[] = {
      {"header pointer past the file", [](auto& b, auto&) { PutU32(b, 0x3C, 0xFFFFFFF0); }},
      {"signature", [](auto& b, const PeLayout& l) { b[l.pe] = 'X'; }},
      {"section count past the file",
       [](auto& b, const PeLayout& l) { PutU16(b, l.pe + 6, 0xFFFF); }},
      {"optional header past the file",
       [](auto& b, const PeLayout& l) { PutU16(b, l.pe + 20, 0xFFFF); }},
      {"optional header magic", [](auto& b, const PeLayout& l) { PutU16(b, l.optional, 0x107); }},
      {"too few directories",
       [](auto& b, const PeLayout& l) { PutU32(b, l.resourceEntry - 2 * 8 - 4, 2); }},
      {"resource tree outside every section",
       [](auto& b, const PeLayout& l) { PutU32(b, l.resourceEntry, 0x7FFFFF00); }},
      {"resource tree longer than its section",
       [](auto& b, const PeLayout& l) { PutU32(b, l.resourceEntry + 4, 0xFFFFFFFF); }},
  };
  for (const char* name : {"good/two32.dll", "good/two64.dll"}) {
    const std::vector<std::uint8_t> good = ReadFixture(name);
    ASSERT_FALSE(good.empty());
    for (const Corruption& corruption : cases) {
      SCOPED_TRACE(std::string(name) + ": " + corruption.name);
      std::vector<std::uint8_t> bytes = good;
      // The offsets come from the intact image, and each case damages a fresh copy.
      corruption.apply(bytes, PeLayout(good));
      EXPECT_EQ(FoundMagic(bytes, 1), "none");
    }
    // Cut anywhere before the libraries end, the image yields no library.
    for (std::size_t length = 0; length < 0x500; length += 7) {
      // A step of 7 makes the cuts fall at varying places within the 2-, 4- and 8-byte fields.
      std::vector<std::uint8_t> bytes(good.begin(), good.begin() + length);
      EXPECT_EQ(FoundMagic(bytes, 1), "none") << length;
    }
  }
}

// The fixtures are linked without any library, so their import tables are
// empty; real imports are read from the Windows build's own executables.
TEST(PeResourceTest, SummaryNamesMachineAndSubsystem) {
  const struct {
    const char* name;
    std::uint16_t machine;
  } cases[] = {
      {"good/two32.dll", 0x14C}, {"good/two64.dll", 0x8664}, {"good/classes64.exe", 0x8664}};
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.name);
    const std::vector<std::uint8_t> good = ReadFixture(expected.name);
    PeImageSummary summary;
    ASSERT_TRUE(ReadPeImageSummary(good, &summary));
    EXPECT_EQ(summary.machine, expected.machine);
    EXPECT_EQ(summary.subsystem, 3);
    EXPECT_TRUE(summary.importedModules.empty());
    // These cuts all end within the first 0x200 bytes, and each must make the summary fail as a
    // whole.
    for (std::size_t length = 0; length < 0x200; length += 5) {
      std::vector<std::uint8_t> bytes(good.begin(), good.begin() + length);
      EXPECT_FALSE(ReadPeImageSummary(bytes, &summary)) << length;
    }
    std::vector<std::uint8_t> bytes = good;
    const PeLayout layout(good);
    // The import entry has index 1, so it sits 8 bytes before the resource entry. The address must
    // be nonzero, since zero would count as having no imports and succeed.
    PutU32(bytes, layout.resourceEntry - 8, 0x7FFFFF00);  // the import table's address
    EXPECT_FALSE(ReadPeImageSummary(bytes, &summary));
  }
}

}  // namespace
}  // namespace tlbpeek
