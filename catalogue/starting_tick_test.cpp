#include "catalogue/starting_tick.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/zip_listing.h"

namespace catalogue {

namespace {

using test_support::TempTree;
using test_support::Utf8;
using Kind = TickReason::Kind;

FoundFile Record(const std::u16string& relativeName) {
  FoundFile file;
  file.dwFileAttributes = platform::kAttributeNormal;
  std::copy(relativeName.begin(), relativeName.end(), file.cFileName);
  return file;
}

// One folder where every reason meets its neighbours: the ignore file decides after the built-in
// patterns and may tick again what they untick, but neither secrets nor earlier packages.
TEST(StartingTickTest, EachFileStartsWithItsTickAndReason) {
  TempTree tree;
  tree.Write(".ferroboxignore",
             "# lasting choices\n*.md\n!Debug/keep.txt\nnotes/\n!id_rsa\n!demo.zip\n[bad\n");
  tree.Write("server.pem", "-----BEGIN RSA PRIVATE KEY-----\nMIIE...\n");
  tree.Write("cert.pem", "-----BEGIN CERTIFICATE-----\nMIIC...\n");
  tree.Write("deploy", "# key for CI\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n");
  tree.Write("notes.txt", "the key is -----BEGIN EC PRIVATE KEY----- below\n");
  tree.Write("npmrc", "//registry.npmjs.org/:_authToken=abc\n");
  tree.Write("_netrc", "machine example.com login me\n");
  tree.Write("config/.pypirc", "[pypi]\nusername = me\n");
  tree.Write("renamed.key.js", "-----BEGIN PRIVATE KEY-----\n");  // not a key-like name
  ASSERT_TRUE(test_support::WriteZip(tree.Root() / "demo.zip", {{"vyxPluginInfo.xml", "<x/>"}}));
  const StartingTicks ticks(tree.Text());

  struct Case {
    std::u16string name;
    bool ticked;
    Kind kind;
    std::u16string detail;  // the built-in pattern
    int line;               // of the ignore file
    SecretKind secret;
  } const cases[] = {
      {u"main.js", true, Kind::kNone, u"", 0, SecretKind::kNone},
      {u"Debug\\other.txt", false, Kind::kBuildArtefact, u"Debug", 0, SecretKind::kNone},
      {u"bin\\calibrate.ini", false, Kind::kBuildArtefact, u"lib", 0, SecretKind::kNone},
      {u"Debug\\keep.txt", true, Kind::kNone, u"", 0, SecretKind::kNone},
      {u"README.md", false, Kind::kIgnoreFile, u"", 2, SecretKind::kNone},
      {u"notes\\a.txt", false, Kind::kIgnoreFile, u"", 4, SecretKind::kNone},
      {u"id_rsa", false, Kind::kSecret, u"", 0, SecretKind::kPrivateKey},
      {u"keys\\ID_ED25519", false, Kind::kSecret, u"", 0, SecretKind::kPrivateKey},
      {u"id_rsa.pub", true, Kind::kNone, u"", 0, SecretKind::kNone},
      {u"server.pem", false, Kind::kSecret, u"", 0, SecretKind::kPrivateKey},
      {u"deploy", false, Kind::kSecret, u"", 0, SecretKind::kPrivateKey},
      {u"notes.txt", false, Kind::kSecret, u"", 0, SecretKind::kPrivateKey},
      {u"cert.pem", true, Kind::kNone, u"", 0, SecretKind::kNone},
      {u"renamed.key.js", true, Kind::kNone, u"", 0, SecretKind::kNone},
      {u"sign\\store.PFX", false, Kind::kSecret, u"", 0, SecretKind::kKeyStore},
      {u"android.jks", false, Kind::kSecret, u"", 0, SecretKind::kKeyStore},
      {u"prod.env", false, Kind::kSecret, u"", 0, SecretKind::kEnvironment},
      {u"npmrc", false, Kind::kSecret, u"", 0, SecretKind::kCredentials},
      {u"_netrc", true, Kind::kNone, u"", 0, SecretKind::kNone},
      {u"config\\.pypirc", true, Kind::kNone, u"", 0, SecretKind::kNone},
      {u"demo.zip", false, Kind::kEarlierPackage, u"", 0, SecretKind::kNone},
  };
  for (const Case& c : cases) {
    const StartingTick tick = ticks.For(Record(c.name));
    const std::string name = platform::Utf16ToUtf8(c.name);
    EXPECT_EQ(tick.ticked, c.ticked) << name;
    EXPECT_EQ(tick.reason.kind, c.kind) << name;
    EXPECT_EQ(tick.reason.detail, c.detail) << name;
    EXPECT_EQ(tick.reason.line, c.line) << name;
    EXPECT_EQ(tick.reason.secret, c.secret) << name;
    EXPECT_EQ(ReasonText(tick.reason).empty(), c.ticked) << name;
  }
  ASSERT_EQ(ticks.IgnoreProblems().size(), 1u);
  EXPECT_EQ(ticks.IgnoreProblems()[0].line, 7);
}

TEST(StartingTickTest, ReasonsReadInTheProgramsLanguage) {
  EXPECT_EQ(ReasonText({Kind::kBuildArtefact, u"Debug", 0, SecretKind::kNone}),
            u"生成文件（含有“Debug”）");
  EXPECT_EQ(ReasonText({Kind::kIgnoreFile, {}, 12, SecretKind::kNone}), u".ferroboxignore 第12行");
  EXPECT_EQ(ReasonText({Kind::kSecret, {}, 0, SecretKind::kPrivateKey}), u"疑似机密文件：私钥");
}

// Without an ignore file, or without a folder, the built-in rules alone decide, as before.
TEST(StartingTickTest, WithoutAnIgnoreFileTheBuiltInRulesDecide) {
  TempTree tree;
  const StartingTicks inFolder(tree.Text());
  const StartingTicks alone;
  for (const StartingTicks* ticks : {&inFolder, &alone}) {
    EXPECT_TRUE(ticks->For(Record(u"a.txt")).ticked);
    EXPECT_FALSE(ticks->For(Record(u"x\\Release\\a.dll")).ticked);
    EXPECT_TRUE(ticks->IgnoreProblems().empty());
  }
}

}  // namespace

}  // namespace catalogue
