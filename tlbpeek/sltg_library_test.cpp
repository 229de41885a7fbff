#include "tlbpeek/sltg_library.h"

#include <gtest/gtest.h>

#include <functional>

#include "tlbpeek/library_test_util.h"
#include "tlbpeek/test_fixtures.h"

namespace tlbpeek {
namespace {

// Where the parts of a library in the older layout sit. The fixtures keep
// their blocks in entry order, so the library block is the last one.
struct SltgLayout {
  explicit SltgLayout(const std::vector<std::uint8_t>& bytes) {
    entries = GetU16(bytes, 4) - 1u;
    marker = 0x24 + 8 * entries;
    // One index name per type description; the library block has none.
    firstBlock = marker + 13 + 11 * (entries - 1) + 9;
    libraryBlock = firstBlock;
    for (std::size_t i = 0; i + 1 < entries; ++i) libraryBlock += GetU32(bytes, 0x24 + 8 * i);
    firstEntry = libraryBlock + 46 + 0x40;
    // Each directory entry of the fixture takes 46 bytes; the offset of the
    // name table follows a word after the last one.
    nameTableField = firstEntry + 46 * (entries - 1) + 2;
  }
  std::size_t entries;
  std::size_t marker;
  std::size_t firstBlock;
  std::size_t libraryBlock;
  std::size_t firstEntry;  // the library block's first directory entry
  std::size_t nameTableField;

  std::size_t BlockOffset(const std::vector<std::uint8_t>& bytes, std::size_t index) const {
    std::size_t offset = firstBlock;
    for (std::size_t i = 0; i < index; ++i) offset += GetU32(bytes, 0x24 + 8 * i);
    return offset;
  }
};

std::vector<std::string> DescribeBytes(std::vector<std::uint8_t> bytes, HRESULT* result) {
  std::unique_ptr<ITypeLib> library;
  std::vector<std::string> lines;
  *result = OpenSltgLibrary(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                            &library);
  if (!Failed(*result)) *result = DescribeAll(*library, &lines);
  return lines;
}

struct Corruption {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&, const SltgLayout&)> apply;
};

// The fixtures' layout is the one the platform's loader (as Wine implements
// it) reads: index names for the type descriptions only, and directory
// entries that end with the GUID. Each later entry and block would be read
// out of step otherwise.
TEST(SltgLibraryTest, IndexNamesOnlyForTypeDescriptionsAsTheLoaderReadsThem) {
  HRESULT result = kOk;
  EXPECT_EQ(DescribeBytes(ReadFixture("good/sltg_classes.tlb"), &result),
            (std::vector<std::string>{
                "3:{5e1f0a01-7b2c-4d3e-8f40-5a6b7c8d9e0f}",
                "0:{5e1f0a02-7b2c-4d3e-8f40-5a6b7c8d9e0f}",
                "1:{5e1f0a03-7b2c-4d3e-8f40-5a6b7c8d9e0f}",
                "4:{5e1f0a06-7b2c-4d3e-8f40-5a6b7c8d9e0f}",  // a class flagged dual
                "5:{0000beef-0001-0002-0003-000000000004}",
                "5:{5e1f0a05-7b2c-4d3e-8f40-5a6b7c8d9e0f}",
            }));
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(DescribeBytes(ReadFixture("good/sltg_interfaces.tlb"), &result),
            (std::vector<std::string>{
                "3:{71c2d301-1e4f-4a5b-9c6d-0e1f2a3b4c5d}",
                "0:{71c2d302-1e4f-4a5b-9c6d-0e1f2a3b4c5d}",
            }));
  EXPECT_EQ(result, kOk);
  // Index order follows the block chain, not the order of the block entries;
  // second names, help strings and extra bytes are stepped over.
  EXPECT_EQ(DescribeBytes(ReadFixture("good/sltg_dressed.tlb"), &result),
            (std::vector<std::string>{
                "3:{9a0b1c01-2d3e-4f50-8617-28394a5b6c7d}",
                "5:{9a0b1c02-2d3e-4f50-8617-28394a5b6c7d}",
                "5:{9a0b1c03-2d3e-4f50-8617-28394a5b6c7d}",
            }));
  EXPECT_EQ(result, kOk);

  std::unique_ptr<ITypeLib> library;
  ASSERT_EQ(OpenSltgLibrary(std::make_shared<const std::vector<std::uint8_t>>(
                                ReadFixture("good/sltg_classes.tlb")),
                            &library),
            kOk);
  std::unique_ptr<ITypeInfo> info;
  EXPECT_EQ(library->GetTypeInfo(6, &info), kElementNotFound);

  // The earlier layout, with an index name for the library block as well,
  // makes the loader run past the end of the file; here it is refused.
  DescribeBytes(ReadFixture("bad/sltg_index_name_per_block.tlb"), &result);
  EXPECT_EQ(result, kInvalidDataRead);
}

TEST(SltgLibraryTest, LibraryBlockLengthIsNotChecked) {
  const std::vector<std::uint8_t> good = ReadFixture("good/sltg_classes.tlb");
  ASSERT_FALSE(good.empty());
  const SltgLayout layout(good);
  HRESULT result = kOk;
  const std::vector<std::string> expected = DescribeBytes(good, &result);
  ASSERT_EQ(expected.size(), 6u);
  for (std::uint32_t length : {0U, 1U, 0xFFFFFFFFU}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> bytes = good;
    PutU32(bytes, 0x24 + 8 * (layout.entries - 1), length);
    EXPECT_EQ(DescribeBytes(bytes, &result), expected);
    EXPECT_EQ(result, kOk);
  }
}

// The loader checks every block while loading, so a bad one after the first
// class refuses the library rather than leaving the class to be printed.
TEST(SltgLibraryTest, BadBlockAfterTheFirstClassRefusesTheLibrary) {
  const std::vector<std::uint8_t> good = ReadFixture("good/sltg_classes.tlb");
  ASSERT_FALSE(good.empty());
  const SltgLayout layout(good);
  const std::size_t last = layout.entries - 2;  // the second class, after the first
  const Corruption cases[] = {
      {"index name differs", [&](auto& b, auto&) { b[layout.marker + 13 + 11 * last] = 'Z'; }},
      {"type header magic", [&](auto& b, auto&) { PutU16(b, layout.BlockOffset(b, last), 0); }},
  };
  for (const Corruption& corruption : cases) {
    SCOPED_TRACE(corruption.name);
    std::vector<std::uint8_t> bytes = good;
    corruption.apply(bytes, layout);
    std::unique_ptr<ITypeLib> library;
    EXPECT_EQ(OpenSltgLibrary(std::make_shared<const std::vector<std::uint8_t>>(bytes), &library),
              kInvalidDataRead);
  }
}

TEST(SltgLibraryTest, DualFlagMakesAnyKindADispatchInterface) {
  std::vector<std::uint8_t> bytes = ReadFixture("good/sltg_classes.tlb");
  ASSERT_FALSE(bytes.empty());
  const SltgLayout layout(bytes);
  const std::size_t dual = layout.BlockOffset(bytes, 3);
  const std::size_t plain = layout.BlockOffset(bytes, 4);
  ASSERT_EQ(bytes[dual + 0x1B], 0x02);
  auto line = [](std::vector<std::uint8_t> changed, std::size_t index) -> std::string {
    HRESULT result = kOk;
    std::vector<std::string> lines = DescribeBytes(std::move(changed), &result);
    return index < lines.size() ? lines[index] : "not read";
  };
  std::vector<std::uint8_t> cleared = bytes;
  cleared[dual + 0x1B] = 0;
  EXPECT_EQ(line(cleared, 3), "5:{5e1f0a06-7b2c-4d3e-8f40-5a6b7c8d9e0f}");
  std::vector<std::uint8_t> flagged = bytes;
  flagged[plain + 0x1B] |= 0x02;
  EXPECT_EQ(line(flagged, 4), "4:{0000beef-0001-0002-0003-000000000004}");
}

TEST(SltgLibraryTest, CorruptLibrariesFailWithInvalidData) {
  const std::vector<std::uint8_t> good = ReadFixture("good/sltg_classes.tlb");
  ASSERT_FALSE(good.empty());
  const Corruption cases[] = {
      {"no library block", [](auto& b, auto&) { PutU16(b, 4, 1); }},
      {"block count past the file", [](auto& b, auto&) { PutU16(b, 4, 0xFFFF); }},
      {"first block zero", [](auto& b, auto&) { PutU16(b, 0x0A, 0); }},
      {"first block past the entries",
       [](auto& b, const SltgLayout& l) { PutU16(b, 0x0A, l.entries + 1); }},
      {"chain loops on itself", [](auto& b, auto&) { PutU16(b, 0x24 + 6, 1); }},
      {"chain skips a block", [](auto& b, auto&) { PutU16(b, 0x24 + 6, 3); }},
      {"block length past the file", [](auto& b, auto&) { PutU32(b, 0x24, 0xFFFFFFFF); }},
      {"marker misspelt", [](auto& b, const SltgLayout& l) { b[l.marker + 1] = 'X'; }},
      {"index name differs", [](auto& b, const SltgLayout& l) { b[l.marker + 13] = 'Z'; }},
      {"index name offset past the file", [](auto& b, auto&) { PutU16(b, 0x24 + 4, 0xFFFF); }},
      {"type header magic", [](auto& b, const SltgLayout& l) { PutU16(b, l.firstBlock, 0x0502); }},
      {"unknown kind", [](auto& b, const SltgLayout& l) { b[l.firstBlock + 0x1D] = 9; }},
      {"type block too short", [](auto& b, auto&) { PutU32(b, 0x24, 0x21); }},
      {"library block magic", [](auto& b, const SltgLayout& l) { PutU16(b, l.libraryBlock, 0); }},
      {"index name length past the file",
       [](auto& b, const SltgLayout& l) { PutU16(b, l.firstEntry + 2, 0xFFFE); }},
      {"extra bytes past the file",
       [](auto& b, const SltgLayout& l) { PutU16(b, l.firstEntry + 20, 0xFFFF); }},
      {"name table past the file",
       [](auto& b, const SltgLayout& l) { PutU32(b, l.nameTableField, 0x10000); }},
      {"type name past the file",
       [](auto& b, const SltgLayout& l) { PutU16(b, l.firstEntry + 18, 0xFFFF); }},
  };
  for (const Corruption& corruption : cases) {
    SCOPED_TRACE(corruption.name);
    std::vector<std::uint8_t> bytes = good;
    corruption.apply(bytes, SltgLayout(good));
    EXPECT_EQ(OpenAndDescribe(bytes, OpenSltgLibrary), kInvalidDataRead);
  }
  for (const std::size_t length :
       std::initializer_list<std::size_t>{4, 0x30, 0x80, good.size() - 20}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(OpenAndDescribe({good.begin(), good.begin() + length}, OpenSltgLibrary),
              kInvalidDataRead);
  }
}

}  // namespace
}  // namespace tlbpeek
