// The Windows executables as a user receives them: the right machine, the right
// subsystem, and nothing imported but the system's own DLLs (a missing -static
// would make them ask for the compiler's runtime DLLs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tlbpeek/pe_resource.h"

namespace tlbpeek {
namespace {

constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kSubsystemGui = 2;
constexpr std::uint16_t kSubsystemConsole = 3;

// DLLs every Windows installation has; msvcrt is the C runtime mingw-w64 links against, bcrypt
// the system's cryptography (CNG, since Vista) that packing hashes files with.
const std::set<std::string> kSystemModules = {
    "kernel32.dll", "user32.dll", "advapi32.dll", "ole32.dll",    "oleaut32.dll", "msvcrt.dll",
    "shell32.dll",  "gdi32.dll",  "comctl32.dll", "comdlg32.dll", "ws2_32.dll",   "bcrypt.dll"};

struct Executable {
  const char* path;
  std::uint16_t machine;
  std::uint16_t subsystem;
};

void PrintTo(const Executable& executable, std::ostream* out) { *out << executable.path; }

class PeHeadersTest : public testing::TestWithParam<Executable> {};

TEST_P(PeHeadersTest, RightMachineAndSubsystemImportingOnlySystemModules) {
  std::ifstream file(GetParam().path, std::ios::binary);
  ASSERT_TRUE(file) << GetParam().path << " is missing: build both Windows presets first";
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  PeImageSummary summary;
  ASSERT_TRUE(ReadPeImageSummary(bytes, &summary));
  EXPECT_EQ(summary.machine, GetParam().machine);
  EXPECT_EQ(summary.subsystem, GetParam().subsystem);
  EXPECT_FALSE(summary.importedModules.empty());
  for (std::string module : summary.importedModules) {
    std::transform(module.begin(), module.end(), module.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_TRUE(kSystemModules.count(module) != 0) << "imports " << module;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deliverables, PeHeadersTest,
    testing::Values(Executable{TLBPEEK_X86_EXE, kMachineI386, kSubsystemConsole},
                    Executable{TLBPEEK_X64_EXE, kMachineAmd64, kSubsystemConsole},
                    Executable{FERROBOX_CLI_X86_EXE, kMachineI386, kSubsystemConsole},
                    Executable{FERROBOX_CLI_X64_EXE, kMachineAmd64, kSubsystemConsole},
                    Executable{FERROBOX_X86_EXE, kMachineI386, kSubsystemGui},
                    Executable{FERROBOX_X64_EXE, kMachineAmd64, kSubsystemGui}));

}  // namespace
}  // namespace tlbpeek
