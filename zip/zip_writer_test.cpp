#include "zip/zip_writer.h"

#include <libdeflate.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/code_page.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/file_time.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"
#include "zip/zip_container.h"
#include "zip/zip_entry_name.h"
#include "zip/zip_writer_test_support.h"

namespace zip {
namespace {

// The system's error for a file that is not there in an existing folder.
int MissingFileError(const fs::path& folder) {
  int error = 0;
  platform::FileLocator locator(64);
  platform::ReadableFile::Open(locator.Locate(platform::Utf8ToUtf16(Utf8(folder / "gone"))),
                               &error);
  return error;
}

struct Source {
  std::u16string entryName;
  std::string relativePath;  // UTF-8, below the source folder
  std::string content;
  std::string storedName;
  unsigned flags;
  int method;  // -1: either
};

struct WriterSetup {
  const char* name;
  ZipWriterOptions options;
};

void PrintTo(const WriterSetup& setup, std::ostream* out) { *out << setup.name; }

class ZipWriterSetupTest : public ZipWriterTest,
                           public ::testing::WithParamInterface<WriterSetup> {};

// The default setup reads every file here whole; the small one reads the larger files in pieces
// and keeps the memory budget so small that adding entries waits for the writer all the time.
INSTANTIATE_TEST_SUITE_P(Setups, ZipWriterSetupTest,
                         ::testing::Values(WriterSetup{"Default", ZipWriterOptions()},
                                           WriterSetup{"SmallPiecesTightBudget",
                                                       ZipWriterOptions{
                                                           3, 256 << 10, 64 << 10, 16 << 10, {}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ZipWriterSetupTest, WritesEntriesInOrderWithNamesContentAndFlags) {
  std::string mixed = TextBytes(1500000, 1) + RandomBytes(700000, 2) + TextBytes(1400000, 3);
  // Methods: what deflate cannot shrink or barely shrinks and known compressed types are stored
  // (0).
  const std::vector<Source> sources = {
      {u"vyxPluginInfo.xml", "tmp.xml", "<qbnplugin/>\n", "vyxPluginInfo.xml", 0, -1},
      {u"demo\\main.js", "main.js", TextBytes(50000, 4), "demo/main.js", 0, 8},
      {u"demo\\noise.dat", "noise.dat", RandomBytes(40000, 8), "demo/noise.dat", 0, 0},
      {u"demo\\media\\clip.mp4", "clip.mp4", TextBytes(300000, 9), "demo/media/clip.mp4", 0, 0},
      {u"demo\\资源\\图标.png", "资源/图标.png", RandomBytes(9000, 5), "demo/资源/图标.png", 0x800,
       0},
      {u"demo\\empty.txt", "empty.txt", "", "demo/empty.txt", 0, -1},
      {u"demo\\data\\mixed.pak", "data/mixed.pak", mixed, "demo/data/mixed.pak", 0, 8},
      {u"demo\\Fotos\\Ärger.JPG", "Ärger.JPG", TextBytes(3000, 6), "demo/Fotos/Ärger.JPG", 0x800,
       0},
      {u"demo\\z.txt", "z.txt", TextBytes(10, 7), "demo/z.txt", 0, -1},
      // Judged by a sample, whole or from its first piece.
      {u"demo\\blob.bin", "blob.bin", RandomBytes(300000, 10), "demo/blob.bin", 0, 0},
  };
  const fs::path archive = m_folder / "out.zip";
  auto writer = ZipWriter::Create(U16(archive), GetParam().options);
  ASSERT_NE(writer, nullptr);
  std::vector<ZipProgress> reports;
  std::mutex mutex;
  writer->SetProgressCallback([&](const ZipProgress& progress) {
    std::lock_guard lock(mutex);
    reports.push_back(progress);
  });
  std::uint64_t totalBytes = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const fs::path path = Write(sources[i].relativePath, sources[i].content);
    EXPECT_TRUE(Ok(writer->AddEntry(sources[i].entryName, U16(path)))) << i;
    totalBytes += sources[i].content.size();
    if (i == 2) {
      // Unreadable sources in between leave no entry and no trace.
      EXPECT_EQ(writer->AddEntry(u"demo\\missing.txt", U16(m_folder / "nothing.txt")).code(),
                Status::Code::kSystem);
      EXPECT_EQ(writer->AddEntry(u"demo\\folder", U16(m_folder / "src")).code(),
                Status::Code::kFolderNotFile);
    }
  }
  ASSERT_TRUE(Ok(writer->Close()));

  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].storedName);
    // Where the system has an ANSI code page that holds the name exactly (Windows), the name is
    // stored there, unflagged.
    std::string storedName = sources[i].storedName;
    unsigned flags = sources[i].flags;
    if (flags != 0) {
      if (auto ansi = platform::EncodeAnsi(platform::Utf8ToUtf16(storedName))) {
        storedName = *ansi;
        flags = 0;
      }
    }
    EXPECT_EQ(entries[i].name, storedName);
    EXPECT_EQ(entries[i].flags, flags);
    if (sources[i].method >= 0) {
      EXPECT_EQ(entries[i].method, sources[i].method);
    }
    EXPECT_EQ(entries[i].size, sources[i].content.size());
    EXPECT_EQ(entries[i].crc, Crc(sources[i].content));
  }
  const ZipProgress last = writer->Progress();
  EXPECT_EQ(last.entriesWritten, sources.size());
  EXPECT_EQ(last.entriesSkipped, 2u);
  EXPECT_EQ(last.bytesRead, totalBytes);
  const std::vector<ZipLeftOut> leftOut = writer->LeftOut();
  ASSERT_EQ(leftOut.size(), 2u);
  EXPECT_EQ(leftOut[0].entryName, u"demo\\missing.txt");
  EXPECT_EQ(Describe(leftOut[0].status), Describe(Status::System(MissingFileError(m_folder))));
  EXPECT_EQ(leftOut[1].entryName, u"demo\\folder");
  // A walk lists a folder only when it could not enter it: the author learns that, not that it is
  // no regular file.
  EXPECT_EQ(leftOut[1].status.code(), Status::Code::kFolderNotFile);

  std::lock_guard lock(mutex);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().bytesRead, totalBytes);
  EXPECT_EQ(reports.back().entriesWritten, sources.size());
  bool movedWithinAnEntry = false;
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].bytesRead, reports[i - 1].bytesRead);
    movedWithinAnEntry |= reports[i].bytesRead > reports[i - 1].bytesRead &&
                          reports[i].entriesWritten == reports[i - 1].entriesWritten;
  }
  // A file read in pieces shows its progress piece by piece, not only when it ends.
  const bool readInPieces = GetParam().options.wholeFileLimit < mixed.size();
  EXPECT_EQ(movedWithinAnEntry, readInPieces);
}

// minizip declared entries with Zip64 fields made by MS-DOS whatever host it was given: in a
// package from Linux the entries of 4 GiB and more alone said MS-DOS, and readers took their names
// and modes by another host's rules. Only the central directory is read back: the large entry's
// size is declared, not written.
TEST_F(ZipWriterTest, LargeEntriesDeclareTheSameHostAsTheOthers) {
  const fs::path archive = m_folder / "hosts.zip";
  auto container = ZipContainer::Create(U16(archive));
  ASSERT_NE(container, nullptr);
  int index = 0;
  for (const std::uint64_t size : {std::uint64_t{4}, std::uint64_t{5} << 30, std::uint64_t{4}}) {
    ZipEntryHeader header;
    header.name = "demo/entry" + std::to_string(index++) + ".bin";
    header.zip64 = size > 4;
    ASSERT_TRUE(container->BeginEntry(header));
    ASSERT_TRUE(container->Write("data", 4));
    ASSERT_TRUE(container->EndEntry(Crc("data"), size));
  }
  ASSERT_TRUE(container->Close());
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok, test_support::ZipRead::kDirectory);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].size, std::uint64_t{5} << 30);
  for (const ReadEntry& entry : entries) {
    EXPECT_EQ(entry.system, platform::ArchiveVersionMadeBy() >> 8) << entry.name;
  }
}

// A file replaced between the listing and its turn (by another file, a key, renamed over it) was
// packed under the listed name.
TEST_F(ZipWriterTest, AFileReplacedSinceItWasListedIsLeftOutAndNamed) {
  struct Case {
    const char* name;
    std::uint64_t size;  // whole, or in pieces
  } const cases[] = {{"small", 100}, {"large", 3u << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path listed = Write(std::string(c.name) + ".dat", std::string(c.size, 'a'));
    const fs::path kept = Write(std::string(c.name) + "-kept.dat", "kept");
    platform::FileId listedId, keptId;
    ASSERT_TRUE(platform::IdentifyFile(U16(listed), &listedId));
    ASSERT_TRUE(platform::IdentifyFile(U16(kept), &keptId));
    const fs::path key = Write(std::string(c.name) + ".key", std::string(c.size, 'k'));
    fs::rename(key, listed);
    ZipWriterOptions options;
    options.wholeFileLimit = 1u << 20;
    const fs::path archive = m_folder / (std::string(c.name) + ".zip");
    auto zip = ZipWriter::Create(U16(archive), options);
    ASSERT_NE(zip, nullptr);
    zip->AddEntry(u"demo\\config.dat", U16(listed), listedId);
    zip->AddEntry(u"demo\\kept.dat", U16(kept), keptId);
    ASSERT_TRUE(Ok(zip->Close()));
    const std::vector<ZipLeftOut> leftOut = zip->LeftOut();
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0].entryName, u"demo\\config.dat");
    EXPECT_EQ(leftOut[0].status.code(), Status::Code::kReplacedSinceListed);
    bool ok = false;
    const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "demo/kept.dat");
  }
}

// Files at and around the piece boundaries: an independent reader gets each file's bytes and the
// CRC-32 combined from its pieces'; a repack takes every one (each carries its digest) and gives
// the same bytes; a piece file changed without a new size or time is encoded afresh, again as a
// fresh pack would.
TEST_F(ZipWriterTest, PiecesAtTheirBoundariesReadBackAndRepackToTheSameBytes) {
  constexpr std::size_t kPiece = 64 << 10;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"below.txt", TextBytes(kPiece - 1, 1)},
      {"one.txt", TextBytes(kPiece, 2)},
      {"one-more.txt", TextBytes(kPiece + 1, 3)},
      {"two.txt", TextBytes(2 * kPiece, 4)},
      {"last-byte.txt", TextBytes(3 * kPiece + 1, 5)},
      {"noise.dat", RandomBytes(2 * kPiece + 7, 6)},  // stored: the first piece shows it
      {"media.mp4", TextBytes(2 * kPiece + 9, 7)},    // stored by its type
  };
  for (const auto& [name, content] : files) Write(name, content);
  const auto pack = [&](const fs::path& archive, const fs::path& earlier) {
    ZipWriterOptions options{4, 1u << 20, kPiece, kPiece, {}};
    if (!earlier.empty()) options.reuseFrom = U16(earlier);
    auto writer = ZipWriter::Create(U16(archive), options);
    EXPECT_NE(writer, nullptr);
    for (const auto& file : files) {
      EXPECT_TRUE(Ok(writer->AddEntry(platform::Utf8ToUtf16("demo\\" + file.first),
                                      U16(m_folder / "src" / file.first))));
    }
    EXPECT_TRUE(Ok(writer->Close()));
    return writer->Progress().entriesReused;
  };
  const fs::path first = m_folder / "first.zip";
  EXPECT_EQ(pack(first, {}), 0u);
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(first, &ok, test_support::ZipRead::kContent);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    EXPECT_EQ(entries[i].content, files[i].second);
    EXPECT_EQ(entries[i].crc, Crc(files[i].second));
    EXPECT_EQ(entries[i].method, i < 5 ? 8 : 0);
  }
  EXPECT_TRUE(SecondReaderAccepts(first));

  const fs::path again = m_folder / "again.zip";
  EXPECT_EQ(pack(again, first), files.size());
  EXPECT_EQ(test_support::ReadFile(again), test_support::ReadFile(first));

  const fs::path path = m_folder / "src" / "last-byte.txt";
  const auto time = std::chrono::time_point_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(fs::last_write_time(path)));
  std::string changed = files[4].second;
  changed[kPiece + 5] ^= 0x01;
  Write("last-byte.txt", changed);
  ASSERT_TRUE(test_support::SetLastWriteTime(path, time));
  const fs::path repacked = m_folder / "repacked.zip", fresh = m_folder / "fresh.zip";
  EXPECT_EQ(pack(repacked, first), files.size() - 1);
  pack(fresh, {});
  EXPECT_EQ(test_support::ReadFile(repacked), test_support::ReadFile(fresh));
  EXPECT_NE(test_support::ReadFile(fresh), test_support::ReadFile(first));
}
TEST_F(ZipWriterTest, FailsWhenTheArchiveCannotBeCreated) {
  EXPECT_EQ(ZipWriter::Create(U16(m_folder / "no" / "such" / "folder.zip")), nullptr);
}

TEST_F(ZipWriterTest, EntryFromMemoryComesFirstWithItsBytesAndTime) {
  const std::string descriptor = "<qbnplugin><property id=\"p\"/></qbnplugin>\n";
  const fs::path archive = m_folder / "memory.zip";
  auto writer = ZipWriter::Create(U16(archive));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(Ok(writer->AddEntryFromMemory(u"vyxPluginInfo.xml", descriptor, 1249549500)));
  ASSERT_TRUE(Ok(writer->AddEntry(u"demo\\a.txt", U16(Write("a.txt", "a")))));
  ASSERT_TRUE(Ok(writer->Close()));
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "vyxPluginInfo.xml");
  EXPECT_EQ(entries[0].size, descriptor.size());
  EXPECT_EQ(entries[0].crc, Crc(descriptor));
  std::tm local{};
  const std::time_t modified = 1249549500;
  ASSERT_TRUE(platform::ToLocalTime(modified, &local));
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  EXPECT_EQ(entries[0].date, date);
  EXPECT_EQ(writer->Progress().entriesWritten, 2u);
}

// DOS dates run from 1980 to 2107; later times gave the invalid date 0xFFFF.
TEST_F(ZipWriterTest, TimesOutsideTheDosRangeAreClampedToItsEnds) {
  struct Case {
    const char* file;
    std::time_t modified;
    const char* date;
  };
  const Case cases[] = {
      {"early.txt", 86400 * 365, "1980-01-01T00:00:00"},
      {"late.txt", 7258118400 /* 2200 */, "2107-12-31T23:59:58"},
  };
  const fs::path archive = m_folder / "dates.zip";
  auto writer = ZipWriter::Create(U16(archive));
  ASSERT_NE(writer, nullptr);
  for (const Case& c : cases) {
    const fs::path path = Write(c.file, "x");
    ASSERT_TRUE(test_support::SetLastWriteTime(
        path, std::chrono::sys_seconds(std::chrono::seconds(c.modified))));
    ASSERT_TRUE(Ok(writer->AddEntry(U16(path.filename()), U16(path))));
  }
  ASSERT_TRUE(Ok(writer->Close()));
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(entries[i].date, cases[i].date);
}

TEST_F(ZipWriterTest, CancelStopsWithinOnePieceAndLeavesNoDirectory) {
  const ZipWriterOptions options{2, 1 << 20, 64 << 10, 16 << 10, {}};
  const fs::path source = Write("big.txt", TextBytes(4 << 20, 10));
  const fs::path archive = m_folder / "cancelled.zip";
  auto writer = ZipWriter::Create(U16(archive), options);
  ASSERT_NE(writer, nullptr);
  std::vector<ZipProgress> reports;
  ZipWriter* raw = writer.get();
  writer->SetProgressCallback([&](const ZipProgress& progress) {
    reports.push_back(progress);
    raw->Cancel();
  });
  writer->AddEntry(u"big.txt", U16(source));
  EXPECT_EQ(writer->AddEntry(u"again.txt", U16(source)).code(), Status::Code::kCancelled);
  EXPECT_EQ(writer->Close().code(), Status::Code::kCancelled);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].bytesRead, options.pieceSize);
  EXPECT_EQ(writer->Progress().entriesWritten, 0u);
  EXPECT_FALSE(HasEndRecord(archive));
}

TEST_F(ZipWriterTest, CancelFromAnotherThreadStopsAnAddEntryThatWaitsForTheBudget) {
  // A budget of a few pieces: adding the large file waits for the writer piece after piece.
  const ZipWriterOptions options{2, 64 << 10, 64 << 10, 16 << 10, {}};
  const fs::path source = Write("big.txt", TextBytes(8 << 20, 11));
  auto writer = ZipWriter::Create(U16(m_folder / "cancelled.zip"), options);
  ASSERT_NE(writer, nullptr);
  std::promise<void> started;
  std::promise<void> cancelled;
  std::once_flag once;  // the writer keeps copies of the callback: its state lives out here
  writer->SetProgressCallback([&](const ZipProgress&) {
    std::call_once(once, [&] {
      started.set_value();
      cancelled.get_future().wait();
    });
  });
  std::thread canceller([&] {
    started.get_future().wait();
    writer->Cancel();
    cancelled.set_value();
  });
  const Status added = writer->AddEntry(u"big.txt", U16(source));
  canceller.join();
  EXPECT_EQ(added.code(), Status::Code::kCancelled);
  EXPECT_EQ(writer->Close().code(), Status::Code::kCancelled);
  EXPECT_EQ(writer->Progress().bytesRead, options.pieceSize);
}

TEST_F(ZipWriterTest, ManyEntriesGetTheZip64EndRecord) {
  // More entries than the classic end record can count.
  constexpr std::size_t kEntries = 70000;
  const fs::path source = Write("small.txt", TextBytes(100, 9));
  const fs::path archive = m_folder / "many.zip";
  auto writer = ZipWriter::Create(U16(archive));
  ASSERT_NE(writer, nullptr);
  for (std::size_t i = 0; i < kEntries; ++i) {
    const std::string name = "d\\f" + std::to_string(i) + ".txt";
    ASSERT_TRUE(Ok(writer->AddEntry(std::u16string(name.begin(), name.end()), U16(source))));
  }
  ASSERT_TRUE(Ok(writer->Close()));
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok, test_support::ZipRead::kDirectory);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), kEntries);
  EXPECT_EQ(entries.back().name, "d/f69999.txt");
  EXPECT_TRUE(SecondReaderAccepts(archive));
}

TEST(StoredEntryNameTest, ConvertsSeparatorsAndFlagsOnlyNonAsciiUtf8) {
  struct Case {
    std::u16string given;
    std::string stored;
    bool utf8;
  };
  const Case cases[] = {
      {u"vyxPluginInfo.xml", "vyxPluginInfo.xml", false},
      {u"demo\\cfg\\a.b.c.xml", "demo/cfg/a.b.c.xml", false},
      {u"插件\\说明.txt", "插件/说明.txt", true},
      {u"demo\\\U0001F600.txt", "demo/\xF0\x9F\x98\x80.txt", true},
      // A file name that was never UTF-8 keeps its bytes and gets no flag.
      {u"demo\\caf\xDCE9.txt", "demo/caf\xE9.txt", false},
  };
  for (const Case& c : cases) {
    const StoredEntryName stored = MakeStoredEntryName(c.given);
    EXPECT_EQ(stored.bytes, c.stored);
    EXPECT_EQ(stored.utf8, c.utf8) << c.stored;
  }
}

}  // namespace
}  // namespace zip
