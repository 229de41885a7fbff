#include "catalogue/secret_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "catalogue/secret_scan_test_fixtures.h"

namespace catalogue {
namespace {

std::vector<CredentialFinding> Scan(const std::string& content, std::vector<std::size_t> cuts) {
  SecretScanner scanner;
  std::size_t from = 0;
  cuts.push_back(content.size());
  for (const std::size_t cut : cuts) {
    scanner.Feed(reinterpret_cast<const std::uint8_t*>(content.data()) + from, cut - from);
    from = cut;
  }
  scanner.Finish();
  return scanner.Findings();
}

TEST(SecretScanTest, EachKindIsFoundWithItsLineInOnePieceOrAnyTwo) {
  for (const SecretFixture& fixture : SecretFixtures()) {
    SCOPED_TRACE(fixture.name);
    const auto whole = Scan(fixture.content, {});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].kind, fixture.kind);
    EXPECT_EQ(whole[0].line, fixture.line);
    // Wherever a piece ends, the finding is the same.
    for (std::size_t cut = 1; cut < fixture.content.size(); cut += 7) {
      const auto split = Scan(fixture.content, {cut});
      ASSERT_EQ(split.size(), 1u) << "cut at " << cut;
      EXPECT_EQ(split[0].line, fixture.line) << "cut at " << cut;
    }
  }
}

TEST(SecretScanTest, EachKindIsFoundAtAnyOffsetInLargePieces) {
  // Offsets 0 to 33 cross the sixteen-byte blocks of the fast pass; the filler's sizes and the
  // cuts put the credential at the start of a piece, where the context carried from the piece
  // before ends (500 bytes in), across a seam, and deep inside a piece.
  for (const SecretFixture& fixture : SecretFixtures()) {
    SCOPED_TRACE(fixture.name);
    for (std::size_t offset = 0; offset < 34; ++offset) {
      for (const std::size_t filler : {std::size_t{0}, std::size_t{1500}, std::size_t{4096}}) {
        const std::string before = std::string(filler, '\n') + std::string(offset, '.');
        const std::string content = before + fixture.content + std::string(5000, ' ');
        for (const std::vector<std::size_t>& cuts :
             {std::vector<std::size_t>{},
              {1400},
              {before.size()},
              {2048, 4096},
              {before.size() > 500 ? before.size() - 500 : 1}}) {
          const auto found = Scan(content, cuts);
          ASSERT_EQ(found.size(), 1u) << offset << " " << filler << " " << cuts.size();
          EXPECT_EQ(found[0].kind, fixture.kind);
          EXPECT_EQ(found[0].line, fixture.line + filler) << offset << " " << filler;
        }
      }
    }
  }
}

TEST(SecretScanTest, ByteByBytePiecesAndLargeDistancesKeepLineNumbers) {
  const std::string content = std::string(3000, '\n') + Pem("RSA ") + std::string(5000, 'y') +
                              "\nconst t = 'ghp_a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8';\n";
  std::vector<std::size_t> cuts;
  for (std::size_t i = 2990; i < 3100; ++i) cuts.push_back(i);
  cuts.push_back(4000);
  const auto found = Scan(content, cuts);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, CredentialKind::kPemPrivateKey);
  EXPECT_EQ(found[0].line, 3001u);
  EXPECT_EQ(found[1].kind, CredentialKind::kGitHubToken);
  EXPECT_EQ(found[1].line, 3001u + 3 + 1);
}

TEST(SecretScanTest, NearMissesAreNotCredentials) {
  for (const std::string& content : SecretNearMisses()) {
    EXPECT_TRUE(Scan(content, {}).empty()) << content;
    EXPECT_TRUE(Scan(content, {content.size() / 2}).empty()) << content;
  }
}

TEST(SecretScanTest, ResetForgetsAndFindingsAreCapped) {
  SecretScanner scanner;
  const std::string key = Pem("RSA ");
  scanner.Feed(reinterpret_cast<const std::uint8_t*>(key.data()), key.size() / 2);
  scanner.Reset();
  scanner.Finish();
  EXPECT_TRUE(scanner.Findings().empty());
  std::string many;
  for (int i = 0; i < 40; ++i) many += Pem("EC ");
  EXPECT_EQ(Scan(many, {}).size(), SecretScanner::kMaxFindings);
}

}  // namespace
}  // namespace catalogue
