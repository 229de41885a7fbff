#include "packaging/zip_writer.h"

#include <libdeflate.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "packaging/zip_entry_name.h"
#include "platform/text.h"

namespace packaging {
namespace {

namespace fs = std::filesystem;

struct ReadEntry {
  std::string name;
  unsigned flags = 0;
  int method = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// What an independent reader (Python's zipfile) finds in the archive; empty with *ok false when
// it could not read it all.
// With options "--directory" it reads only the central directory.
std::vector<ReadEntry> ReadBack(const fs::path& archive, bool* ok,
                                const std::string& options = "") {
  const std::string command = std::string(FERROBOX_PYTHON) + " " + FERROBOX_ZIP_READER + " '" +
                              archive.string() + "' " + options + " 2>&1";
  std::vector<ReadEntry> entries;
  *ok = false;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return entries;
  std::string output;
  char buffer[65536];
  std::size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  const int status = pclose(pipe);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "ok") {
      *ok = status == 0;
      break;
    }
    std::istringstream fields(line);
    ReadEntry entry;
    std::string field;
    std::getline(fields, entry.name, '\t');
    fields >> entry.flags >> entry.method >> entry.size >> entry.crc;
    if (!fields) {
      ADD_FAILURE() << "reader said: " << output;
      return {};
    }
    entries.push_back(entry);
  }
  if (!*ok) ADD_FAILURE() << "reader said: " << output.substr(0, 2000);
  return entries;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string TextBytes(std::size_t size, unsigned seed) {
  static const char* kWords[] = {"plugin ", "render ", "buffer ",  "const ", "return ",
                                 "{\n",     "}\n",     "value = ", "42;\n",  "item.name "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += kWords[random() % 10];
  text.resize(size);
  return text;
}

std::uint32_t Crc(const std::string& bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zip_writer_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path Write(const std::string& relative, const std::string& content) {
    const fs::path path = m_folder / "src" / fs::u8path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::u16string U16(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return platform::Utf8ToUtf16(std::string(utf8.begin(), utf8.end()));
  }

  fs::path m_folder;
};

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
                                           WriterSetup{
                                               "SmallPiecesTightBudget",
                                               ZipWriterOptions{3, 256 << 10, 64 << 10, 16 << 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ZipWriterSetupTest, WritesEntriesInOrderWithNamesContentAndFlags) {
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
    std::lock_guard lock(mutex);
    reports.push_back(progress);
  });
  std::uint64_t totalBytes = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const fs::path path = Write(sources[i].relativePath, sources[i].content);
    EXPECT_EQ(writer->AddEntry(sources[i].entryName, U16(path)), 0) << i;
    totalBytes += sources[i].content.size();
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
  EXPECT_EQ(leftOut[0].reason, u"No such file or directory");
  EXPECT_EQ(leftOut[1].entryName, u"demo\\folder");
  EXPECT_EQ(leftOut[1].reason, u"不是普通文件");
  EXPECT_EQ(writer->FailureReason(), u"");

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

TEST_F(ZipWriterTest, FailsWhenTheArchiveCannotBeCreatedOrWritten) {
  EXPECT_EQ(ZipWriter::Create(U16(m_folder / "no" / "such" / "folder.zip")), nullptr);

  // Every write to /dev/full fails: the archive must not report success.
  auto writer = ZipWriter::Create(u"/dev/full");
  ASSERT_NE(writer, nullptr);
  const fs::path source = Write("a.txt", TextBytes(200000, 8));
  writer->AddEntry(u"a.txt", U16(source));
  EXPECT_NE(writer->Close(), 0);
  EXPECT_NE(writer->Close(), 0);
  EXPECT_NE(writer->AddEntry(u"a.txt", U16(source)), 0);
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
    ASSERT_EQ(writer->AddEntry(std::u16string(name.begin(), name.end()), U16(source)), 0);
  }
  ASSERT_EQ(writer->Close(), 0);
  bool ok = false;
  const std::vector<ReadEntry> entries = ReadBack(archive, &ok, "--directory");
  ASSERT_TRUE(ok);
  ASSERT_EQ(entries.size(), kEntries);
  EXPECT_EQ(entries.back().name, "d/f69999.txt");
  EXPECT_EQ(std::system(("unzip -tqq '" + archive.string() + "'").c_str()), 0);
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
}  // namespace packaging
