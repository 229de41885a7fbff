#include "cli/arguments.h"

#include <gtest/gtest.h>

#include "cli/help_text.h"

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

}  // namespace
}  // namespace cli
