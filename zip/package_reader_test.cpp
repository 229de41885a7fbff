/*
 * Exercises ReadPackage on one well-formed archive and on damaged copies of it. SoundArchive
 * builds the bytes through the test support writer; the small helpers locate ZIP records by
 * signature and overwrite fields in place, so a case changes only the bytes it means to. The
 * undamaged archive must give no findings, the table of damages must each give a finding with a
 * known phrase, and the last test sweeps over truncations and byte changes. The fixed offsets used
 * throughout rely on the archive having exactly two entries and its first local header at byte 0.
 */
#include "zip/package_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace {

using zip::PackageReading;
using zip::ReadPackage;

// An archive from an independent writer: two deflated entries, the first compressible.
std::string SoundArchive() {
  test_support::TempTree tree;
  const auto path = tree.Root() / "a.zip";
  // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions return without a value
  // and cannot be used in a function that returns a string.
  EXPECT_TRUE(test_support::WriteZip(
      path, {{"vyxPluginInfo.xml", std::string(4000, 'x')}, {"demo/a.txt", "hello"}}));
  return test_support::ReadFile(path);
}

// Writes little-endian, as ZIP stores its integers: 0x7fffffff becomes ff ff ff 7f. It overwrites
// without growing the string, so at + 3 must lie inside it.
void Put32(std::string* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// Searches from the back because the end record comes last. Callers add field offsets to the
// result: 8 and 10 for the entry counts, 16 for the directory offset, 20 for the comment length.
std::size_t EndRecord(const std::string& bytes) { return bytes.rfind("PK\x05\x06"); }
// The inner search finds the first central record; starting 4 bytes later steps over its signature
// so that the same record is not found again.
std::size_t SecondCentral(const std::string& bytes) {
  return bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 4);
}

// Matches a substring, so cases pin the telling phrase and not the whole wording of a finding.
bool HasFinding(const PackageReading& reading, std::string_view part) {
  for (const std::string& finding : reading.findings) {
    if (finding.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(PackageReaderTest, ASoundArchiveReadsThroughWithoutFindings) {
  // The temporary string lives until the end of this statement, which is enough: the reading keeps
  // its names and starts in strings of its own.
  const PackageReading reading = ReadPackage(SoundArchive());
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(reading.findings.empty()) << reading.findings.front();
  // Fatal, since the lines below index both entries.
  ASSERT_EQ(reading.entries.size(), 2u);
  EXPECT_EQ(reading.entries[0].name, "vyxPluginInfo.xml");
  // The 4000 bytes fit within the limit on kept content, so start holds the entry whole.
  EXPECT_EQ(reading.entries[0].start, std::string(4000, 'x'));
  EXPECT_TRUE(reading.entries[1].sound);
  EXPECT_EQ(reading.entries[1].start, "hello");
}

// Hostile archives give findings, never a crash or a read outside the bytes (run under ASan).
TEST(PackageReaderTest, HostileArchivesGiveFindings) {
  const std::string sound = SoundArchive();
  struct Case {
    const char* what;
    // Edits the copy in place and may resize it. Values are picked to reach one check: the huge
    // count writes fe ff to both count fields, giving 65534 twice, so they agree and stay below
    // 0xffff, which marks ZIP64. Likewise 0xfffffff0 stays below the ZIP64 marker 0xffffffff.
    // Plain indexes such as 6, 8 and 14 are the flags, method and CRC-32 of the first local
    // header.
    std::function<void(std::string*)> damage;
    const char* finding;
  } const cases[] = {
      {"empty", [](std::string* b) { b->clear(); }, "no end of central directory"},
      {"cut in the middle", [](std::string* b) { b->resize(b->size() / 2); }, "no end of central"},
      {"end record cut", [](std::string* b) { b->resize(b->size() - 3); }, "no end of central"},
      {"huge count",
       [](std::string* b) {
         (*b)[EndRecord(*b) + 8] = (*b)[EndRecord(*b) + 10] = '\xfe';
         (*b)[EndRecord(*b) + 9] = (*b)[EndRecord(*b) + 11] = '\xff';
       },
       "more than its central directory can hold"},
      {"directory offset past the end",
       [](std::string* b) { Put32(b, EndRecord(*b) + 16, 0x7fffffff); }, "outside the archive"},
      {"local offset past the directory",
       [](std::string* b) { Put32(b, SecondCentral(*b) + 42, 0x7ffffff0); }, "local header"},
      {"overlapping entries", [](std::string* b) { Put32(b, SecondCentral(*b) + 42, 0); },
       "overlaps"},
      {"wrong CRC", [](std::string* b) { (*b)[SecondCentral(*b) + 16] ^= 1; }, "CRC-32"},
      {"declared size too small: inflates beyond it",
       [](std::string* b) { Put32(b, b->find("PK\x01\x02") + 24, 10); }, "more than its declared"},
      {"a claim no deflate stream can make (a bomb)",
       [](std::string* b) { Put32(b, b->find("PK\x01\x02") + 24, 0xfffffff0); }, "ZIP bomb"},
      {"damaged data", [](std::string* b) { (*b)[b->find("PK\x03\x04") + 50] = '\xff'; }, ""},
      {"unknown method", [](std::string* b) { (*b)[SecondCentral(*b) + 10] = 99; }, "method 99"},
      {"encrypted", [](std::string* b) { (*b)[SecondCentral(*b) + 8] |= 1; }, "encrypted"},
      // What the local header says against its central record: 7-Zip's "Headers Error", and
      // what an unpacker reading a stream takes.
      {"local CRC-32", [](std::string* b) { (*b)[14] ^= 1; }, "disagree on the CRC-32"},
      {"local method", [](std::string* b) { (*b)[8] = 0; }, "disagree on the method"},
      {"local flags", [](std::string* b) { (*b)[6] |= 1; }, "disagree on the flags"},
      {"strong encryption",
       [](std::string* b) {
         (*b)[6] |= 0x40;
         (*b)[b->find("PK\x01\x02") + 8] |= 0x40;
       },
       "strong encryption flag"},
      {"a version unzip does not read",
       [](std::string* b) { (*b)[b->find("PK\x01\x02") + 6] = 63; }, "needs version 6.3"},
      {"a symbolic link",
       [](std::string* b) {
         (*b)[SecondCentral(*b) + 5] = 3;  // made on Unix, whose mode the attributes carry
         (*b)[SecondCentral(*b) + 41] = '\xa1';
       },
       "symbolic link"},
      {"comment past the end", [](std::string* b) { (*b)[EndRecord(*b) + 20] = 5; },
       "comment runs past the end"},
      {"bytes after the end record", [](std::string* b) { *b += "PK"; },
       "bytes follow the end record"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so damages do not add up.
    std::string bytes = sound;
    c.damage(&bytes);
    const PackageReading reading = ReadPackage(bytes);
    // Non-fatal checks, labelled with the case's name, let the remaining cases run after a
    // failure.
    EXPECT_FALSE(reading.findings.empty()) << c.what;
    EXPECT_TRUE(HasFinding(reading, c.finding)) << c.what;
  }
}

// Every prefix of a sound archive, and every single-byte change to its structures, is read
// without harm.
TEST(PackageReaderTest, EveryTruncationAndByteFlipIsSurvived) {
  const std::string sound = SoundArchive();
  // Stops short of the full size, because the whole archive is sound and would give no finding.
  for (std::size_t size = 0; size < sound.size(); ++size) {
    EXPECT_FALSE(ReadPackage(sound.substr(0, size)).findings.empty()) << size;
  }
  for (std::size_t at = 0; at < sound.size(); ++at) {
    std::string bytes = sound;
    // XOR with a nonzero constant changes the byte whatever its value: 'P' (0x50) becomes 0xF5.
    bytes[at] = static_cast<char>(bytes[at] ^ 0xA5);
    // The result is dropped on purpose: the call only has to return, whatever it finds.
    ReadPackage(bytes);
  }
}

}  // namespace
