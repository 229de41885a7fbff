/*
 * Builds archives from files in a temporary folder, closes them, and compares what separate
 * readers find with what went in. One broad scenario runs under two option sets, so that
 * whole-file and piecewise reading have to give the same entries. The narrower tests then disturb
 * one thing each: the destination, a system call, the modification time, the number of entries, or
 * the moment of a cancel. Results such as FailureReason, LeftOut and the final progress are read
 * after Close, once the queued work has been settled.
 */
#include "packaging/zip_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "packaging/zip_entry_name.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace packaging {
namespace {

namespace fs = std::filesystem;

using ReadEntry = test_support::ListedEntry;

// What an independent reader finds in the archive, every entry read and checked (or only the
// central directory); empty with *ok false when it could not read it all.
std::vector<ReadEntry> ReadBack(const fs::path& archive, bool* ok,
                                test_support::ZipRead read = test_support::ZipRead::kCheck) {
  std::string error;
  auto entries = test_support::ListZip(archive, read, &error);
  *ok = entries.has_value();
  // Records the reader's message without leaving the function. Callers still have to assert *ok
  // themselves before they index the result, which is empty in this case.
  if (!*ok) ADD_FAILURE() << "reader said: " << error;
  return entries.value_or(std::vector<ReadEntry>{});
}

// The seed fixes the bytes, so a failure can be repeated. Keeping the low byte of each 32-bit
// number gives data that deflate cannot shrink, which is why entries made from it are expected to
// be stored.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Joins ten short words in a seeded order: repetitive enough for deflate to shrink well, yet
// without one fixed period.
std::string TextBytes(std::size_t size, unsigned seed) {
  static const char* kWords[] = {"plugin ", "render ", "buffer ",  "const ", "return ",
                                 "{\n",     "}\n",     "value = ", "42;\n",  "item.name "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += kWords[random() % 10];
  // The loop ends at or a few bytes past size, so the last word is cut to hit it exactly. Size 0
  // skips the loop and gives an empty string.
  text.resize(size);
  return text;
}

// Starts from 0, the initial value for a complete buffer, so the result compares directly with the
// CRC-32 in a ZIP entry. Empty content gives 0.
std::uint32_t Crc(const std::string& bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { m_folder = m_temp.Root(); }

  // Sources go below "src/" while archives lie directly in the root, so the two never share a
  // name. The first call also brings the "src" folder into being, which a test later offers as a
  // source that is not a regular file.
  fs::path Write(const std::string& relative, const std::string& content) {
    return m_temp.Write("src/" + relative, content);
  }

  static std::u16string U16(const fs::path& path) {
    // In C++20 u8string() returns char8_t text, which does not convert to std::string, hence the
    // copy through iterators.
    const std::u8string utf8 = path.u8string();
    return platform::Utf8ToUtf16(std::string(utf8.begin(), utf8.end()));
  }

  test_support::TempTree m_temp;
  fs::path m_folder;
};

struct Source {
  std::u16string entryName;
  std::string relativePath;  // UTF-8, below the source folder
  std::string content;
  std::string storedName;
  // General-purpose flags expected in the entry: 0x800 marks the name as UTF-8, 0 is for a pure
  // ASCII name.
  unsigned flags;
  int method;  // -1: either
};

struct WriterSetup {
  // Becomes the end of the test's name, where googletest accepts only letters, digits and
  // underscores.
  const char* name;
  ZipWriterOptions options;
};

// googletest finds this through argument-dependent lookup. Without it, a failing case would show
// the struct as raw bytes.
void PrintTo(const WriterSetup& setup, std::ostream* out) { *out << setup.name; }

// The parameter decides how a source is read. With the tight setup's limit of 65,536 bytes,
// main.js (50,000) is read whole, while clip.mp4 (300,000) and mixed.pak (3,600,000) go in pieces
// of 16,384. The default limit of 64 MiB is above all of them.
class ZipWriterSetupTest : public ZipWriterTest,
                           public ::testing::WithParamInterface<WriterSetup> {};

// The default setup reads every file here whole; the small one reads the larger files in pieces
// and keeps the memory budget so small that adding entries waits for the writer all the time.
INSTANTIATE_TEST_SUITE_P(Setups, ZipWriterSetupTest,
                         ::testing::Values(WriterSetup{"Default", ZipWriterOptions()},
                                           WriterSetup{
                                               "SmallPiecesTightBudget",
                                               ZipWriterOptions{3, 256 << 10, 64 << 10, 16 << 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ZipWriterSetupTest, WritesEntriesInOrderWithNamesContentAndFlags) {
  // Incompressible bytes between two stretches of text make single pieces behave differently
  // within one entry, while the entry as a whole still shrinks and is expected as deflated. In the
  // tight setup it takes 220 pieces, about 14 times the memory budget.
  std::string mixed = TextBytes(1500000, 1) + RandomBytes(700000, 2) + TextBytes(1400000, 3);
  // Methods: what deflate cannot shrink and known compressed types are stored (0).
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
  };
  const fs::path archive = m_folder / "out.zip";
  auto writer = ZipWriter::Create(U16(archive), GetParam().options);
  ASSERT_NE(writer, nullptr);
  std::vector<ZipProgress> reports;
  std::mutex mutex;
  writer->SetProgressCallback([&](const ZipProgress& progress) {
    // The interface lets the callback run on any thread of the writer, so the vector is guarded
    // here and where it is read below.
    std::lock_guard lock(mutex);
    reports.push_back(progress);
  });
  std::uint64_t totalBytes = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const fs::path path = Write(sources[i].relativePath, sources[i].content);
    EXPECT_EQ(writer->AddEntry(sources[i].entryName, U16(path)), 0) << i;
    totalBytes += sources[i].content.size();
    // The refusals fall between the third and fourth entries. If either left an entry behind, the
    // later indexes would shift and the comparison below would fail.
    if (i == 2) {
      // Unreadable sources in between leave no entry and no trace.
      EXPECT_NE(writer->AddEntry(u"demo\\missing.txt", U16(m_folder / "nothing.txt")), 0);
      EXPECT_NE(writer->AddEntry(u"demo\\folder", U16(m_folder / "src")), 0);
    }
  }
  ASSERT_EQ(writer->Close(), 0);

  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].storedName);
    EXPECT_EQ(entries[i].name, sources[i].storedName);
    EXPECT_EQ(entries[i].flags, sources[i].flags);
    // Very short sources may be stored or deflated, both being valid, so the method is compared
    // only where the table names one.
    if (sources[i].method >= 0) {
      EXPECT_EQ(entries[i].method, sources[i].method);
    }
    EXPECT_EQ(entries[i].size, sources[i].content.size());
    EXPECT_EQ(entries[i].crc, Crc(sources[i].content));
  }
  const ZipProgress last = writer->Progress();
  EXPECT_EQ(last.entriesWritten, sources.size());
  EXPECT_EQ(last.entriesSkipped, 2u);
  // Only bytes of written entries count, so the two refused sources add nothing to totalBytes.
  EXPECT_EQ(last.bytesRead, totalBytes);
  const std::vector<ZipLeftOut> leftOut = writer->LeftOut();
  ASSERT_EQ(leftOut.size(), 2u);
  EXPECT_EQ(leftOut[0].entryName, u"demo\\missing.txt");
  // This is the system's own text for ENOENT, so the comparison needs system messages in English.
  EXPECT_EQ(leftOut[0].reason, u"No such file or directory");
  EXPECT_EQ(leftOut[1].entryName, u"demo\\folder");
  EXPECT_EQ(leftOut[1].reason, u"不是普通文件");
  EXPECT_EQ(writer->FailureReason(), u"");

  std::lock_guard lock(mutex);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().bytesRead, totalBytes);
  EXPECT_EQ(reports.back().entriesWritten, sources.size());
  // Looks for two neighbouring reports where bytes grew but the entry count did not. Bytes and
  // entries going from 16384, 0 to 32768, 0 set it; going from 13, 1 to 50013, 2 does not, since a
  // file read whole moves both together.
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

TEST_F(ZipWriterTest, FailsWhenTheArchiveCannotBeCreatedOrWritten) {
  EXPECT_EQ(ZipWriter::Create(U16(m_folder / "no" / "such" / "folder.zip")), nullptr);

  // Every write to /dev/full fails: the archive must not report success, and says why.
  auto writer = ZipWriter::Create(u"/dev/full");
  ASSERT_NE(writer, nullptr);
  const fs::path source = Write("a.txt", TextBytes(200000, 8));
  // The results of these two calls are not checked: an entry may be accepted first and its write
  // fail later, so only Close is certain to report the failure.
  writer->AddEntryFromMemory(u"vyxPluginInfo.xml", "<qbnplugin/>", 0);
  writer->AddEntry(u"a.txt", U16(source));
  EXPECT_NE(writer->Close(), 0);
  EXPECT_EQ(writer->FailureReason(), u"写入失败：No space left on device");
  // A failed archive stays failed: closing again must not turn into success, and neither way of
  // adding an entry is accepted any more.
  EXPECT_NE(writer->Close(), 0);
  EXPECT_NE(writer->AddEntry(u"a.txt", U16(source)), 0);
  EXPECT_NE(writer->AddEntryFromMemory(u"b.txt", "b", 0), 0);
}

TEST_F(ZipWriterTest, EntryFromMemoryComesFirstWithItsBytesAndTime) {
  const std::string descriptor = "<qbnplugin><property id=\"p\"/></qbnplugin>\n";
  const fs::path archive = m_folder / "memory.zip";
  auto writer = ZipWriter::Create(U16(archive));
  ASSERT_NE(writer, nullptr);
  // The last argument is the modification time in Unix seconds. DOS times count in steps of two
  // seconds, and this value is a whole minute, so it comes back unrounded.
  ASSERT_EQ(writer->AddEntryFromMemory(u"vyxPluginInfo.xml", descriptor, 1249549500), 0);
  ASSERT_EQ(writer->AddEntry(u"demo\\a.txt", U16(Write("a.txt", "a"))), 0);
  ASSERT_EQ(writer->Close(), 0);
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "vyxPluginInfo.xml");
  EXPECT_EQ(entries[0].size, descriptor.size());
  EXPECT_EQ(entries[0].crc, Crc(descriptor));
  std::tm local{};
  const std::time_t modified = 1249549500;
  // DOS times are local times without a zone, so the expected text is worked out in the zone the
  // test runs in. A fixed string would pass in some zones only.
  localtime_r(&modified, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  EXPECT_EQ(entries[0].date, date);
  EXPECT_EQ(writer->Progress().entriesWritten, 2u);
}

// Debian's unzip decodes names by the host that "version made by" declares: an MS-DOS host with
// UTF-8 names showed them garbled.
TEST_F(ZipWriterTest, UnixHostSoInfoZipUnzipShowsUtf8Names) {
  const fs::path archive = m_folder / "names.zip";
  auto writer = ZipWriter::Create(U16(archive));
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->AddEntry(u"demo\\中文说明.txt", U16(Write("说明.txt", "x"))), 0);
  ASSERT_EQ(writer->Close(), 0);
  for (const char* lister : {"unzip -l", "bsdtar -tf"}) {
    // The UTF-8 locale lets both listers print the Chinese name as it is; in a plain C locale they
    // could replace or escape its characters.
    const std::string command =
        std::string("LC_ALL=C.UTF-8 ") + lister + " '" + archive.string() + "'";
    int status = 0;
    const std::string listing = test_support::RunCommand(command, &status);
    EXPECT_EQ(status, 0) << lister;
    EXPECT_NE(listing.find("demo/中文说明.txt"), std::string::npos) << lister << ": " << listing;
  }
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "demo/中文说明.txt");
  EXPECT_EQ(entries[0].system, 3);  // Unix
  // Octal Unix mode: 100000 marks a regular file, 644 lets the owner read and write and everyone
  // else read.
  EXPECT_EQ(entries[0].mode, "100644");
}

// DOS dates run from 1980 to 2107; later times gave the invalid date 0xFFFF.
TEST_F(ZipWriterTest, TimesOutsideTheDosRangeAreClampedToItsEnds) {
  struct Case {
    const char* file;
    std::time_t modified;
    const char* date;
  };
  // 86400 * 365 seconds is the start of 1971, below the range in every time zone, and 2200 is
  // above it. The upper end stops at second 58, the last one that two-second steps can express.
  const Case cases[] = {
      {"early.txt", 86400 * 365, "1980-01-01T00:00:00"},
      {"late.txt", 7258118400 /* 2200 */, "2107-12-31T23:59:58"},
  };
  const fs::path archive = m_folder / "dates.zip";
  auto writer = ZipWriter::Create(U16(archive));
  ASSERT_NE(writer, nullptr);
  for (const Case& c : cases) {
    const fs::path path = Write(c.file, "x");
    // The first element is the access time, the second the modification time. They have to be set
    // before AddEntry, which may look at the file at once.
    const timespec times[2] = {{c.modified, 0}, {c.modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(writer->AddEntry(U16(path.filename()), U16(path)), 0);
  }
  ASSERT_EQ(writer->Close(), 0);
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(entries[i].date, cases[i].date);
}

// True when the file ends in an end-of-central-directory record: what readers take for complete.
bool HasEndRecord(const fs::path& archive) {
  std::ifstream file(archive, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // An end record without a comment is 22 bytes long and begins with this signature. The size is
  // tested first because the subtraction would wrap around on a shorter file and compare would
  // throw.
  return bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
}

TEST_F(ZipWriterTest, CancelStopsWithinOnePieceAndLeavesNoDirectory) {
  const ZipWriterOptions options{2, 1 << 20, 64 << 10, 16 << 10};
  const fs::path source = Write("big.txt", TextBytes(4 << 20, 10));
  const fs::path archive = m_folder / "cancelled.zip";
  auto writer = ZipWriter::Create(U16(archive), options);
  ASSERT_NE(writer, nullptr);
  std::vector<ZipProgress> reports;
  ZipWriter* raw = writer.get();
  writer->SetProgressCallback([&](const ZipProgress& progress) {
    reports.push_back(progress);
    // Cancelling from inside a report also shows that the writer holds no lock there that Cancel
    // needs; otherwise the test would hang.
    raw->Cancel();
  });
  // The file is 4 MiB and the budget 1 MiB, so AddEntry cannot return before pieces have been
  // written and reported. The cancel has therefore happened by the next line, which makes its
  // refusal certain.
  writer->AddEntry(u"big.txt", U16(source));
  EXPECT_NE(writer->AddEntry(u"again.txt", U16(source)), 0);
  EXPECT_NE(writer->Close(), 0);
  ASSERT_EQ(reports.size(), 1u);
  // One piece, 16,384 of 4,194,304 bytes: nothing more was written or reported after the cancel.
  EXPECT_EQ(reports[0].bytesRead, options.pieceSize);
  EXPECT_EQ(writer->Progress().entriesWritten, 0u);
  EXPECT_EQ(writer->FailureReason(), u"已取消");
  EXPECT_FALSE(HasEndRecord(archive));
}

TEST_F(ZipWriterTest, CancelFromAnotherThreadStopsAnAddEntryThatWaitsForTheBudget) {
  // A budget of a few pieces: adding the large file waits for the writer piece after piece.
  const ZipWriterOptions options{2, 64 << 10, 64 << 10, 16 << 10};
  // 8 MiB is 512 pieces, and the budget holds four of them, so AddEntry is still at work when the
  // first report comes.
  const fs::path source = Write("big.txt", TextBytes(8 << 20, 11));
  auto writer = ZipWriter::Create(U16(m_folder / "cancelled.zip"), options);
  ASSERT_NE(writer, nullptr);
  std::promise<void> started;
  std::promise<void> cancelled;
  std::once_flag once;  // the writer keeps copies of the callback: its state lives out here
  writer->SetProgressCallback([&](const ZipProgress&) {
    // The first report stops the writer until the other thread has cancelled. Later reports must
    // skip this, because setting a promise or taking its future a second time throws.
    std::call_once(once, [&] {
      started.set_value();
      cancelled.get_future().wait();
    });
  });
  // Use no ASSERT between here and the join: it would return with the thread still joinable, and
  // its destructor would then end the program.
  std::thread canceller([&] {
    started.get_future().wait();
    // Cancel comes before the signal that lets the callback return. In the other order the writer
    // could handle another piece first, and the exact byte count at the end would depend on
    // timing.
    writer->Cancel();
    cancelled.set_value();
  });
  const int added = writer->AddEntry(u"big.txt", U16(source));
  canceller.join();
  EXPECT_NE(added, 0);
  EXPECT_NE(writer->Close(), 0);
  EXPECT_EQ(writer->Progress().bytesRead, options.pieceSize);
}

// Runs under the fault library (see CMakeLists.txt), which reads its settings on every call.
// "change" alters every read of the source differently, as if it were rewritten all the time:
// each piece's dictionary once came from a second reading, so back-references reached bytes
// that the CRC never covered.
TEST_F(ZipWriterTest, SourceAndArchiveFaultsLeaveOutOrFailWithAReason) {
  if (std::getenv("FERROBOX_FAULT_LIBRARY") == nullptr) GTEST_SKIP() << "needs the fault library";
  struct Case {
    const char* name;
    const char* call;
    const char* file;
    const char* error;
    const char* skip;       // matching calls that succeed first
    const char* size;       // shrink: where the file now ends
    const char16_t* fails;  // the failure reason; null: the archive is written
    // The reason expected for a.txt; null when no source is left out.
    const char16_t* leftOut;
  };
  // ENOENT and EACCES on open concern one file, which is left out while the archive goes on.
  // EMFILE concerns the whole process and fails the archive, as does any error once reading has
  // begun. With three reads let through, the fourth read of big.txt fails; the shrunken end at
  // 100,000 lies inside its seventh piece.
  const Case cases[] = {
      {"rewritten while read in pieces", "change", "big.txt", "", "0", "", nullptr, nullptr},
      {"gone", "open", "a.txt", "ENOENT", "0", "", nullptr, u"No such file or directory"},
      {"not permitted", "open", "a.txt", "EACCES", "0", "", nullptr, u"Permission denied"},
      {"too many open files", "open", "a.txt", "EMFILE", "0", "",
       u"读取失败：a.txt：Too many open files", nullptr},
      {"read error", "read", "a.txt", "EIO", "0", "", u"读取失败：a.txt：Input/output error",
       nullptr},
      {"read error in a later piece", "read", "big.txt", "EIO", "3", "",
       u"读取失败：big.txt：Input/output error", nullptr},
      {"shrinks while read in pieces", "shrink", "big.txt", "", "0", "100000",
       u"文件在打包时被改动：big.txt", nullptr},
      {"disk full", "write", "faults.zip", "ENOSPC", "0", "", u"写入失败：No space left on device",
       nullptr},
  };
  // With the 65,536-byte limit used below, this file is read whole, and big.txt, at 1,048,576
  // bytes, in 64 pieces. The cases rely on the two being read differently.
  const fs::path small = Write("a.txt", TextBytes(20000, 13));
  const fs::path big = Write("big.txt", TextBytes(1 << 20, 12));
  const fs::path archive = m_folder / "faults.zip";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("FERROBOX_FAULT_CALL", c.call, 1);
    setenv("FERROBOX_FAULT_FILE", c.file, 1);
    setenv("FERROBOX_FAULT_ERRNO", c.error, 1);
    setenv("FERROBOX_FAULT_SKIP", c.skip, 1);
    setenv("FERROBOX_FAULT_SIZE", c.size, 1);
    auto writer =
        ZipWriter::Create(U16(archive), ZipWriterOptions{3, 256 << 10, 64 << 10, 16 << 10});
    ASSERT_NE(writer, nullptr);
    writer->AddEntry(u"a.txt", U16(small));
    writer->AddEntry(u"big.txt", U16(big));
    const int closed = writer->Close();
    // Cleared before the archive is read back and before unzip inherits the environment, so the
    // case's fault is meant for the writer alone.
    unsetenv("FERROBOX_FAULT_CALL");
    if (c.fails != nullptr) {
      EXPECT_NE(closed, 0);
      EXPECT_EQ(writer->FailureReason(), c.fails);
      // Create truncated the archive of the case before, so an end record found here could only
      // come from this case.
      EXPECT_FALSE(HasEndRecord(archive));
      continue;
    }
    ASSERT_EQ(closed, 0) << platform::Utf16ToUtf8(writer->FailureReason());
    bool ok = false;
    const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
    EXPECT_TRUE(ok);
    // In the rewritten case the content cannot be compared with the source. That unzip's CRC over
    // the unpacked data matches is what shows that the CRC and the compressed data came from the
    // same bytes.
    EXPECT_EQ(std::system(("unzip -tqq '" + archive.string() + "'").c_str()), 0);
    const std::vector<ZipLeftOut> leftOut = writer->LeftOut();
    ASSERT_EQ(leftOut.size(), c.leftOut != nullptr ? 1u : 0u);
    ASSERT_EQ(entries.size(), 2 - leftOut.size());
    if (c.leftOut != nullptr) {
      EXPECT_EQ(leftOut[0].entryName, u"a.txt");
      EXPECT_EQ(leftOut[0].reason, c.leftOut);
    }
    // Only a.txt is ever left out, so big.txt is last whether the archive holds one entry or two.
    EXPECT_EQ(entries.back().name, "big.txt");
    EXPECT_EQ(entries.back().size, 1u << 20);
  }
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
    // Copying char by char into UTF-16 is correct only because these names are ASCII. One small
    // source serves all entries, as only their number matters.
    ASSERT_EQ(writer->AddEntry(std::u16string(name.begin(), name.end()), U16(source)), 0);
  }
  ASSERT_EQ(writer->Close(), 0);
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok, test_support::ZipRead::kDirectory);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), kEntries);
  // The classic count has 16 bits and ends at 65,535; cut to that width, 70,000 would read as
  // 4,464. Finding the last name shows that the directory was followed to its end.
  EXPECT_EQ(entries.back().name, "d/f69999.txt");
  EXPECT_EQ(std::system(("unzip -tqq '" + archive.string() + "'").c_str()), 0);
}

TEST(StoredEntryNameTest, ConvertsSeparatorsAndFlagsOnlyNonAsciiUtf8) {
  struct Case {
    std::u16string given;
    std::string stored;
    bool utf8;
  };
  // The emoji is two UTF-16 units, D83D and DE00, which must join into one four-byte sequence. In
  // the last case 0xDCE9 is a lone low surrogate that carries the byte 0xE9 in its low eight bits,
  // and that byte alone is stored.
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
}  // namespace packaging
