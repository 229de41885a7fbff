// A credential in a ticked file fails the pack, keeping the earlier package, unless the file was
// ticked on purpose or the ignore file allows it.
#include "packaging/shipped_secrets.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/secret_scan_test_fixtures.h"
#include "packaging/plugin_packer.h"
#include "packaging/plugin_packer_test_support.h"

namespace packaging {
namespace {

using catalogue::CredentialKind;

class ShippedSecretsTest : public PackerTest {
 protected:
  std::filesystem::path Earlier() {
    const auto package = m_tree.Folder("out") / "demo.zip";
    std::ofstream(package) << "earlier package";
    return package;
  }
};

std::u16string Backslashed(const std::string& name) {
  std::u16string wide = platform::Utf8ToUtf16(name);
  std::replace(wide.begin(), wide.end(), u'/', u'\\');
  return wide;
}

TEST_F(ShippedSecretsTest, EachKindFailsADefaultPackAndPassesTickedOrAllowed) {
  for (const catalogue::SecretFixture& fixture : catalogue::SecretFixtures()) {
    SCOPED_TRACE(fixture.name);
    const std::u16string name = Backslashed(fixture.name);
    m_tree.Write("demo/" + fixture.name, fixture.content);
    std::filesystem::remove(m_tree.Root() / "demo" / ".ferroboxignore");
    const auto package = Earlier();
    CPluginPacker byDefault;
    EXPECT_FALSE(Pack(byDefault, {u"cfg\\a.b.c.xml", u"main.js", name}, package));
    EXPECT_EQ(ReadFile(package), "earlier package");
    EXPECT_TRUE(Leftovers().empty());
    ASSERT_EQ(byDefault.SecretsFound().size(), 1u);
    EXPECT_EQ(byDefault.SecretsFound()[0].name, name);
    EXPECT_EQ(byDefault.SecretsFound()[0].kind, fixture.kind);
    EXPECT_EQ(byDefault.SecretsFound()[0].line, fixture.line);
    std::u16string message;
    ASSERT_TRUE(byDefault.GetErrorText(&message));
    EXPECT_NE(message.find(name), std::u16string::npos);

    CPluginPacker ticked;
    ticked.SetDeliberateTicks({name});
    EXPECT_TRUE(Pack(ticked, {u"cfg\\a.b.c.xml", u"main.js", name}, package));
    EXPECT_TRUE(ticked.SecretsFound().empty());

    m_tree.Write("demo/.ferroboxignore", "!allow-secret /" + fixture.name + " # fixture\n");
    CPluginPacker allowed;
    EXPECT_TRUE(Pack(allowed, {u"cfg\\a.b.c.xml", u"main.js", name}, package));
    std::filesystem::remove(m_tree.Root() / "demo" / fixture.name);
  }
}

TEST_F(ShippedSecretsTest, AKeyAcrossAPieceBoundaryOfALargeFileIsFoundAlsoWhenReused) {
  // Pieces of 1 MiB, read in 256 KiB steps: the key's header straddles the first boundary.
  std::string content(1u << 20, 'z');
  for (std::size_t i = 100; i < content.size(); i += 100) content[i] = '\n';
  content.resize((1u << 20) - 12);
  content += catalogue::Pem("RSA ") + std::string(5u << 20, 'q');
  m_tree.Write("demo/res/data.bin", content);
  const auto package = m_tree.Folder("out") / "demo.zip";
  CPluginPacker fresh;
  EXPECT_FALSE(Pack(fresh, {u"cfg\\a.b.c.xml", u"res\\data.bin"}, package));
  ASSERT_EQ(fresh.SecretsFound().size(), 1u);
  EXPECT_EQ(fresh.SecretsFound()[0].line, (1u << 20) / 100 + 1);
  EXPECT_FALSE(std::filesystem::exists(package));

  // Packed on purpose once, the entry may be taken from that package: it is scanned still.
  CPluginPacker onPurpose;
  onPurpose.SetDeliberateTicks({u"res\\data.bin"});
  ASSERT_TRUE(Pack(onPurpose, {u"cfg\\a.b.c.xml", u"res\\data.bin"}, package));
  const std::string earlier = ReadFile(package);
  CPluginPacker repack;
  EXPECT_FALSE(Pack(repack, {u"cfg\\a.b.c.xml", u"res\\data.bin"}, package));
  EXPECT_EQ(repack.SecretsFound().size(), 1u);
  EXPECT_EQ(ReadFile(package), earlier);
}

TEST_F(ShippedSecretsTest, NearMissesPackAndEveryFindingIsNamed) {
  std::string misses;
  for (const std::string& miss : catalogue::SecretNearMisses()) misses += miss + "\n";
  m_tree.Write("demo/readme.txt", misses);
  m_tree.Write("demo/two.txt", catalogue::Pem("") + "x\nhttps://u:p4ss@host.example/\n");
  const auto package = m_tree.Folder("out") / "demo.zip";
  CPluginPacker packer;
  EXPECT_TRUE(Pack(packer, {u"cfg\\a.b.c.xml", u"readme.txt"}, package));
  EXPECT_FALSE(Pack(packer, {u"cfg\\a.b.c.xml", u"readme.txt", u"two.txt"}, package));
  ASSERT_EQ(packer.SecretsFound().size(), 2u);
  EXPECT_EQ(packer.SecretsFound()[1].kind, CredentialKind::kUrlPassword);
  EXPECT_EQ(packer.SecretsFound()[1].line, 5u);
}

}  // namespace
}  // namespace packaging
