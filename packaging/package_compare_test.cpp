// check PACKAGE FOLDER's comparison: packages that differ from the fresh one in one way each, made
// by the writer (or patched where the writer cannot make the difference), and the findings that
// name them.
#include "packaging/package_compare.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/text.h"
#include "zip/package_reader.h"
#include "zip/zip_writer.h"
#include "zip/zip_writer_test_support.h"

namespace packaging {
namespace {

using namespace std::string_view_literals;
namespace fs = std::filesystem;
using zip::ZipWriter;
using zip::ZipWriterOptions;
using zip::ZipWriterTest;

struct MemoryFile {
  std::string name;
  std::string content;
  std::time_t modified = 1249549500;
};

std::vector<MemoryFile> Files() {
  return {{"vyxPluginInfo.xml", "<qbnplugin/>"},
          {"demo/a.txt", zip::TextBytes(3000, 1)},
          {"demo/b.txt", zip::TextBytes(5000, 2)},
          {"demo/c.bin", zip::RandomBytes(4000, 3)}};
}

class PackageCompareTest : public zip::ZipWriterTest {
 protected:
  std::string Pack(const std::vector<MemoryFile>& files, std::size_t pieceSize = 1u << 20) {
    const fs::path archive = m_folder / "package.zip";
    zip::ZipWriterOptions options;
    options.pieceSize = pieceSize;
    auto writer = zip::ZipWriter::Create(U16(archive), options);
    EXPECT_NE(writer, nullptr);
    if (!writer) return {};
    for (const MemoryFile& file : files) {
      EXPECT_TRUE(
          writer->AddEntryFromMemory(platform::Utf8ToUtf16(file.name), file.content, file.modified)
              .ok());
    }
    EXPECT_TRUE(writer->Close().ok());
    return test_support::ReadFile(archive);
  }
};

std::vector<std::string> Compare(const std::string& package, const std::string& fresh) {
  return ComparePackages(package, zip::ReadPackage(package), fresh, zip::ReadPackage(fresh));
}

std::string Finding(const std::string& entry, const std::string& what) {
  return "\"demo/" + entry + "\": " + what + " from what pack would write now";
}

TEST_F(PackageCompareTest, NamesEachEntryThatDiffersWithAllThatDiffers) {
  const std::string fresh = Pack(Files());
  struct Case {
    const char* name;
    std::vector<MemoryFile> package;
    std::vector<std::string> findings;
  };
  std::vector<MemoryFile> changed = Files(), touched = Files(), forged = Files(), moved = Files(),
                          both = Files(), added = Files(), removed = Files();
  changed[2].content[100] ^= 0x01;
  touched[3].modified += 2;
  // Other content of the same size and CRC-32.
  forged[2].content[100] ^= 0x01;
  zip::ForgeCrc(forged[2].content, 200, zip::Crc(Files()[2].content));
  std::swap(moved[2], moved[3]);
  both[1].content += "more";
  both[1].modified -= 60;
  added.push_back({"demo/d.txt", "new"});
  removed.pop_back();
  const std::vector<Case> cases = {
      {"Same", Files(), {}},
      {"Content", changed, {Finding("b.txt", "its content differs")}},
      {"ForgedToTheSameSizeAndCrc", forged, {Finding("b.txt", "its content differs")}},
      {"Time", touched, {Finding("c.bin", "its time differs")}},
      // Of the two swapped, one is named: the longest run in the same order stays.
      {"Position", moved, {Finding("c.bin", "its position differs")}},
      {"TimeAndContent", both, {Finding("a.txt", "its time and content differ")}},
      {"NoLongerPacked", added, {"\"demo/d.txt\": no longer in what pack would write"}},
      {"Added", removed, {"\"demo/c.bin\": added since the package was made"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compare(Pack(c.package), fresh), c.findings);
  }
}

TEST_F(PackageCompareTest, NamesOtherSettingsHeadersAndEndRecords) {
  const std::string fresh = Pack(Files());
  // Other writer settings give every entry another settings field.
  const std::vector<std::string> settings = Compare(Pack(Files(), 1u << 19), fresh);
  ASSERT_EQ(settings.size(), Files().size());
  EXPECT_EQ(settings[1], Finding("a.txt", "its settings differ"));

  const auto patched = [&](std::size_t at, char change) {
    std::string bytes = fresh;
    bytes[at] ^= change;
    return Compare(bytes, fresh);
  };
  const zip::PackageReading reading = zip::ReadPackage(fresh);
  const zip::PackageEntry& a = reading.entries[1];
  const std::size_t record = fresh.find("PK\x01\x02", reading.directoryOffset + 4);
  // The UTF-8 flag of a.txt's local header; its external attributes in the central record; a
  // digest byte of its settings field, its data left alone.
  EXPECT_EQ(patched(static_cast<std::size_t>(a.localOffset) + 7, 0x08),
            std::vector{Finding("a.txt", "its name differs")});
  EXPECT_EQ(patched(record + 40, 0x01), std::vector{Finding("a.txt", "its settings differ")});
  const std::size_t digest = fresh.find("FB\x24\x00"sv, record) + 8;
  EXPECT_EQ(patched(digest, 0x01), std::vector{Finding("a.txt", "its settings differ")});
  // A comment after the end record: outside every entry.
  std::string commented = fresh;
  commented[commented.size() - 2] = 3;
  commented += "abc";
  EXPECT_EQ(Compare(commented, fresh),
            std::vector<std::string>{
                "the package's bytes outside its entries differ from what pack would write now"});
}

// Whatever byte differs, or however short the package was cut, something is named, and the
// damaged package is read without harm.
TEST_F(PackageCompareTest, EveryDifferenceIsNamed) {
  const std::string fresh = Pack(Files());
  for (std::size_t at = 0; at < fresh.size(); at += 3) {
    std::string bytes = fresh;
    bytes[at] ^= 0x41;
    EXPECT_FALSE(Compare(bytes, fresh).empty()) << at;
  }
  for (std::size_t size = 0; size < fresh.size(); size += 97) {
    EXPECT_FALSE(Compare(fresh.substr(0, size), fresh).empty()) << size;
  }
}

}  // namespace
}  // namespace packaging
