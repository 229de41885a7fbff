// The writer on what only POSIX systems offer: a device that is always full, Info-ZIP's and
// libarchive's listings, and the fault library preloaded under the process.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/text.h"
#include "zip/zip_writer.h"
#include "zip/zip_writer_test_support.h"

namespace zip {
namespace {

TEST_F(ZipWriterTest, FailsWhenTheArchiveCannotBeWritten) {
  // Every write to /dev/full fails: the archive must not report success, and says why.
  auto writer = ZipWriter::Create(u"/dev/full");
  ASSERT_NE(writer, nullptr);
  const fs::path source = Write("a.txt", TextBytes(200000, 8));
  writer->AddEntryFromMemory(u"vyxPluginInfo.xml", "<qbnplugin/>", 0);
  writer->AddEntry(u"a.txt", U16(source));
  // The first failure stays the answer to every later call.
  const std::string full = Describe(Status::System(ENOSPC, u"/dev/full"));
  EXPECT_EQ(Describe(writer->Close()), full);
  EXPECT_EQ(Describe(writer->Close()), full);
  EXPECT_EQ(Describe(writer->AddEntry(u"a.txt", U16(source))), full);
  EXPECT_EQ(Describe(writer->AddEntryFromMemory(u"b.txt", "b", 0)), full);
}

// Debian's unzip decodes names by the host that "version made by" declares: an MS-DOS host with
// UTF-8 names showed them garbled.
TEST_F(ZipWriterTest, UnixHostSoInfoZipUnzipShowsUtf8Names) {
  const fs::path archive = m_folder / "names.zip";
  auto writer = ZipWriter::Create(U16(archive));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(Ok(writer->AddEntry(u"demo\\中文说明.txt", U16(Write("说明.txt", "x")))));
  ASSERT_TRUE(Ok(writer->Close()));
  for (const char* lister : {"unzip -l", "bsdtar -tf"}) {
    const std::string command =
        std::string("LC_ALL=C.UTF-8 ") + lister + " '" + archive.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[4096];
    std::size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) listing.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0) << lister;
    EXPECT_NE(listing.find("demo/中文说明.txt"), std::string::npos) << lister << ": " << listing;
  }
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "demo/中文说明.txt");
  EXPECT_EQ(entries[0].system, 3);  // Unix
  EXPECT_EQ(entries[0].mode, "100644");
}

// Runs under the fault library (see CMakeLists.txt), which reads its settings on every call.
// "change" alters every read of the source differently, as if it were rewritten all the time:
// each piece's dictionary once came from a second reading, so back-references reached bytes
// that the CRC never covered.
TEST_F(ZipWriterTest, SourceAndArchiveFaultsLeaveOutOrFailWithAReason) {
  if (std::getenv("FERROBOX_FAULT_LIBRARY") == nullptr) GTEST_SKIP() << "needs the fault library";
  enum class Ends { kWritten, kLeftOut, kFails };
  struct Case {
    const char* name;
    const char* call;
    const char* file;
    const char* error;
    const char* skip;  // matching calls that succeed first
    const char* size;  // shrink, grow: where the file now ends
    Ends ends;
    Status status;  // a.txt's left out, or the archive's failure
  };
  const std::u16string archiveName = U16(m_folder / "faults.zip");
  const Case cases[] = {
      {"rewritten while read in pieces", "change", "big.txt", "", "0", "", Ends::kWritten, {}},
      {"gone", "open", "a.txt", "ENOENT", "0", "", Ends::kLeftOut, Status::System(ENOENT)},
      {"not permitted", "open", "a.txt", "EACCES", "0", "", Ends::kLeftOut, Status::System(EACCES)},
      {"too many open files", "open", "a.txt", "EMFILE", "0", "", Ends::kFails,
       Status::System(EMFILE, u"a.txt")},
      {"read error", "read", "a.txt", "EIO", "0", "", Ends::kFails, Status::System(EIO, u"a.txt")},
      {"read error in a later piece", "read", "big.txt", "EIO", "3", "", Ends::kFails,
       Status::System(EIO, u"big.txt")},
      {"shrinks while read in pieces", "shrink", "big.txt", "", "0", "100000", Ends::kFails,
       Status::Of(Status::Code::kChangedWhileRead, u"big.txt")},
      // Its size was taken when it was added: the bytes written since must not be cut off.
      {"grows while read in pieces", "grow", "big.txt", "", "0", "1100000", Ends::kFails,
       Status::Of(Status::Code::kChangedWhileRead, u"big.txt")},
      {"grows by one byte while read in pieces", "grow", "big.txt", "", "0", "1048577",
       Ends::kFails, Status::Of(Status::Code::kChangedWhileRead, u"big.txt")},
      {"disk full", "write", "faults.zip", "ENOSPC", "0", "", Ends::kFails,
       Status::System(ENOSPC, archiveName)},
  };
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
        ZipWriter::Create(U16(archive), ZipWriterOptions{3, 256 << 10, 64 << 10, 16 << 10, {}});
    ASSERT_NE(writer, nullptr);
    writer->AddEntry(u"a.txt", U16(small));
    writer->AddEntry(u"big.txt", U16(big));
    const Status closed = writer->Close();
    unsetenv("FERROBOX_FAULT_CALL");
    if (c.ends == Ends::kFails) {
      EXPECT_EQ(Describe(closed), Describe(c.status));
      EXPECT_FALSE(HasEndRecord(archive));
      continue;
    }
    ASSERT_TRUE(Ok(closed));
    bool ok = false;
    const std::vector<ReadEntry> entries = ReadBack(archive, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::system(("unzip -tqq '" + archive.string() + "'").c_str()), 0);
    const std::vector<ZipLeftOut> leftOut = writer->LeftOut();
    ASSERT_EQ(leftOut.size(), c.ends == Ends::kLeftOut ? 1u : 0u);
    ASSERT_EQ(entries.size(), 2 - leftOut.size());
    if (c.ends == Ends::kLeftOut) {
      EXPECT_EQ(leftOut[0].entryName, u"a.txt");
      EXPECT_EQ(Describe(leftOut[0].status), Describe(c.status));
    }
    EXPECT_EQ(entries.back().name, "big.txt");
    EXPECT_EQ(entries.back().size, 1u << 20);
  }
}

}  // namespace
}  // namespace zip
