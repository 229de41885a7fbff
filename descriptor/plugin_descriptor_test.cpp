#include <gtest/gtest.h>

#include "packaging/plugin_packer.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

struct Case {
  const char* label;
  std::string source;
  bool ok;
  std::u16string message;  // expected error text ("" for none)
  std::string output;      // expected bytes after the XML declaration (when ok)
};

class DescriptorTest : public ::testing::TestWithParam<Case> {};

TEST_P(DescriptorTest, RewritesOrFailsWithItsMessage) {
  const Case& c = GetParam();
  TempTree tree;
  const auto source = tree.Write("plugin/cfg/a.b.c.xml", c.source);
  const auto output = tree.root() / "out.xml";
  CPluginPacker packer;
  const bool ok = packer.RewriteDescriptor(platform::Utf8ToUtf16(source.string()),
                                           platform::Utf8ToUtf16(output.string()));
  EXPECT_EQ(ok, c.ok);
  std::u16string message;
  packer.GetErrorText(&message);
  EXPECT_EQ(Narrow(message), Narrow(c.message));
  if (c.ok) {
    EXPECT_EQ(ReadFile(output), kHeader + c.output);
  } else {
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

const std::u16string kRead = u"配置文件读取错误，请检查配置文件格式";
const std::u16string kRoot = u"配置文件根目录错误，请用qbnplugin标记节点作为根目录！";
const std::u16string kId = u"配置文件的property节点缺少id属性或属性值为空！";
const std::u16string kVersion = u"配置文件的property节点缺少version属性或属性值为空！";
const std::u16string kType = u"配置文件的property节点缺少type属性或属性值为空！";
const std::u16string kName = u"配置文件的property节点缺少name属性或属性值为空！";

INSTANTIATE_TEST_SUITE_P(
    Documents, DescriptorTest,
    ::testing::Values(
        Case{"minimal",
             R"(<qbnplugin><property id="d" version="1" type="t" name="n"/></qbnplugin>)", true,
             u"",
             "<qbnplugin><property id=\"d\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>\n"},
        Case{"extra_attribute_order_and_noise_dropped",
             R"(<?xml version="1.0"?>
<!-- c --><qbnplugin a="x"><other/>text<property name="n" extra="&lt;e&gt;" id=" " version="1" type="t">inner<child/></property><property/></qbnplugin>)",
             true, u"",
             "<qbnplugin><property name=\"n\" extra=\"&lt;e&gt;\" id=\" \" version=\"1\" "
             "type=\"t\"/></qbnplugin>\n"},
        Case{"no_property_gives_empty_root", "<qbnplugin><x><property/></x></qbnplugin>", true, u"",
             "<qbnplugin/>\n"},
        Case{"missing_id_and_version_reports_id",
             R"(<qbnplugin><property type="t" name="n"/></qbnplugin>)", false, kId, ""},
        Case{"empty_version",
             R"(<qbnplugin><property id="i" version="" type="t" name="n"/></qbnplugin>)", false,
             kVersion, ""},
        Case{"missing_type", R"(<qbnplugin><property id="i" version="1" name="n"/></qbnplugin>)",
             false, kType, ""},
        Case{"missing_name", R"(<qbnplugin><property id="i" version="1" type="t"/></qbnplugin>)",
             false, kName, ""},
        Case{
            "invalid_first_property_valid_second",
            R"(<qbnplugin><property version="1"/><property id="i" version="1" type="t" name="n"/></qbnplugin>)",
            false, kId, ""},
        Case{"root_letter_case", "<QbnPlugin/>", false, kRoot, ""},
        Case{"not_well_formed", "<qbnplugin><property>", false, kRead, ""},
        Case{"empty_file", "", false, kRead, ""},
        Case{
            "processing_instruction_named_property_is_not_the_element",
            R"(<qbnplugin><?property x?><property id="i" version="1" type="t" name="n"/></qbnplugin>)",
            true, u"",
            "<qbnplugin><property id=\"i\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>\n"},
        Case{
            "prefixed_duplicates_keep_first",
            R"(<qbnplugin xmlns:a="urn:a"><property id="i" a:id="j" version="1" type="t" name="n"/></qbnplugin>)",
            true, u"",
            "<qbnplugin><property id=\"i\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>\n"},
        // An attribute may not refer to an external entity: the document is refused unread.
        Case{"external_entity_not_loaded",
             "<!DOCTYPE qbnplugin [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
             R"(<qbnplugin><property id="&x;" version="1" type="t" name="n"/></qbnplugin>)",
             false, kRead, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

TEST(DescriptorPathTest, NonAsciiSourcePathIsRead) {
  TempTree tree;
  const auto source =
      tree.Write("插件/cfg/a.b.c.xml",
                 R"(<qbnplugin><property id="中" version="1" type="t" name="n"/></qbnplugin>)");
  const auto output = tree.root() / "out.xml";
  CPluginPacker packer;
  ASSERT_TRUE(packer.RewriteDescriptor(platform::Utf8ToUtf16(source.string()),
                                       platform::Utf8ToUtf16(output.string())));
  EXPECT_NE(ReadFile(output).find("id=\"中\""), std::string::npos);
}

TEST(DescriptorPathTest, UnwritableOutputFailsWithoutMessage) {
  TempTree tree;
  const auto source = tree.Write(
      "a.b.c.xml", R"(<qbnplugin><property id="i" version="1" type="t" name="n"/></qbnplugin>)");
  CPluginPacker packer;
  EXPECT_FALSE(
      packer.RewriteDescriptor(platform::Utf8ToUtf16(source.string()),
                               platform::Utf8ToUtf16((tree.root() / "no/out.xml").string())));
  std::u16string message;
  EXPECT_FALSE(packer.GetErrorText(&message));
}

}  // namespace
