#include "cli/arguments.h"

#include <gtest/gtest.h>

#include "cli/command_definition.h"
#include "cli/help_text.h"
#include "cli/output.h"

namespace cli {
namespace {

TEST(NearMissTest, SuggestsOnlySlipsOfTheFingers) {
  const std::vector<std::string> commands = {"list", "pack", "check", "help"};
  const struct {
    const char* typed;
    const char* meant;
  } cases[] = {
      {"pak", "pack"},   {"pakc", "pack"}, {"lsit", "list"}, {"chekc", "check"}, {"hlep", "help"},
      {"packs", "pack"}, {"frob", ""},     {"x", ""},        {"zip", ""},        {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NearMiss(c.typed, commands), c.meant) << c.typed;
  EXPECT_EQ(NearMiss("--untik", {"--tick", "--untick", "--json"}), "--untick");
  EXPECT_EQ(NearMiss("--jsno", {"--tick", "--untick", "--json"}), "--json");
}

TEST(WrapTest, KeepsWordsWholeAndParagraphsApart) {
  EXPECT_EQ(Wrap("one two three four", 9, 2, 0), "one two\n  three\n  four\n");
  EXPECT_EQ(Wrap("a\nb\n\nc", 80, 0, 0), "a b\n\nc\n");
  // A word longer than the line stands alone rather than being cut.
  EXPECT_EQ(Wrap("x averyveryverylongword y", 10, 0, 0), "x\naveryveryverylongword\ny\n");
}

TEST(ParseByteCountTest, TakesBytesAndBinarySuffixes) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"0", 0},
      {"5000000", 5000000},
      {"20M", 20u << 20},
      {"20m", 20u << 20},
      {"3K", 3072},
      {"1G", 1u << 30},
      {"2KB", 2048},
      {"2KiB", 2048},
      {"7B", 7},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"-1", std::nullopt},
      {"1.5M", std::nullopt},
      {"1T", std::nullopt},
      {"1 M", std::nullopt},
      {"1MBB", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"17179869184G", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseByteCount(c.text), c.bytes) << c.text;
}

// CLI11 reads "/name" as an option on Windows unless told not to; a folder given as a Linux path
// (as Wine hands them over) then went missing: "FOLDER is required". /tmp is a folder on Linux,
// and under Wine too while the current drive maps the Linux root, as it does for the tests.
TEST(ParseArgumentsTest, APathStartingWithASlashIsAnOperandOnEverySystem) {
  const SystemHelp system{"", "", ""};
  CommandDefinition definition(system);
  Output output;
  Arguments parsed;
  ASSERT_EQ(ParseArguments({"pack", "/tmp", "-o", "/tmp/plugin.zip"}, definition, output, &parsed),
            0);
  EXPECT_EQ(parsed.command, Arguments::Command::kPack);
  EXPECT_NE(parsed.folder.find(u"tmp"), std::u16string::npos);
  EXPECT_NE(parsed.package.find(u"plugin.zip"), std::u16string::npos);
}

}  // namespace
}  // namespace cli
