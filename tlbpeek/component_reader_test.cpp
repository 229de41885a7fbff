/*
 * Holds ReadComponent to its contract by turning the facts it returns into one line of text and
 * comparing that with an expected line. Bytes come from fixture files, from fixtures with a few
 * fields overwritten, or from an image assembled in memory. Layout and Exports locate the fields
 * to overwrite by walking the PE headers themselves, so the patches do not lean on the reader
 * under test. Patches are made on a fresh copy, and offsets are taken while the headers are still
 * intact, because a forged header would mislead the lookup.
 */
#include "tlbpeek/component_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "tlbpeek/test_fixtures.h"

namespace tlbpeek {
namespace {

// Class ids the fixtures were built with, in the lower-case braced form that the reader reports.
// Expected lines embed them, so they must match letter for letter.
constexpr const char* kSeveral = "{3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37}";
constexpr const char* kLeadingZeros = "{00000001-0002-0003-0405-00000000000a}";
constexpr const char* kSltg = "{0000beef-0001-0002-0003-000000000004}";

// The facts in one line each, so that a table row states them whole and a failure shows them.
std::string Describe(const ComponentFacts& facts) {
  std::ostringstream out;
  auto library = [&out](const TypeLibraryFacts& l) {
    // A standalone library has id 0 and so prints as "tlb0". A readable library without a class
    // adds nothing after the number, which keeps it distinct from ":corrupt".
    out << " tlb" << l.resourceId << (l.readable ? "" : ":corrupt")
        << (l.firstClassId.empty() ? "" : ":" + l.firstClassId);
  };
  switch (facts.kind) {
    case ComponentKind::kNone:
      return "none";
    case ComponentKind::kMalformedPe:
      return "malformed";
    case ComponentKind::kTypeLibrary:
      out << "library";
      library(facts.library);
      return out.str();
    // Leaves the switch for the longer image line below; the other kinds have already returned.
    case ComponentKind::kPeImage:
      break;
  }
  // The order is fixed: machine, dll or exe, com, modules in table order, then libraries. Expected
  // strings must follow it, for example "x64 dll com KERNEL32.dll tlb1:{...}".
  const PeImageFacts& image = facts.image;
  out << MachineName(image) << (image.isDll ? " dll" : " exe") << (image.isComServer ? " com" : "");
  for (const std::string& module : image.imports) out << " " << module;
  for (const TypeLibraryFacts& l : image.typeLibraries) library(l);
  return out.str();
}

std::string DescribeBytes(const std::vector<std::uint8_t>& bytes) {
  return Describe(ReadComponent(bytes));
}

TEST(ComponentReaderTest, TellsWhatEachSampleIs) {
  const struct {
    const char* name;
    std::string facts;
  } cases[] = {
      {"good/two32.dll", std::string("x86 dll tlb1:") + kSeveral + " tlb2:" + kLeadingZeros},
      {"good/two64.dll", std::string("x64 dll tlb1:") + kSeveral + " tlb2:" + kLeadingZeros},
      {"good/classes64.exe", std::string("x64 exe tlb1:") + kSeveral},
      {"good/sltg32.dll", std::string("x86 dll tlb1:") + kSltg},
      {"bad/noresource64.dll", "x64 dll"},
      {"component/server64.dll",
       std::string("x64 dll com KERNEL32.dll OLEAUT32.dll tlb1:") + kSeveral},
      {"component/server32_notlb.dll", "x86 dll com KERNEL32.dll OLEAUT32.dll"},
      {"component/delay64.dll", "x64 dll KERNEL32.dll USER32.dll"},
      // Written by hand: no compiler here targets ARM64.
      {"component/server_arm64.dll",
       std::string("arm64 dll com KERNEL32.dll OLEAUT32.dll tlb1:") + kSeveral},
      {"component/hybrid_arm64ec.dll", "arm64ec dll"},
      // Resource 7 is found as well as 1; the named one is not counted.
      {"component/three32.exe", std::string("x86 exe tlb1:") + kSeveral + " tlb7:" + kLeadingZeros},
      {"good/several_classes.tlb", std::string("library tlb0:") + kSeveral},
      {"good/sltg_classes.tlb", std::string("library tlb0:") + kSltg},
      {"good/interfaces_only.tlb", "library tlb0"},
      {"bad/msft_truncated_tables.tlb", "library tlb0:corrupt"},
      {"bad/sltg_truncated_blocks.tlb", "library tlb0:corrupt"},
      {"bad/pe_truncated.dll", "malformed"},
      {"bad/import_unterminated64.dll", "malformed"},
      {"bad/sections_swapped64.dll", "malformed"},
      {"bad/mz_only.dll", "none"},
      {"bad/empty.tlb", "none"},
      {"bad/text.tlb", "none"},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.name);
    std::vector<std::uint8_t> bytes = ReadFixture(expected.name);
    // Only bad/empty.tlb may have no bytes. Without this check, a row expecting "none" would also
    // pass on a fixture that came back empty.
    ASSERT_FALSE(bytes.empty() && std::string(expected.name) != "bad/empty.tlb");
    EXPECT_EQ(DescribeBytes(bytes), expected.facts);
  }
}

// Where the headers and directories of a fixture sit, found the way a loader finds them.
struct Layout {
  explicit Layout(const std::vector<std::uint8_t>& bytes) {
    // The word at 0x3C gives the offset of the "PE\0\0" signature. The 20-byte file header follows
    // its four bytes, so the optional header starts at pe + 24.
    pe = GetU32(bytes, 0x3C);
    sectionCount = GetU16(bytes, pe + 6);
    optional = pe + 24;
    bool plus = GetU16(bytes, optional) == 0x20B;
    // The directory array starts 16 bytes later in PE32+ than in PE32, since some of the fields
    // before it are 64-bit there.
    directories = optional + (plus ? 112 : 96);
    // The section table begins where the optional header ends, and that header's size is read from
    // the file header rather than assumed.
    sections = optional + GetU16(bytes, pe + 20);
  }
  // A directory entry is an RVA followed by a size, four bytes each. The tests use 0 for exports,
  // 1 for imports, 2 for resources and 13 for delay-load.
  std::size_t Directory(std::uint32_t index) const { return directories + index * 8; }
  std::size_t Section(std::size_t index) const { return sections + index * 40; }
  // The file offset of `rva`, through the section table.
  std::size_t Offset(const std::vector<std::uint8_t>& bytes, std::uint32_t rva) const {
    for (std::size_t i = 0; i < sectionCount; ++i) {
      std::uint32_t va = GetU32(bytes, Section(i) + 12);
      std::uint32_t size = GetU32(bytes, Section(i) + 16);
      // Checking rva >= va first keeps the unsigned subtraction from wrapping. With va 0x1000,
      // size 0x400 and raw data at 0x200, rva 0x13F0 is 0x3F0 into the section and gives file
      // offset 0x5F0.
      if (rva >= va && rva - va < size) return GetU32(bytes, Section(i) + 20) + (rva - va);
    }
    ADD_FAILURE() << "rva " << rva << " is in no section";
    return 0;
  }
  std::size_t pe;
  std::size_t sectionCount;
  std::size_t optional;
  std::size_t directories;
  std::size_t sections;
};

// The export directory's name, name table and function table of a fixture.
struct Exports {
  Exports(const std::vector<std::uint8_t>& bytes, const Layout& l)
      : header(l.Offset(bytes, GetU32(bytes, l.Directory(0)))),
        names(l.Offset(bytes, GetU32(bytes, header + 32))),
        functions(l.Offset(bytes, GetU32(bytes, header + 28))),
        firstName(l.Offset(bytes, GetU32(bytes, names))) {}
  // Members are initialised in the order declared here, whatever the constructor's list says. The
  // tables are found through header, and firstName through names, so this order must stay.
  std::size_t header;
  std::size_t names;
  std::size_t functions;
  std::size_t firstName;  // "DllCanUnloadNow", then "DllGetClassObject"
};

struct Change {
  const char* what;
  const char* sample;
  // Edits the fixture's copy in place. The Layout describes the bytes as they were before the
  // edit.
  std::function<void(std::vector<std::uint8_t>&, const Layout&)> apply;
  std::string facts;
};

TEST(ComponentReaderTest, ForgedHeadersAndDirectories) {
  // What the untouched server64.dll yields. Rows that change only the machine reuse it through
  // substr(3), which drops "x64" and keeps the rest.
  const std::string server = "x64 dll com KERNEL32.dll OLEAUT32.dll tlb1:" + std::string(kSeveral);
  const Change changes[] = {
      // Machines without a compiler here: the field patched by hand.
      {"arm64", "component/server64.dll", [](auto& b, auto& l) { PutU16(b, l.pe + 4, 0xAA64); },
       "arm64" + server.substr(3)},
      {"another machine", "component/server64.dll",
       [](auto& b, auto& l) { PutU16(b, l.pe + 4, 0x01C4); }, "0x01c4" + server.substr(3)},
      {"no DLL flag", "component/server64.dll", [](auto& b, auto& l) { b[l.pe + 23] &= 0xDF; },
       "x64 exe com KERNEL32.dll OLEAUT32.dll tlb1:" + std::string(kSeveral)},
      {"section count past the file", "component/server64.dll",
       [](auto& b, auto& l) { PutU16(b, l.pe + 6, 0xFFFF); }, "malformed"},
      {"signature", "component/server64.dll", [](auto& b, auto& l) { b[l.pe + 1] = 'X'; }, "none"},
      {"sections out of order", "component/server64.dll",
       [](auto& b, auto& l) {
         // Exchanges only the virtual addresses of the first two sections; their sizes and raw
         // offsets stay as they were.
         std::uint32_t first = GetU32(b, l.Section(0) + 12);
         PutU32(b, l.Section(0) + 12, GetU32(b, l.Section(1) + 12));
         PutU32(b, l.Section(1) + 12, first);
       },
       "malformed"},
      {"import table outside every section", "component/server64.dll",
       [](auto& b, auto& l) { PutU32(b, l.Directory(1), 0x7FFFFF00); }, "malformed"},
      {"import name without its end", "component/server64.dll",
       [](auto& b, auto& l) {
         // An import descriptor is 20 bytes long and holds the RVA of its module name at offset
         // 12.
         std::size_t table = l.Offset(b, GetU32(b, l.Directory(1)));
         std::size_t name = l.Offset(b, GetU32(b, table + 12));
         // 300 letters without a zero run beyond the 259 characters allowed for a module name.
         std::fill(b.begin() + name, b.begin() + name + 300, 'k');
       },
       "malformed"},
      {"second import spelt like the first", "component/server64.dll",
       [](auto& b, auto& l) {
         std::size_t table = l.Offset(b, GetU32(b, l.Directory(1)));
         // Skips the first 20-byte descriptor to reach the name field of the second.
         std::size_t name = l.Offset(b, GetU32(b, table + 20 + 12));
         // Copies 12 characters and the ending zero, exactly the room that "OLEAUT32.dll" takes.
         // The result differs from the first import only in case, so the list keeps the first
         // spelling alone.
         std::memcpy(b.data() + name, "kernel32.DLL", 13);
       },
       "x64 dll com KERNEL32.dll tlb1:" + std::string(kSeveral)},
      {"delay-load names as addresses", "component/delay64.dll",
       [](auto& b, auto& l) {
         // The older form holds addresses: a 32-bit base keeps them in 32 bits.
         PutU32(b, l.optional + 24, 0x10000000);
         // The PE32+ image base is 64 bits wide, so its upper half must be cleared as well.
         PutU32(b, l.optional + 28, 0);
         std::size_t table = l.Offset(b, GetU32(b, l.Directory(13)));
         // A zero attributes field marks the older form of the descriptor. The name field after it
         // must then hold base plus RVA, so an RVA of 0x2000 would be stored as 0x10002000.
         PutU32(b, table, 0);
         PutU32(b, table + 4, GetU32(b, table + 4) + 0x10000000);
       },
       "x64 dll KERNEL32.dll USER32.dll"},
      {"delay-load table outside every section", "component/delay64.dll",
       [](auto& b, auto& l) { PutU32(b, l.Directory(13), 0x7FFFFF00); }, "malformed"},
      {"export name misspelt", "component/server64.dll",
       [](auto& b, auto& l) {
         Exports e(b, l);
         // "DllCanUnloadNow" takes 16 bytes with its zero, and the last letter of
         // "DllGetClassObject" is at index 16 of the name that follows.
         b[e.firstName + 16 + 16] = 'T';  // DllGetClassObjecT
       },
       "x64 dll KERNEL32.dll OLEAUT32.dll tlb1:" + std::string(kSeveral)},
      {"exported function without an address", "component/server64.dll",
       [](auto& b, auto& l) {
         Exports e(b, l);
         // The ordinal table runs parallel to the name table in 16-bit entries, so offset 2
         // belongs to the second name, DllGetClassObject. Its value is the index into the 4-byte
         // function entries.
         std::size_t ordinals = l.Offset(b, GetU32(b, e.header + 36));
         PutU32(b, e.functions + 4 * GetU16(b, ordinals + 2), 0);
       },
       "x64 dll KERNEL32.dll OLEAUT32.dll tlb1:" + std::string(kSeveral)},
      {"export name count past its section", "component/server64.dll",
       [](auto& b, auto& l) { PutU32(b, Exports(b, l).header + 24, 0x40000000); }, "malformed"},
      {"export directory outside every section", "component/server64.dll",
       [](auto& b, auto& l) { PutU32(b, l.Directory(0), 0x7FFFFF00); }, "malformed"},
      {"resource tree outside every section", "component/three32.exe",
       [](auto& b, auto& l) { PutU32(b, l.Directory(2), 0x7FFFFF00); }, "malformed"},
      {"resource count past its section", "component/three32.exe",
       [](auto& b, auto& l) {
         std::size_t root = l.Offset(b, GetU32(b, l.Directory(2)));
         // Offset 14 of a resource directory counts its entries with numeric ids; 0xFFFF entries
         // of 8 bytes would need about 512 KiB.
         PutU16(b, root + 14, 0xFFFF);
       },
       "malformed"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    std::vector<std::uint8_t> bytes = ReadFixture(change.sample);
    ASSERT_FALSE(bytes.empty());
    change.apply(bytes, Layout(bytes));
    EXPECT_EQ(DescribeBytes(bytes), change.facts);
  }
}

// The TYPELIB resources' data entries of three32.exe: (rva, size) pairs, 1 then 7.
std::vector<std::size_t> TypeLibDataEntries(const std::vector<std::uint8_t>& b, const Layout& l) {
  // Walks the three levels of the resource tree: type, id, language. Offsets inside the tree count
  // from its root, not from the image base, so they are added to root. The results are file
  // offsets of data entries, ready to be patched.
  std::uint32_t rva = GetU32(b, l.Directory(2));
  std::size_t root = l.Offset(b, rva);
  auto entries = [&](std::size_t directory) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
    // Named entries come first and numeric ones after them in a single array, so both counts are
    // added. The array follows the 16-byte directory header.
    std::size_t count = GetU16(b, directory + 12) + GetU16(b, directory + 14);
    for (std::size_t i = 0; i < count; ++i) {
      list.emplace_back(GetU32(b, directory + 16 + 8 * i), GetU32(b, directory + 20 + 8 * i));
    }
    return list;
  };
  std::vector<std::size_t> found;
  for (auto [type, typeTarget] : entries(root)) {
    if ((type & 0x80000000U) == 0) continue;  // TYPELIB is the only named type
    // The high bit of a target says that it leads to a subdirectory; it must be masked off before
    // the rest is used as an offset.
    for (auto [id, idTarget] : entries(root + (typeTarget & 0x7FFFFFFF))) {
      if (id & 0x80000000U) continue;
      auto languages = entries(root + (idTarget & 0x7FFFFFFF));
      // Takes the first language only. At this level the target is the data entry itself, so no
      // bit is masked.
      found.push_back(root + languages.front().second);
    }
  }
  return found;
}

TEST(ComponentReaderTest, ResourcesThatShareOrLeaveTheirBytes) {
  const std::vector<std::uint8_t> good = ReadFixture("component/three32.exe");
  ASSERT_FALSE(good.empty());
  const Layout layout(good);
  // The cases below index entries 0 and 1 directly, so both must be present.
  ASSERT_EQ(TypeLibDataEntries(good, layout).size(), 2u);
  {
    SCOPED_TRACE("both libraries over the whole resource section");
    std::vector<std::uint8_t> bytes = good;
    std::uint32_t rva = GetU32(bytes, layout.Directory(2));
    std::uint32_t size = GetU32(bytes, layout.Directory(2) + 4);
    // Makes sure the forgery breaks the limit it is meant to break: the two sizes together must
    // exceed the file's length. Widening to size_t keeps the doubling from wrapping in 32 bits.
    ASSERT_GT(2 * std::size_t{size}, bytes.size());
    for (std::size_t entry : TypeLibDataEntries(bytes, layout)) {
      PutU32(bytes, entry, rva);
      PutU32(bytes, entry + 4, size);
    }
    EXPECT_EQ(DescribeBytes(bytes), "malformed");
  }
  {
    SCOPED_TRACE("the same library twice");
    std::vector<std::uint8_t> bytes = good;
    std::vector<std::size_t> entries = TypeLibDataEntries(bytes, layout);
    // Shared bytes alone are no fault. Both ids now name one library, and as the sizes together
    // still fit the file's length, each is reported with the same class.
    PutU32(bytes, entries[1], GetU32(bytes, entries[0]));
    PutU32(bytes, entries[1] + 4, GetU32(bytes, entries[0] + 4));
    EXPECT_EQ(DescribeBytes(bytes), std::string("x86 exe tlb1:") + kSeveral + " tlb7:" + kSeveral);
  }
  {
    SCOPED_TRACE("a library longer than its section");
    std::vector<std::uint8_t> bytes = good;
    PutU32(bytes, TypeLibDataEntries(bytes, layout)[1] + 4, 0x7FFFFFFF);
    EXPECT_EQ(DescribeBytes(bytes), "malformed");
  }
  {
    SCOPED_TRACE("a corrupt library inside a sound image");
    std::vector<std::uint8_t> bytes = good;
    std::size_t entry = TypeLibDataEntries(bytes, layout)[1];
    PutU32(bytes, entry + 4, 200);  // the header alone, cut short
    EXPECT_EQ(DescribeBytes(bytes), std::string("x86 exe tlb1:") + kSeveral + " tlb7:corrupt");
  }
}

TEST(ComponentReaderTest, APrefixNeverTellsOtherFacts) {
  for (const char* name : {"component/server64.dll", "component/three32.exe",
                           "component/delay64.dll", "good/several_classes.tlb"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> good = ReadFixture(name);
    const std::string whole = DescribeBytes(good);
    // Steps by three bytes to keep the number of reads down while still cutting inside headers,
    // tables and names.
    for (std::size_t length = 0; length < good.size(); length += 3) {
      std::vector<std::uint8_t> bytes(good.begin(), good.begin() + length);
      std::string facts = DescribeBytes(bytes);
      // A cut image is malformed, or whole where the cut spares everything the reader reads.
      if (facts != "malformed" && facts != "none" && facts != whole) {
        // The one other answer allowed is a cut standalone library, which must start with
        // "library" and be marked corrupt. Any different image line means the reader drew facts
        // from missing bytes.
        EXPECT_EQ(facts.find("library"), 0u) << length << ": " << facts;
        EXPECT_NE(facts.find("corrupt"), std::string::npos) << length << ": " << facts;
      }
    }
  }
}

// An image made from nothing: one section, whose first bytes are the load configuration.
std::vector<std::uint8_t> HybridImage(std::uint16_t machine, std::uint32_t recordSize,
                                      std::uint64_t metadata) {
  // Headers fill the first 0x200 bytes and the section's raw data the remaining 0x400. The section
  // is mapped at 0x1000, so an RVA of 0x1000 is file offset 0x200.
  std::vector<std::uint8_t> b(0x600, 0);
  b[0] = 'M';
  b[1] = 'Z';
  PutU32(b, 0x3C, 0x80);
  std::memcpy(b.data() + 0x80, "PE\0\0", 4);
  PutU16(b, 0x84, machine);
  PutU16(b, 0x86, 1);       // one section
  PutU16(b, 0x94, 240);     // PE32+ optional header with 16 directories
  PutU16(b, 0x96, 0x2022);  // an executable DLL
  // Signature offset 0x80 plus 24. The 240 bytes of this header are 112 of fixed fields and 16
  // directories of 8, which puts the section header at 0x188.
  const std::size_t optional = 0x98;
  PutU16(b, optional, 0x20B);
  PutU32(b, optional + 24, 0x80000000);  // image base
  PutU16(b, optional + 68, 2);
  PutU32(b, optional + 108, 16);
  PutU32(b, optional + 112 + 10 * 8, 0x1000);  // load configuration
  PutU32(b, optional + 112 + 10 * 8 + 4, 0x140);
  const std::size_t section = optional + 240;
  std::memcpy(b.data() + section, ".rdata", 6);
  PutU32(b, section + 8, 0x400);
  PutU32(b, section + 12, 0x1000);
  PutU32(b, section + 16, 0x400);
  PutU32(b, section + 20, 0x200);
  // The load configuration begins with its own size, which tells a reader how many of the later
  // fields exist.
  PutU32(b, 0x200, recordSize);
  // The hybrid metadata pointer is a 64-bit address at offset 200, written here as two halves. It
  // includes the image base: 0x80001100 is RVA 0x1100, inside the section.
  PutU32(b, 0x200 + 200, static_cast<std::uint32_t>(metadata));
  PutU32(b, 0x200 + 204, static_cast<std::uint32_t>(metadata >> 32));
  return b;
}

TEST(ComponentReaderTest, HybridMetadataMakesAnX64ImageArm64EC) {
  // Built by hand: no compiler here targets ARM64.
  EXPECT_EQ(DescribeBytes(HybridImage(0x8664, 0x140, 0x80001100)), "arm64ec dll");
  EXPECT_EQ(DescribeBytes(HybridImage(0x8664, 0x140, 0)), "x64 dll");
  // A record too old to have the field: what lies there is something else.
  EXPECT_EQ(DescribeBytes(HybridImage(0x8664, 0x94, 0x80001100)), "x64 dll");
  // An ARM64 image with the metadata is ARM64X, which runs as arm64.
  EXPECT_EQ(DescribeBytes(HybridImage(0xAA64, 0x140, 0x80001100)), "arm64 dll");
  std::vector<std::uint8_t> outside = HybridImage(0x8664, 0x140, 0x80001100);
  // The section ends at RVA 0x1400, so only 16 bytes remain for a record that claims 0x140. RVA
  // 0x13F0 is file offset 0x5F0, where the next line writes that size.
  PutU32(outside, 0x98 + 112 + 10 * 8, 0x13F0);  // the record runs off its section
  PutU32(outside, 0x5F0, 0x140);
  EXPECT_EQ(DescribeBytes(outside), "malformed");
  // Raw data 256 bytes short of 4 GiB: the record 0x300 into the section lies past the file, though
  // in 32 bits the sum wraps round to the record at 0x200.
  std::vector<std::uint8_t> wrapped = HybridImage(0x8664, 0x140, 0x80001100);
  PutU32(wrapped, 0x98 + 112 + 10 * 8, 0x1300);
  PutU32(wrapped, 0x98 + 240 + 20, 0xFFFFFF00);
  EXPECT_EQ(DescribeBytes(wrapped), "malformed");

  // The stored code is left at 0 here, so the name can come only from the enum. For kOther the
  // code is printed instead, padded to four hex digits.
  PeImageFacts image;
  image.machine = PeMachine::kArm64EC;
  EXPECT_EQ(MachineName(image), "arm64ec");
  image.machine = PeMachine::kOther;
  image.machineCode = 0x1C4;
  EXPECT_EQ(MachineName(image), "0x01c4");
}

TEST(ComponentReaderTest, ANonImageIsJudgedByItsFirstBytes) {
  // A large file of another kind: the answer comes from its start alone.
  std::vector<std::uint8_t> bytes(8 << 20, 'M');
  EXPECT_EQ(DescribeBytes(bytes), "none");
  // The header pointer at 0x3C is still four 'M' bytes, 0x4D4D4D4D, far past the end of these 8
  // MiB.
  bytes[1] = 'Z';  // "MZ" with no "PE" where the header points
  EXPECT_EQ(DescribeBytes(bytes), "none");
}

}  // namespace
}  // namespace tlbpeek
