/*
 * Runs ReduceDescriptor over a table of documents held in memory, comparing status, message and
 * bytes in full, then drives ReduceDescriptorFile against real paths in a TempTree. The functions
 * at the top build the inputs that would be too long to write out: runs of attributes, repeated
 * entity references and UTF-16 bytes. Each table row becomes a test of its own, named by its
 * label. The tests after the table cover what a row cannot express: a source path outside ASCII,
 * silence on stderr, and paths that are refused before any XML matters.
 */
#include "descriptor/plugin_descriptor.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "tests/support/temp_tree.h"

namespace {

using test_support::Utf8;

using test_support::TempTree;

// The declaration ends in a newline, so an expected output in the table starts right at the root
// element. The copy itself also ends in a newline, which each row's output spells out.
constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Both sides of a message comparison pass through this, so expected and actual text are compared
// as UTF-8 strings.
std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// ReduceDescriptorFile takes UTF-16 while a path's own character type depends on the platform,
// hence the step through UTF-8.
std::u16string Wide(const std::filesystem::path& path) { return platform::Utf8ToUtf16(Utf8(path)); }

// Zero or fewer times gives an empty string. In the entity row, 100 references of 5 bytes each are
// only 500 bytes of source, yet they stand for 100 * 1000 = 100,000 characters once expanded.
std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// count attributes " a0=\"0\" a1=\"1\" ..."
std::string Attributes(int count) {
  // Each attribute brings its own leading space, so the result can follow directly after another
  // attribute. The running number keeps the names distinct: XML forbids the same attribute twice
  // on one tag, and a repeated name would make the document fail for that reason instead.
  std::string text;
  for (int i = 0; i < count; ++i)
    text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return text;
}

// Writes each code unit low byte first: U+4E2D becomes 2D 4E. No byte order mark is added, so
// callers start their text with U+FEFF, which comes out as FF FE. Characters beyond U+FFFF are
// already two units in the input and stay in that order.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// One row of the table. A failing row leaves output empty, since the test ignores it and expects
// no bytes at all; a passing row leaves message empty, and that emptiness is checked as well.
struct Case {
  // Becomes part of the GoogleTest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* label;
  std::string source;
  bool ok;
  std::u16string message;  // expected error text ("" for none)
  std::string output;      // expected bytes after the XML declaration (when ok)
};

// Has no state of its own; it only ties the rows of the table to the test body below.
class DescriptorTest : public ::testing::TestWithParam<Case> {};

TEST_P(DescriptorTest, ReducesOrFailsWithItsMessage) {
  const Case& c = GetParam();
  const descriptor::ReducedDescriptor reduced = descriptor::ReduceDescriptor(c.source);
  // A failing row must give kBadData exactly. A copy that failed with kSystem would not pass,
  // although its status is not ok either.
  EXPECT_EQ(reduced.status.code(),
            c.ok ? platform::Status::Code::kOk : platform::Status::Code::kBadData);
  EXPECT_EQ(Narrow(reduced.message), Narrow(c.message));
  // The bytes are compared whole, so attribute order, escaping and the final newline all count. On
  // failure they must be empty: no partial copy may come back with an error.
  EXPECT_EQ(reduced.bytes, c.ok ? kHeader + c.output : "");
}

// The messages are spelt out here and not fetched from where ReduceDescriptor gets them, so a
// change to the user-facing wording shows up as failing tests. This one is shared by the faults
// that concern the document as a whole: not well-formed, declared entities or attribute defaults,
// and too many attributes.
const std::u16string kRead = u"配置文件读取错误，请检查配置文件格式";
// Expected when the document parses but its root has another name. Letter case counts: QbnPlugin
// is refused.
const std::u16string kRoot = u"配置文件根目录错误，请用qbnplugin标记节点作为根目录！";
// The attributes are checked in the order id, version, type, name, and the first fault decides the
// message. A property lacking both id and version therefore reports id, and an empty value counts
// as missing, while a value of one space does not.
const std::u16string kId = u"配置文件的property节点缺少id属性或属性值为空！";
const std::u16string kVersion = u"配置文件的property节点缺少version属性或属性值为空！";
const std::u16string kType = u"配置文件的property节点缺少type属性或属性值为空！";
const std::u16string kName = u"配置文件的property节点缺少name属性或属性值为空！";

// Rows with the same expected output often differ only in how the source gets there: the GBK bytes
// D6 D0, the UTF-16 unit 4E2D and a plain UTF-8 character all end as the same id. Where a prefixed
// and a plain attribute share a local name, document order decides: a:id="j" before id="i" gives
// j, and the other way round gives i. The lambda at the end turns the label into the test's name.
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
        // An attribute is found by its local name, by the check and the copy alike: a
        // namespaced set once passed the check and was copied with every value empty.
        Case{"namespaced_attributes_found_by_local_name",
             R"(<qbnplugin xmlns:a="urn:a"><property a:id="x" a:version="1" a:type="t" )"
             R"(a:name="n"/></qbnplugin>)",
             true, u"",
             "<qbnplugin><property id=\"x\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>\n"},
        Case{
            "prefixed_before_plain_is_the_one_found",
            R"(<qbnplugin xmlns:a="urn:a"><property a:id="j" id="i" version="1" type="t" name="n"/></qbnplugin>)",
            true, u"",
            "<qbnplugin><property id=\"j\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>\n"},
        Case{
            "empty_prefixed_before_plain_fails",
            R"(<qbnplugin xmlns:a="urn:a"><property a:id="" id="i" version="1" type="t" name="n"/></qbnplugin>)",
            false, kId, ""},
        Case{"namespaces_of_elements_dropped",
             R"(<p:qbnplugin xmlns:p="urn:p"><property xmlns="urn:d" xml:lang="zh" id="i" )"
             R"(version="1" type="t" name="n"/></p:qbnplugin>)",
             true, u"",
             "<qbnplugin><property lang=\"zh\" id=\"i\" version=\"1\" type=\"t\" "
             "name=\"n\"/></qbnplugin>\n"},
        Case{"undeclared_prefix_is_part_of_the_name",
             R"(<qbnplugin><property b:id="x" version="1" type="t" name="n"/></qbnplugin>)", false,
             kId, ""},
        // Copied under its local name, this attribute would turn into a namespace declaration:
        // the copy would not read back as itself, and the last guard refuses it.
        Case{"attribute_named_xmlns_in_a_namespace",
             R"(<qbnplugin xmlns:a="urn:a"><property a:xmlns="urn:b" id="i" version="1" )"
             R"(type="t" name="n"/></qbnplugin>)",
             false, kRead, ""},
        // An attribute may not refer to an external entity: the document is refused unread.
        Case{"external_entity_not_loaded",
             "<!DOCTYPE qbnplugin [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
             R"(<qbnplugin><property id="&x;" version="1" type="t" name="n"/></qbnplugin>)",
             false, kRead, ""},
        // Each reference to an internal entity used to be expanded in full into the copy, so a
        // few kilobytes of source could become gigabytes.
        Case{"entity_expansion_is_refused",
             "<!DOCTYPE qbnplugin [<!ENTITY big \"" + std::string(1000, 'x') + "\">]>" +
                 "<qbnplugin><property id=\"" + Repeat("&big;", 100) +
                 R"(" version="1" type="t" name="n"/></qbnplugin>)",
             false, kRead, ""},
        Case{"parameter_entity_is_refused",
             R"(<!DOCTYPE qbnplugin [<!ENTITY % p "x">]>)"
             R"(<qbnplugin><property id="i" version="1" type="t" name="n"/></qbnplugin>)",
             false, kRead, ""},
        // Declared defaults would be added to every start tag of their element while parsing.
        Case{"attribute_defaults_are_refused",
             R"(<!DOCTYPE qbnplugin [<!ATTLIST property id CDATA "d">]>)"
             R"(<qbnplugin><property version="1" type="t" name="n"/></qbnplugin>)",
             false, kRead, ""},
        Case{"attribute_list_without_defaults_is_read",
             R"(<!DOCTYPE qbnplugin [<!ATTLIST property id CDATA #REQUIRED>]>)"
             R"(<qbnplugin><property id="i" version="1" type="t" name="n"/></qbnplugin>)",
             true, u"",
             "<qbnplugin><property id=\"i\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>\n"},
        // Time used to grow with the square of the attributes of one tag: minutes for 200,000.
        // Thousands still copy, in order; a flood is refused before the library parses it, also
        // when the encoding hides its bytes from a plain search.
        Case{"thousands_of_attributes_copied_in_order",
             "<qbnplugin><property id=\"i\" version=\"1\" type=\"t\" name=\"n\"" +
                 Attributes(3000) + "/></qbnplugin>",
             true, u"",
             "<qbnplugin><property id=\"i\" version=\"1\" type=\"t\" name=\"n\"" +
                 Attributes(3000) + "/></qbnplugin>\n"},
        Case{"attribute_flood_is_refused",
             "<qbnplugin><property id=\"i\" version=\"1\" type=\"t\" name=\"n\"" +
                 Attributes(20000) + "/></qbnplugin>",
             false, kRead, ""},
        Case{"attribute_flood_in_utf16_is_refused",
             Utf16Le(u"\uFEFF<qbnplugin><property id=\"i\" version=\"1\" type=\"t\" name=\"n\"" +
                     platform::Utf8ToUtf16(Attributes(20000)) + u"/></qbnplugin>"),
             false, kRead, ""},
        // Predefined entities and character references need no declaration and stay readable;
        // the copy escapes exactly as the library's file writer does.
        Case{"references_and_escaping",
             R"(<qbnplugin><property id="&amp;&lt;&#20013;&#x41;" version="a&#9;b&#10;c&#13;d" )"
             R"(type="&quot;'&gt;" name="中文 é"/></qbnplugin>)",
             true, u"",
             "<qbnplugin><property id=\"&amp;&lt;中A\" version=\"a&#9;b&#10;c&#13;d\" "
             "type=\"&quot;'&gt;\" name=\"中文 é\"/></qbnplugin>\n"},
        // The library still decodes the bytes by their byte order mark or declaration.
        Case{"utf16_with_byte_order_mark",
             Utf16Le(u"\uFEFF<qbnplugin><property id=\"中\" version=\"1\" type=\"t\" "
                     u"name=\"n\"/></qbnplugin>"),
             true, u"",
             "<qbnplugin><property id=\"中\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>\n"},
        Case{"gbk_declaration",
             "<?xml version=\"1.0\" encoding=\"GBK\"?><qbnplugin><property id=\"\xD6\xD0\" "
             "version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>",
             true, u"",
             "<qbnplugin><property id=\"中\" version=\"1\" type=\"t\" name=\"n\"/></qbnplugin>\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// Covers the way from a UTF-16 path to the opened file; the folder name cannot be written in
// ASCII, so a lossy conversion on that way would leave the file unfound.
TEST(DescriptorFileTest, NonAsciiSourcePathIsRead) {
  TempTree tree;
  const auto source =
      tree.Write("插件/cfg/a.b.c.xml",
                 R"(<qbnplugin><property id="中" version="1" type="t" name="n"/></qbnplugin>)");
  const auto reduced = descriptor::ReduceDescriptorFile(Wide(source));
  // Stops here on failure, because the bytes would be empty and the search below could only fail
  // as well.
  ASSERT_TRUE(reduced.status.ok());
  // Searches for the character itself in UTF-8: a copy that wrote it as a numeric character
  // reference would not match.
  EXPECT_NE(reduced.bytes.find("id=\"中\""), std::string::npos);
}

TEST(DescriptorConsoleTest, UndecodableBytesAreReportedByMessageOnly) {
  // Capturing has to start before the call, since libxml2 by default prints its errors to stderr
  // while it parses.
  testing::internal::CaptureStderr();
  // In GBK, 0x95 opens a two-byte character, but '<' (0x3C) lies below the range of second bytes,
  // so the pair cannot be decoded. The escape ends at '<' because that is no hexadecimal digit.
  const auto reduced = descriptor::ReduceDescriptor(
      "<?xml version=\"1.0\" encoding=\"GBK\"?><qbnplugin><property id=\"\x95<\"/></qbnplugin>");
  // Reading the captured text also ends the capture, so this must come exactly once for each
  // start.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Narrow(reduced.message), Narrow(kRead));
}

// Only a regular file of bounded size is read.
TEST(DescriptorFileTest, OnlyBoundedRegularFilesAreRead) {
  TempTree tree;
  // Written empty and then stretched, which spares building more than 16 MiB in memory; the added
  // bytes read as zeros.
  const auto large = tree.Write("large.b.c.xml", "");
  std::filesystem::resize_file(large, descriptor::kMaxDescriptorSize + 1);
  // A file one byte over the limit (16,777,217 bytes), a folder and a path where nothing exists.
  // The braces need all three to have one type, as the list's element type is deduced from them.
  for (const auto& path : {large, tree.Folder("folder.b.c.xml"), tree.Root() / "gone.xml"}) {
    const auto reduced = descriptor::ReduceDescriptorFile(Wide(path));
    // EXPECT lets the loop go on after a failure, so the path is printed to tell which of the
    // three it was.
    EXPECT_FALSE(reduced.status.ok()) << path;
    EXPECT_EQ(Narrow(reduced.message), Narrow(kRead)) << path;
  }
}

}  // namespace
