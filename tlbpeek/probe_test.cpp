/*
 * Checks the probe at three levels: ProbeFile writing into a string, ProbeMain over argument
 * lists, and the built program run through the shell. Expected output is compared whole, with
 * path, tab and line ends, so a change of even one blank shows up. Tests that need altered
 * libraries edit a copy of a fixture's bytes in memory and write it to a folder that lives for one
 * test. The message table is checked too, because failure lines take their text from it.
 */
#include "tlbpeek/probe.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tlbpeek/load_type_lib.h"
#include "tlbpeek/message_table.h"
#include "tlbpeek/test_fixtures.h"

namespace tlbpeek {
namespace {

std::string Probe(const std::string& path) {
  std::ostringstream out;
  ProbeFile(path, out);
  return out.str();
}

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A file that cannot be opened gives an empty string, so a wrong source name in the table below
// fails the identifier search.
std::string ReadText(const std::string& path) {
  std::ifstream stream(path);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

struct ClassCase {
  const char* fixture;  // under testdata/good
  const char* source;   // the file that states the identifier
  // Lower case and without braces, since the source text is lowered before the search and the
  // braces are added to the expected output.
  const char* classId;
};

// Each identifier is first looked up in the source its fixture comes from, then expected from the
// probe. The two-library files appear with and without a number: plain two32.dll gives the class
// of several_classes, while two32.dll\2 gives that of leading_zeros.
TEST(ProbeTest, PrintsTheFirstClassIdOfEveryGoodFixture) {
  const ClassCase cases[] = {
      {"several_classes.tlb", "idl/several_classes.idl", "3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37"},
      {"leading_zeros.tlb", "idl/leading_zeros.idl", "00000001-0002-0003-0405-00000000000a"},
      {"kinds_before_class.tlb", "idl/kinds_before_class.idl",
       "ca5e0006-1234-4abc-8def-0123456789ab"},
      {"large.tlb", "make_large_idl.py", "1a2b3c4d-ffff-4000-8000-00000000000{n + 2}"},
      {"sltg_classes.tlb", "make_sltg.py", "0000beef-0001-0002-0003-000000000004"},
      {"sltg_dressed.tlb", "make_sltg.py", "9a0b1c02-2d3e-4f50-8617-28394a5b6c7d"},
      {"classes32.dll", "idl/several_classes.idl", "3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37"},
      {"classes64.ocx", "idl/several_classes.idl", "3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37"},
      {"classes64.exe", "idl/several_classes.idl", "3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37"},
      {"sltg32.dll", "make_sltg.py", "0000beef-0001-0002-0003-000000000004"},
      {"two32.dll", "idl/several_classes.idl", "3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37"},
      {"two64.dll", "idl/several_classes.idl", "3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37"},
      {"two32.dll\\2", "idl/leading_zeros.idl", "00000001-0002-0003-0405-00000000000a"},
      {"two64.dll\\2", "idl/leading_zeros.idl", "00000001-0002-0003-0405-00000000000a"},
  };
  for (const ClassCase& test : cases) {
    SCOPED_TRACE(test.fixture);
    std::string classId = test.classId;
    // The large library's generator writes its ids from a pattern.
    ASSERT_NE(Lower(ReadText(FixturePath(test.source))).find(classId), std::string::npos);
    // The pattern "{n + 2}" is seven characters long; for n = 0 it becomes "2", so the id ends in
    // 000000000002. This must follow the search above, because the source holds the pattern and
    // not the finished id.
    if (classId.find('{') != std::string::npos) classId.replace(classId.find('{'), 7, "2");
    std::string path = FixturePath("good/") + test.fixture;
    EXPECT_EQ(Probe(path), "[" + path + "]\t{" + classId + "}\n");
  }
}

// Having no class is a success, so neither a class line nor a failure line may appear.
TEST(ProbeTest, LibraryWithoutClassPrintsNothing) {
  EXPECT_EQ(Probe(FixturePath("good/interfaces_only.tlb")), "");
  EXPECT_EQ(Probe(FixturePath("good/sltg_interfaces.tlb")), "");
}

TEST(ProbeTest, FailuresPrintTheSystemTextAfterTabAndBlank) {
  const std::string cantLoad = "Error loading type library/DLL.\r\n";
  const std::string invalid = "Old format or invalid type library.\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {FixturePath("no/such/file.dll"), cantLoad},
      {FixturePath("good"), cantLoad},  // a folder
      {"", cantLoad},
      {FixturePath("bad/empty.tlb"), cantLoad},
      {FixturePath("bad/text.tlb"), cantLoad},
      {FixturePath("bad/mz_only.dll"), cantLoad},
      {FixturePath("bad/pe_truncated.dll"), cantLoad},
      {FixturePath("bad/noresource64.dll"), cantLoad},
      {FixturePath("good/two64.dll\\3"), cantLoad},
      {FixturePath("good/two64.dll\\"), cantLoad},
      {FixturePath("good/two64.dll\\x2"), cantLoad},
      {FixturePath("bad/msft_truncated_header.tlb"), invalid},
      {FixturePath("bad/msft_truncated_tables.tlb"), invalid},
      {FixturePath("bad/sltg_truncated_directory.tlb"), invalid},
      {FixturePath("bad/sltg_truncated_blocks.tlb"), invalid},
      {FixturePath("bad/sltg_index_name_per_block.tlb"), invalid},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    // The system text brings its own "\r\n" and the probe adds "\n", so a failure ends in
    // "\r\n\n". The blank after the tab belongs to failure lines only.
    EXPECT_EQ(Probe(path), "[" + path + "]\t " + text + "\n");
  }
}

class ProbeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    m_folder =
        std::filesystem::temp_directory_path() / ("tlbpeek_probe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // Returns the full path because the probe repeats it in its output. The temporary stream is
  // closed at the end of its statement, so the file is complete before a test reads it.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = (m_folder / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::filesystem::path m_folder;
};

TEST_F(ProbeFileTest, DescriptionsAfterTheFirstClassAreNotExamined) {
  std::vector<std::uint8_t> bytes = ReadFixture("good/several_classes.tlb");
  // The directory's place depends on the number of descriptions, held at 0x20: each adds four
  // bytes after 0x54, so three would put it at 0x60. Its first word is the offset of the
  // description table.
  std::size_t directory = 0x54 + 4 * GetU32(bytes, 0x20);
  std::size_t table = GetU32(bytes, directory);
  std::size_t count = GetU32(bytes, 0x20);
  // The last description (the third class) gets an impossible kind; the one
  // before the first class would fail the whole probe.
  std::vector<std::uint8_t> late = bytes;
  // Records are 0x64 bytes apart, so with three of them the last starts 0xC8 past the table.
  PutU32(late, table + (count - 1) * 0x64, 0x0F);
  std::vector<std::uint8_t> early = bytes;
  // Record 0 is read before any class can be reported, so the output is the failure line alone.
  PutU32(early, table, 0x0F);
  std::string latePath = Write("late.tlb", late);
  std::string earlyPath = Write("early.tlb", early);
  EXPECT_EQ(Probe(latePath), "[" + latePath + "]\t{3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37}\n");
  EXPECT_EQ(Probe(earlyPath), "[" + earlyPath + "]\t Old format or invalid type library.\r\n\n");
}

TEST_F(ProbeFileTest, AFileNamedWithBackslashNumberIsTakenAsItIs) {
  // On POSIX systems a backslash is an ordinary character in a name, so this creates one file
  // whose own name ends in "\2".
  std::string path = Write("zeros.tlb\\2", ReadFixture("good/leading_zeros.tlb"));
  EXPECT_EQ(Probe(path), "[" + path + "]\t{00000001-0002-0003-0405-00000000000a}\n");
  // A standalone library has no resources to choose from; the number is ignored.
  std::string standalone = FixturePath("good/leading_zeros.tlb\\7");
  EXPECT_EQ(Probe(standalone), "[" + standalone + "]\t{00000001-0002-0003-0405-00000000000a}\n");
}

TEST_F(ProbeFileTest, FilesOverTheSizeLimitAreRefusedUnread) {
  std::string path = Write("huge.tlb", ReadFixture("good/leading_zeros.tlb"));
  // One byte over the limit is the smallest size that must be refused. The start of the file is
  // still a good library, so only its size can cause the failure.
  std::filesystem::resize_file(path, kMaxFileSize + 1);  // sparse: takes no disk space
  EXPECT_EQ(Probe(path),
            "[" + path +
                "]\t Not enough memory resources are available to complete this operation.\r\n\n");
}

TEST(ProbeMainTest, UsageLineOnlyWithoutArguments) {
  std::ostringstream out;
  EXPECT_EQ(ProbeMain({}, out), 0);
  EXPECT_EQ(out.str(), "Usage: tlbpeek [dll file name]\n");
}

// A missing file in the middle must not stop the later ones, and a library without a class adds
// nothing, so five arguments give four reports. The first path comes again at the end to show that
// earlier files do not affect a later result.
TEST(ProbeMainTest, OneLineAtMostPerArgumentInOrder) {
  const std::string several = FixturePath("good/several_classes.tlb");
  const std::string none = FixturePath("good/interfaces_only.tlb");
  const std::string missing = FixturePath("missing.tlb");
  const std::string zeros = FixturePath("good/two64.dll") + "\\2";
  std::vector<std::string> arguments = {several, missing, none, zeros, several};
  std::ostringstream out;
  EXPECT_EQ(ProbeMain(arguments, out), 0);
  EXPECT_EQ(out.str(), "[" + several + "]\t{3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37}\n" + "[" +
                           missing + "]\t Error loading type library/DLL.\r\n\n" + "[" + zeros +
                           "]\t{00000001-0002-0003-0405-00000000000a}\n" + "[" + several +
                           "]\t{3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37}\n");
}

TEST(MessageTableTest, ReportedCodesHaveSystemTextsOthersNone) {
  for (HRESULT code : {kOutOfMemory, kInvalidDataRead, kElementNotFound, kCantLoadLibrary}) {
    std::string_view text = SystemMessageText(code);
    // Three characters is the length of the ".\r\n" ending alone.
    ASSERT_GE(text.size(), 3U) << code;
    EXPECT_TRUE(text.ends_with(".\r\n")) << code;
  }
  EXPECT_EQ(SystemMessageText(kCantLoadLibrary), "Error loading type library/DLL.\r\n");
  EXPECT_EQ(SystemMessageText(kOk), "");
  // A failing code that is not in the table gives empty text, just as success does.
  EXPECT_EQ(SystemMessageText(static_cast<HRESULT>(0x80004005U)), "");
}

// Runs the built program through the shell; returns what it wrote to both
// standard output and standard error.
std::string RunProgram(const std::string& arguments, int* status) {
  // The program's path is quoted here, but the arguments go to the shell as they are, so callers
  // must quote paths themselves. Merging standard error means that stray output there breaks the
  // comparison.
  std::string command = std::string("'") + TLBPEEK_BINARY + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 256> buffer;
  std::size_t read = 0;
  // Reads until end of file before pclose, so the program can write all its output without losing
  // its reader.
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), read);
  *status = pclose(pipe);
  return output;
}

TEST(TlbpeekProgramTest, ExitsWithZeroAndWritesOnlyToStandardOutput) {
  int status = -1;
  EXPECT_EQ(RunProgram("", &status), "Usage: tlbpeek [dll file name]\n");
  // pclose returns a wait status, not an exit code; WEXITSTATUS has meaning only once WIFEXITED
  // holds, and a program ended by a signal fails here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string good = FixturePath("good/leading_zeros.tlb");
  const std::string bad = FixturePath("bad/text.tlb");
  // The quotes make "no such file" one argument despite its blanks. Two of the three files fail,
  // the last one included, yet the exit status must still be 0.
  EXPECT_EQ(RunProgram("'" + bad + "' '" + good + "' 'no such file'", &status),
            "[" + bad + "]\t Error loading type library/DLL.\r\n\n[" + good +
                "]\t{00000001-0002-0003-0405-00000000000a}\n"
                "[no such file]\t Error loading type library/DLL.\r\n\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace tlbpeek
