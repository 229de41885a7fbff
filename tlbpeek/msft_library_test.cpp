/*
 * Tests the "MSFT" reader on good fixtures and on copies damaged one field at a time. The good
 * ones check kinds, identifiers and order through DescribeAll. For the damaged ones, MsftLayout
 * works out where the fields sit, a small function overwrites one of them, and OpenAndDescribe
 * must report kInvalidDataRead.
 */
#include "tlbpeek/msft_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "tlbpeek/library_test_util.h"
#include "tlbpeek/test_fixtures.h"

namespace tlbpeek {
namespace {

// Where the parts of a library in the current layout sit, read from its header.
struct MsftLayout {
  // Trusts the header it reads, so it is built from an undamaged fixture. With the help flag and 3
  // descriptions the directory is at 84 + 4 + 12 = 100, and the GUID segment's entry, the sixth of
  // 16 bytes each, at 180.
  explicit MsftLayout(const std::vector<std::uint8_t>& bytes) {
    count = GetU32(bytes, 0x20);
    directory = 0x54 + ((GetU32(bytes, 0x14) & 0x100) ? 4 : 0) + 4 * count;
    typeInfos = GetU32(bytes, directory);
    guids = GetU32(bytes, directory + 5 * 16);
  }
  std::size_t count;
  std::size_t directory;
  std::size_t typeInfos;
  std::size_t guids;
};

TEST(MsftLibraryTest, ReadsEveryKindInIndexOrder) {
  std::unique_ptr<ITypeLib> library;
  ASSERT_EQ(OpenMsftLibrary(std::make_shared<const std::vector<std::uint8_t>>(
                                ReadFixture("good/kinds_before_class.tlb")),
                            &library),
            kOk);
  std::vector<std::string> lines;
  ASSERT_EQ(DescribeAll(*library, &lines), kOk);
  // Every other kind (enum, record, module, interface, alias, union) comes
  // before the one class, which ends the library.
  std::set<std::string> kindsBefore;
  // Writing the bound as i + 1 leaves out the last line and does not wrap when there are none. Two
  // characters are enough for a one-digit kind and its colon.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) kindsBefore.insert(lines[i].substr(0, 2));
  EXPECT_EQ(kindsBefore, (std::set<std::string>{"0:", "1:", "2:", "3:", "6:", "7:"}));
  EXPECT_EQ(lines.back(), "5:{ca5e0006-1234-4abc-8def-0123456789ab}");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "3:{c0ffee05-1234-4abc-8def-0123456789ab}"),
            lines.end());
  // A typedef has no identifier of its own and reads as the null GUID.
  EXPECT_EQ(lines.front(), "6:{00000000-0000-0000-0000-000000000000}");

  std::unique_ptr<ITypeInfo> info;
  // The count itself is the first index past the end.
  EXPECT_EQ(library->GetTypeInfo(library->GetTypeInfoCount(), &info), kElementNotFound);
}

TEST(MsftLibraryTest, LargeLibraryReachesItsLastDescriptions) {
  std::unique_ptr<ITypeLib> library;
  ASSERT_EQ(OpenMsftLibrary(
                std::make_shared<const std::vector<std::uint8_t>>(ReadFixture("good/large.tlb")),
                &library),
            kOk);
  std::vector<std::string> lines;
  ASSERT_EQ(DescribeAll(*library, &lines), kOk);
  // The size is asserted first, so that the last line checked below really lies deep in the table.
  ASSERT_GE(lines.size(), 300U);
  EXPECT_EQ(lines.back(), "5:{1a2b3c4d-ffff-4000-8000-000000000004}");
}

// `apply` changes the bytes in place, using offsets taken from the intact library.
struct Corruption {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&, const MsftLayout&)> apply;
};

TEST(MsftLibraryTest, CorruptLibrariesFailWithInvalidData) {
  const std::vector<std::uint8_t> good = ReadFixture("good/several_classes.tlb");
  ASSERT_FALSE(good.empty());
  const Corruption cases[] = {
      {"count past the file", [](auto& b, auto&) { PutU32(b, 0x20, 0x7FFFFFFF); }},
      {"negative count", [](auto& b, auto&) { PutU32(b, 0x20, 0xFFFFFFFF); }},
      {"count past the table", [](auto& b, auto&) { PutU32(b, 0x20, GetU32(b, 0x20) + 1); }},
      {"segment past the end",
       [](auto& b, const MsftLayout& l) { PutU32(b, l.directory, b.size() - 8); }},
      {"segment length wraps",
       [](auto& b, const MsftLayout& l) { PutU32(b, l.directory + 4, 0x7FFFFFFF); }},
      {"segment marker missing",
       [](auto& b, const MsftLayout& l) { PutU32(b, l.directory + 12, 0); }},
      {"table too short",
       [](auto& b, const MsftLayout& l) { PutU32(b, l.directory + 4, l.count * 0x64 - 1); }},
      {"unknown kind", [](auto& b, const MsftLayout& l) { PutU32(b, l.typeInfos, 0x0F); }},
      {"identifier past its table",
       [](auto& b, const MsftLayout& l) {
         // Leaves 8 bytes before the segment's end, so the position itself is inside but the
         // 16-byte GUID is not.
         PutU32(b, l.typeInfos + 0x2C, GetU32(b, l.directory + 5 * 16 + 4) - 8);
       }},
      {"negative identifier position",
       [](auto& b, const MsftLayout& l) { PutU32(b, l.typeInfos + 0x2C, 0xFFFFFFFE); }},
      {"identifier table absent",
       [](auto& b, const MsftLayout& l) { PutU32(b, l.directory + 5 * 16, 0xFFFFFFFF); }},
  };
  for (const Corruption& corruption : cases) {
    SCOPED_TRACE(corruption.name);
    // Each case starts from a fresh copy, so damage does not add up.
    std::vector<std::uint8_t> bytes = good;
    corruption.apply(bytes, MsftLayout(good));
    // Describing is part of the check: a bad kind or identifier position passes the opening and
    // fails only in GetTypeAttr.
    EXPECT_EQ(OpenAndDescribe(bytes, OpenMsftLibrary), kInvalidDataRead);
  }
  // The cuts leave the magic alone, a header one byte short of its 0x54 bytes, and a file that
  // ends at 0x100.
  for (std::size_t length : {4UL, 0x53UL, 0x100UL}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(OpenAndDescribe({good.begin(), good.begin() + length}, OpenMsftLibrary),
              kInvalidDataRead);
  }
}

}  // namespace
}  // namespace tlbpeek
