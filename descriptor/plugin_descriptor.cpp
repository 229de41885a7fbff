#include "descriptor/plugin_descriptor.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>

#include <climits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/file_system.h"

namespace descriptor {
namespace {

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string_view View(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

struct DocumentDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

struct ParserDeleter {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};
using Parser = std::unique_ptr<xmlParserCtxt, ParserDeleter>;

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

ReducedDescriptor Failure(std::u16string message) {
  ReducedDescriptor result;
  result.message = std::move(message);
  return result;
}

// An entity may expand to any size wherever it is referenced, and no real descriptor declares
// one: the first declaration ends the parse and the document is refused.
void RefuseEntity(void* context) {
  auto* parser = static_cast<xmlParserCtxt*>(context);
  *static_cast<bool*>(parser->_private) = true;
  xmlStopParser(parser);
}

void OnEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                         xmlChar*) {
  RefuseEntity(context);
}

void OnUnparsedEntityDeclaration(void* context, const xmlChar*, const xmlChar*, const xmlChar*,
                                 const xmlChar*) {
  RefuseEntity(context);
}

Document Parse(std::string_view source) {
  if (source.size() > INT_MAX) return nullptr;
  Parser parser(xmlNewParserCtxt());
  if (!parser) return nullptr;
  bool declaresEntity = false;
  parser->_private = &declaresEntity;
  parser->sax->entityDecl = OnEntityDeclaration;
  parser->sax->unparsedEntityDecl = OnUnparsedEntityDeclaration;
  Document document(xmlCtxtReadMemory(parser.get(), source.data(), static_cast<int>(source.size()),
                                      nullptr, nullptr, kParseOptions));
  if (declaresEntity) return nullptr;
  return document;
}

// The first failing required attribute's message, or nullptr when all four pass.
const char16_t* CheckProperty(xmlNode* property) {
  for (const RequiredAttribute& required : kRequiredAttributes) {
    const xmlChar* name = Xml(required.name);
    XmlString value(xmlHasProp(property, name) != nullptr ? xmlGetProp(property, name) : nullptr);
    if (!value || xmlStrcmp(value.get(), Xml("")) == 0) return required.message;
  }
  return nullptr;
}

// What xmlGetProp gives for a name that no attribute outside a namespace bears: the default that
// the document type declares for it, if any.
XmlString DeclaredDefault(const xmlNode* element, const xmlChar* name) {
  const xmlDoc* doc = element->doc;
  if (doc == nullptr || doc->intSubset == nullptr) return nullptr;
  std::string qualified;
  if (element->ns != nullptr && element->ns->prefix != nullptr) {
    qualified = std::string(View(element->ns->prefix)) + ':';
  }
  qualified += View(element->name);
  xmlAttribute* declaration =
      xmlGetDtdQAttrDesc(doc->intSubset, Xml(qualified.c_str()), name, nullptr);
  if (declaration == nullptr && doc->extSubset != nullptr) {
    declaration = xmlGetDtdQAttrDesc(doc->extSubset, Xml(qualified.c_str()), name, nullptr);
  }
  if (declaration == nullptr || declaration->defaultValue == nullptr) return nullptr;
  return XmlString(xmlStrdup(declaration->defaultValue));
}

// Copies every attribute of source onto target, in order, under its local name, with the value
// that xmlGetProp gives for that name. The library's by-name lookups and xmlNewProp each walk the
// attribute list, so they are done here in one pass to keep the copy linear.
void CopyAttributes(const xmlNode* source, xmlNode* target) {
  std::unordered_map<std::string_view, xmlAttr*> unqualified;
  for (xmlAttr* attribute = source->properties; attribute != nullptr; attribute = attribute->next) {
    if (attribute->ns == nullptr) unqualified.emplace(View(attribute->name), attribute);
  }
  // Two attributes that differ only in their namespace prefix would share one name in the copy
  // and make it ill-formed; the first one is kept.
  std::unordered_set<std::string_view> copied;
  xmlAttr* last = target->properties;
  while (last != nullptr && last->next != nullptr) last = last->next;
  for (xmlAttr* attribute = source->properties; attribute != nullptr; attribute = attribute->next) {
    if (!copied.insert(View(attribute->name)).second) continue;
    const auto plain = unqualified.find(View(attribute->name));
    XmlString value(plain != unqualified.end()
                        ? xmlNodeGetContent(reinterpret_cast<xmlNode*>(plain->second))
                        : DeclaredDefault(source, attribute->name).release());
    // xmlNewProp appends by walking the list: show it an empty one and splice the result on.
    xmlAttr* first = target->properties;
    target->properties = nullptr;
    xmlAttr* copy = xmlNewProp(target, attribute->name, value.get());
    target->properties = first != nullptr ? first : copy;
    if (copy == nullptr) continue;
    if (last != nullptr) {
      last->next = copy;
      copy->prev = last;
    }
    last = copy;
  }
}

}  // namespace

ReducedDescriptor ReduceDescriptor(std::string_view source) {
  InitXmlOnce();
  const Document input = Parse(source);
  if (!input) return Failure(kReadError);
  xmlNode* root = xmlDocGetRootElement(input.get());
  if (root == nullptr || xmlStrcmp(root->name, Xml("qbnplugin")) != 0) return Failure(kRootError);

  const Document output(xmlNewDoc(Xml("1.0")));
  if (!output) return Failure(u"");
  xmlNode* outputRoot = xmlNewNode(nullptr, root->name);
  xmlDocSetRootElement(output.get(), outputRoot);

  for (xmlNode* child = root->children; child != nullptr; child = child->next) {
    // Only an element can be the property node; a processing instruction may share its name.
    if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, Xml("property")) != 0) continue;
    if (const char16_t* message = CheckProperty(child)) return Failure(message);
    xmlNode* property = xmlNewNode(nullptr, Xml("property"));
    CopyAttributes(child, property);
    xmlAddChild(outputRoot, property);
    break;
  }

  // The same bytes as xmlSaveFileEnc(path, document, "utf-8") writes to a file.
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(output.get(), &text, &size, "utf-8", 0);
  const XmlString owned(text);
  if (text == nullptr) return Failure(u"");
  ReducedDescriptor result;
  result.ok = true;
  result.bytes.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  return result;
}

ReducedDescriptor ReduceDescriptorFile(std::u16string_view path) {
  std::string source;
  if (!platform::ReadWholeFile(path, kMaxDescriptorSize, &source)) return Failure(kReadError);
  return ReduceDescriptor(source);
}

}  // namespace descriptor
