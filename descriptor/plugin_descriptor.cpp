// The descriptor operations of CPluginPacker: read the plugin's own descriptor, check it, and
// write the reduced copy that the package carries as "vyxPluginInfo.xml".
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <mutex>

#include "packaging/plugin_packer.h"
#include "platform/file_system.h"

namespace {

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

struct DocumentDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

struct XmlStringDeleter {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlString = std::unique_ptr<xmlChar, XmlStringDeleter>;

struct RequiredAttribute {
  const char* name;
  const char16_t* message;
};

constexpr RequiredAttribute kRequiredAttributes[] = {
    {"id", u"配置文件的property节点缺少id属性或属性值为空！"},
    {"version", u"配置文件的property节点缺少version属性或属性值为空！"},
    {"type", u"配置文件的property节点缺少type属性或属性值为空！"},
    {"name", u"配置文件的property节点缺少name属性或属性值为空！"},
};

constexpr char16_t kReadError[] = u"配置文件读取错误，请检查配置文件格式";
constexpr char16_t kRootError[] = u"配置文件根目录错误，请用qbnplugin标记节点作为根目录！";

// Descriptors come from plugin folders of unknown origin: never reach the network, never load
// external entities or DTDs, and keep the library's own messages off the console.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void InitXmlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

bool CPluginPacker::RewriteDescriptor(const std::u16string& sourcePath,
                                      const std::u16string& outputPath) {
  InitXmlOnce();
  Document source(xmlReadFile(platform::NativePath(sourcePath).c_str(), nullptr, kParseOptions));
  if (!source) {
    SetErrorText(kReadError);
    return false;
  }
  xmlNode* root = xmlDocGetRootElement(source.get());
  if (root == nullptr || xmlStrcmp(root->name, Xml("qbnplugin")) != 0) {
    SetErrorText(kRootError);
    return false;
  }

  Document output(xmlNewDoc(Xml("1.0")));
  xmlNode* outputRoot = xmlNewNode(nullptr, root->name);
  xmlDocSetRootElement(output.get(), outputRoot);

  for (xmlNode* child = root->children; child != nullptr; child = child->next) {
    // Only an element can be the property node; a processing instruction may share its name.
    if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, Xml("property")) != 0) continue;
    if (!CheckProperty(child)) return false;
    xmlNode* property = xmlNewNode(nullptr, Xml("property"));
    for (xmlAttr* attribute = child->properties; attribute != nullptr;
         attribute = attribute->next) {
      // Two attributes that differ only in their namespace prefix would share one name in the
      // copy and make it ill-formed; the first one is kept.
      if (xmlHasProp(property, attribute->name) != nullptr) continue;
      CopyAttribute(child, property, attribute->name);
    }
    xmlAddChild(outputRoot, property);
    break;
  }

  // A failed save counts as a failure even when an older file stands at the output path.
  if (xmlSaveFileEnc(platform::NativePath(outputPath).c_str(), output.get(), "utf-8") < 0) {
    return false;
  }
  return platform::FileExists(outputPath);
}

bool CPluginPacker::CheckProperty(xmlNode* property) {
  for (const RequiredAttribute& required : kRequiredAttributes) {
    const xmlChar* name = Xml(required.name);
    XmlString value(xmlHasProp(property, name) != nullptr ? xmlGetProp(property, name) : nullptr);
    if (!value || xmlStrcmp(value.get(), Xml("")) == 0) {
      SetErrorText(required.message);
      return false;
    }
  }
  return true;
}

int CPluginPacker::CopyAttribute(xmlNode* source, xmlNode* target, const xmlChar* name) {
  if (xmlHasProp(source, name) == nullptr) return 0;
  XmlString value(xmlGetProp(source, name));
  xmlNewProp(target, name, value.get());
  return 1;
}
