// The writer taking entries from an earlier package (ZipWriterOptions::reuseFrom): whatever the
// earlier package holds, the archive is the same bytes as one packed afresh.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "platform/process.h"
#include "tests/support/file_time.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"
#include "zip/crc_read.h"
#include "zip/earlier_package.h"
#include "zip/package_reader.h"
#include "zip/zip_writer.h"
#include "zip/zip_writer_test_support.h"

namespace zip {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct Source {
  std::string relativePath;  // below src/, also the entry name below "demo"
  std::string content;
};

// Text is deflated, noise stored by its sample, a .png by its type; the empty file and the one
// above the whole-file limit are never taken from an earlier package. The clip's data is more
// than the writer copies in one piece.
std::vector<Source> Sources() {
  return {{"main.js", TextBytes(60000, 1)},
          {"noise.dat", RandomBytes(40000, 2)},
          {"img/icon.png", TextBytes(5000, 3)},
          {"empty.txt", ""},
          {"media/clip.bin", RandomBytes(300000, 6)},
          {"data/big.pak", TextBytes(600000, 4)},
          {"z.txt", TextBytes(10, 5)}};
}
constexpr std::size_t kTakenWhenUnchanged = 6;  // all but the empty file

std::string ReadAll(const fs::path& path) { return test_support::ReadFile(path); }

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ZipWriterReuseTest : public ZipWriterTest {
 protected:
  void SetUp() override {
    ZipWriterTest::SetUp();
    for (const Source& source : Sources()) Write(source.relativePath, source.content);
  }

  // Packs src/ into archive, taking entries from earlier when given; the writer's progress.
  ZipProgress Pack(const fs::path& archive, const fs::path& earlier = {}) {
    ZipWriterOptions options;
    options.wholeFileLimit = 512 << 10;  // big.pak goes in pieces
    options.pieceSize = 64 << 10;
    if (!earlier.empty()) options.reuseFrom = U16(earlier);
    auto writer = ZipWriter::Create(U16(archive), options);
    EXPECT_NE(writer, nullptr);
    if (!writer) return {};
    EXPECT_TRUE(Ok(writer->AddEntryFromMemory(u"vyxPluginInfo.xml", "<qbnplugin/>", 0)));
    for (const Source& source : Sources()) {
      std::string name = "demo\\" + source.relativePath;
      std::replace(name.begin(), name.end(), '/', '\\');
      EXPECT_TRUE(Ok(writer->AddEntry(platform::Utf8ToUtf16(name),
                                      U16(m_folder / "src" / Utf8Path(source.relativePath)))));
    }
    EXPECT_TRUE(Ok(writer->Close())) << Utf8(archive);
    return writer->Progress();
  }

  // Packs afresh and with the earlier package; both must be the same bytes, which an independent
  // reader accepts. The repack's progress.
  ZipProgress RepackMatchesFreshPack(const fs::path& earlier) {
    const fs::path fresh = m_folder / "fresh.zip";
    const fs::path repacked = m_folder / "repacked.zip";
    Pack(fresh);
    const ZipProgress progress = Pack(repacked, earlier);
    EXPECT_TRUE(ReadAll(repacked) == ReadAll(fresh));  // not printed: a page of binary
    bool ok = false;
    ReadBack(repacked, &ok);
    EXPECT_TRUE(SecondReaderAccepts(repacked));
    return progress;
  }

  // Where an entry's data starts in an archive written by the writer.
  static std::size_t DataOffset(const std::string& archive, const std::string& name) {
    for (const PackageEntry& entry : ReadPackage(archive).entries) {
      if (entry.name != name) continue;
      const auto at = static_cast<std::size_t>(entry.localOffset);
      const auto length = [&](std::size_t offset) {
        return static_cast<unsigned char>(archive[at + offset]) |
               static_cast<std::size_t>(static_cast<unsigned char>(archive[at + offset + 1])) << 8;
      };
      return at + 30 + length(26) + length(28);
    }
    ADD_FAILURE() << "no entry " << name;
    return 0;
  }
};

TEST_F(ZipWriterReuseTest, RepackTakesEveryUnchangedEntryAndGivesTheSameBytes) {
  const fs::path earlier = m_folder / "earlier.zip";
  EXPECT_EQ(Pack(earlier).entriesReused, 0u);
  const ZipProgress progress = RepackMatchesFreshPack(earlier);
  EXPECT_EQ(progress.entriesReused, kTakenWhenUnchanged);
  EXPECT_EQ(progress.entriesWritten, Sources().size() + 1);
  // A repacked package serves as well, and gives the first pack's bytes again.
  const ZipProgress again = Pack(m_folder / "again.zip", m_folder / "repacked.zip");
  EXPECT_EQ(again.entriesReused, kTakenWhenUnchanged);
  EXPECT_EQ(ReadAll(m_folder / "again.zip"), ReadAll(earlier));
}

TEST_F(ZipWriterReuseTest, AChangedFileIsCompressedAfreshAndTheRestTaken) {
  const fs::path earlier = m_folder / "earlier.zip";
  Pack(earlier);
  Write("main.js", TextBytes(61000, 9));
  const ZipProgress progress = RepackMatchesFreshPack(earlier);
  EXPECT_EQ(progress.entriesReused, kTakenWhenUnchanged - 1);
}

// Each case spoils the earlier package (or the source behind it) in one way; the repack must still
// be the fresh pack's bytes, taking nothing it cannot prove.
TEST_F(ZipWriterReuseTest, DoubtfulEarlierPackagesNeverReachTheArchive) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& earlier)> spoil;
    std::size_t taken;
  };
  const auto flipDataByte = [](const std::string& entry, std::size_t at = 7) {
    return [entry, at](const fs::path& earlier) {
      std::string bytes = ReadAll(earlier);
      bytes[DataOffset(bytes, entry) + at] ^= 0x20;
      WriteAll(earlier, bytes);
    };
  };
  // Changes one byte of every entry's settings field (four data bytes, 36 with the digest of a
  // whole entry): of its fingerprint, or of its id.
  const auto patchMarkers = [](std::size_t offset, char change) {
    return [offset, change](const fs::path& earlier) {
      std::string bytes = ReadAll(earlier);
      for (const std::string_view field : {"FB\x04\x00"sv, "FB\x24\x00"sv}) {
        for (std::size_t at = bytes.find(field); at != std::string::npos;
             at = bytes.find(field, at + 4)) {
          bytes[at + offset] ^= change;
        }
      }
      WriteAll(earlier, bytes);
    };
  };
  // Other data in the entry's place, with the CRC-32 of the data it replaces: every field of the
  // package but the digest still fits.
  const auto forgeData = [](const std::string& entry) {
    return [entry](const fs::path& earlier) {
      std::string bytes = ReadAll(earlier);
      const std::size_t at = DataOffset(bytes, entry);
      constexpr std::size_t kSize = 1000;
      std::string data = bytes.substr(at, kSize);
      const std::uint32_t crc = Crc(data);
      data[10] ^= 0x20;
      ForgeCrc(data, 100, crc);
      ASSERT_EQ(Crc(data), crc);
      bytes.replace(at, kSize, data);
      WriteAll(earlier, bytes);
    };
  };
  // The earlier package made from another file of the same name, size, time and CRC-32, whose
  // digests are all its own; then the file as it was comes back.
  const auto forgeSource = [this](const Source& source) {
    return [this, source](const fs::path& earlier) {
      const fs::path path = m_folder / "src" / Utf8Path(source.relativePath);
      const auto time = std::chrono::time_point_cast<std::chrono::seconds>(
          std::chrono::file_clock::to_sys(fs::last_write_time(path)));
      std::string forged = source.content;
      forged[20] ^= 0x01;
      ForgeCrc(forged, 2000, Crc(source.content));
      ASSERT_EQ(Crc(forged), Crc(source.content));
      Write(source.relativePath, forged);
      ASSERT_TRUE(test_support::SetLastWriteTime(path, time));
      Pack(earlier);
      EXPECT_EQ(Pack(m_folder / "forged-again.zip", earlier).entriesReused, kTakenWhenUnchanged);
      Write(source.relativePath, source.content);
      ASSERT_TRUE(test_support::SetLastWriteTime(path, time));
    };
  };
  const std::vector<Case> cases = {
      {"DeflatedDataForged", forgeData("demo/main.js"), kTakenWhenUnchanged - 1},
      {"StoredDataForged", forgeData("demo/noise.dat"), kTakenWhenUnchanged - 1},
      {"DeflatedSourceForged", forgeSource(Sources()[0]), kTakenWhenUnchanged - 1},
      {"StoredSourceForged", forgeSource(Sources()[1]), kTakenWhenUnchanged - 1},
      {"DeflatedDataDamaged", flipDataByte("demo/main.js"), kTakenWhenUnchanged - 1},
      {"StoredDataDamaged", flipDataByte("demo/noise.dat"), kTakenWhenUnchanged - 1},
      {"LargeDataDamagedAtItsEnd", flipDataByte("demo/media/clip.bin", 299990),
       kTakenWhenUnchanged - 1},
      {"CentralCrcWrong",
       [](const fs::path& earlier) {
         std::string bytes = ReadAll(earlier);
         const PackageReading reading = ReadPackage(bytes);
         // The central record of z.txt: its CRC sits 16 bytes after the signature.
         const std::size_t record = bytes.find("PK\x01\x02", reading.directoryOffset);
         std::size_t at = record;
         for (std::size_t i = 0; i + 1 < reading.entries.size(); ++i) {
           at = bytes.find("PK\x01\x02", at + 4);
         }
         bytes[at + 16] ^= 0x01;
         WriteAll(earlier, bytes);
       },
       kTakenWhenUnchanged - 1},
      {"Truncated",
       [](const fs::path& earlier) {
         const std::string bytes = ReadAll(earlier);
         WriteAll(earlier, bytes.substr(0, bytes.size() - 100));
       },
       0},
      {"OtherSettings", patchMarkers(4, 0x01), 0},
      {"WithoutMarker", patchMarkers(0, 0x02), 0},  // its id made another program's
      {"OtherWriter",
       [](const fs::path& earlier) {
         // Python's zipfile, with the same names and contents (text only: it takes them as
         // arguments).
         std::vector<std::pair<std::string, std::string>> entries;
         for (const Source& source : Sources()) {
           if (source.content.size() < 100000 && source.content.find('\0') == std::string::npos &&
               source.relativePath != "noise.dat") {
             entries.emplace_back("demo/" + source.relativePath, source.content);
           }
         }
         ASSERT_TRUE(test_support::WriteZip(earlier, entries));
       },
       0},
      {"NotAZip", [](const fs::path& earlier) { WriteAll(earlier, RandomBytes(70000, 7)); }, 0},
      {"Missing", [](const fs::path& earlier) { fs::remove(earlier); }, 0},
      {"SameSizeAndTimeOtherContent",
       [this](const fs::path&) {
         const fs::path path = m_folder / "src" / "main.js";
         const auto time = std::chrono::time_point_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(fs::last_write_time(path)));
         std::string content = TextBytes(60000, 1);
         content[30000] ^= 0x01;
         Write("main.js", content);
         ASSERT_TRUE(test_support::SetLastWriteTime(path, time));
       },
       kTakenWhenUnchanged - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Source& source : Sources()) Write(source.relativePath, source.content);
    const fs::path earlier = m_folder / "earlier.zip";
    Pack(earlier);
    c.spoil(earlier);
    EXPECT_EQ(RepackMatchesFreshPack(earlier).entriesReused, c.taken);
  }
}

// The writer copies taken data after a worker checked it: a package changed in between must not
// slip through, nor one that cannot be read any more.
TEST_F(ZipWriterReuseTest, EarlierDataIsCheckedAgainAsItIsCopied) {
  const fs::path earlier = m_folder / "earlier.zip";
  Pack(earlier);
  std::string bytes = ReadAll(earlier);
  // The marker a writer of these settings looks for: the settings field without its digest.
  const std::size_t field = bytes.find("FB\x24\x00"sv);
  ASSERT_NE(field, std::string::npos);
  const std::string marker = "FB\x04\x00"s + bytes.substr(field + 4, 4);

  platform::FileLocator locator(platform::OpenFileLimit());
  const EarlierPackage package = EarlierPackage::Open(locator.Locate(U16(earlier)), marker);
  const std::string name = "demo/main.js";
  const EarlierEntry* entry = package.Find(name);
  ASSERT_NE(entry, nullptr);
  std::vector<std::uint8_t> scratch(kCrcPiece);
  // Only the content the entry was made of proves its data.
  platform::Sha256 content;
  std::string other = Sources()[0].content;
  other.back() ^= 0x01;
  content.Update(other.data(), other.size());
  EXPECT_FALSE(package.CheckData(*entry, name, scratch.data(), content).has_value());
  content.Update(Sources()[0].content.data(), Sources()[0].content.size());
  const std::optional<CheckedData> data = package.CheckData(*entry, name, scratch.data(), content);
  ASSERT_TRUE(data.has_value());
  const std::size_t offset = DataOffset(bytes, name);
  EXPECT_EQ(data->offset, offset);
  EXPECT_EQ(data->crc, Crc(bytes.substr(offset, entry->compressedSize)));
  EXPECT_EQ(std::string(scratch.begin(), scratch.begin() + entry->compressedSize),
            bytes.substr(offset, entry->compressedSize));  // a single piece stays in scratch
  const auto copy = [&](std::string* copied) {
    return package.CopyData(*entry, *data, scratch.data(),
                            [copied](const std::uint8_t* data, std::size_t size) {
                              copied->append(reinterpret_cast<const char*>(data), size);
                              return true;
                            });
  };
  std::string copied;
  EXPECT_TRUE(copy(&copied));
  EXPECT_EQ(copied, bytes.substr(offset, entry->compressedSize));
  EXPECT_FALSE(package.CopyData(*entry, *data, scratch.data(),
                                [](const std::uint8_t*, std::size_t) { return false; }));

  // Changed in place, so that the package keeps its file. Windows refuses to write a file open
  // for reading without leave to share it: there, nothing can change under the copy.
  const auto change = [&](const std::string& changed) {
    WriteAll(earlier, changed);
    copied.clear();
    EXPECT_EQ(copy(&copied), ReadAll(earlier) != changed);
  };
  bytes[offset + 7] ^= 0x20;
  change(bytes);
  change(bytes.substr(0, offset + 10));
}

}  // namespace
}  // namespace zip
