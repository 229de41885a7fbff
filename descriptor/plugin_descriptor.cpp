#include "descriptor/plugin_descriptor.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "descriptor/chinese_encodings.h"
#include "descriptor/code_page_encodings.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"
#include "resources/texts.h"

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
    {"id", texts::kDescriptorLacksId},
    {"version", texts::kDescriptorLacksVersion},
    {"type", texts::kDescriptorLacksType},
    {"name", texts::kDescriptorLacksName},
};

// Descriptors come from plugin folders of unknown origin: never reach the network, never load
// external entities or DTDs, and keep the library's own messages off the console.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void InitXmlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
#ifndef LIBXML_ICONV_ENABLED
    // Without a converter the library reads only the Unicode and ISO 8859 encodings, and authors
    // declare their national ones: GB2312, GBK, GB18030, Shift_JIS, windows-1251 and the like.
    RegisterChineseEncodings();
    RegisterCodePageEncodings();
#endif
  });
}

void IgnoreMessage(void*, const char*, ...) {}

// Decoding and input errors reach the console whatever the parse options say; the user learns of
// a bad descriptor from the read-error message instead. The library keeps the handler per thread.
class QuietLibraryMessages {
 public:
  QuietLibraryMessages() : m_handler(xmlGenericError), m_context(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
  }
  ~QuietLibraryMessages() { xmlSetGenericErrorFunc(m_context, m_handler); }
  QuietLibraryMessages(const QuietLibraryMessages&) = delete;
  QuietLibraryMessages& operator=(const QuietLibraryMessages&) = delete;

 private:
  xmlGenericErrorFunc m_handler;
  void* m_context;
};

ReducedDescriptor Failure(std::u16string message) {
  ReducedDescriptor result;
  result.message = std::move(message);
  return result;
}

// The library could not allocate what the copy needs.
ReducedDescriptor LibraryFailure() {
  ReducedDescriptor result;
  result.status = platform::Status::System(platform::kErrorOutOfMemory);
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

// Stops the parse where the document proper begins, when the library has settled how it decodes
// the bytes, and keeps the name of the decoder (empty for UTF-8, which needs none).
void OnStartDocument(void* context) {
  auto* parser = static_cast<xmlParserCtxt*>(context);
  auto* decoder = static_cast<std::optional<std::string>*>(parser->_private);
  const xmlCharEncodingHandler* handler = parser->input != nullptr && parser->input->buf != nullptr
                                              ? parser->input->buf->encoder
                                              : nullptr;
  *decoder = handler != nullptr && handler->name != nullptr ? handler->name : "";
  xmlStopParser(parser);
}

// True when the library has a decoder for the encoding named name.
bool KnowsEncoding(const char* name) {
  xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(name);
  if (handler == nullptr) return false;
  xmlCharEncCloseFunc(handler);
  return true;
}

// The name of the decoder that the library picks for source from its byte order mark or
// declaration; nothing when the library refuses the document before it reaches the content, with
// *unknownEncoding set to the declared name when the reason is that no decoder has that name.
std::optional<std::string> FindDecoder(std::string_view source, std::string* unknownEncoding) {
  std::optional<std::string> decoder;
  Parser parser(xmlNewParserCtxt());
  if (!parser) return decoder;
  parser->_private = &decoder;
  parser->sax->startDocument = OnStartDocument;
  Document ignored(xmlCtxtReadMemory(parser.get(), source.data(), static_cast<int>(source.size()),
                                     nullptr, nullptr, kParseOptions));
  // The library also gives this code when a known decoder fails on the first bytes.
  const xmlError& error = parser->lastError;
  if (!decoder && error.code == XML_ERR_UNSUPPORTED_ENCODING && error.str1 != nullptr &&
      !KnowsEncoding(error.str1)) {
    *unknownEncoding = error.str1;
  }
  return decoder;
}

// source as the library reads it, in UTF-8: as far as the decoder can take it, which is as far as
// the library's own parse can go.
std::optional<std::string> DecodeToUtf8(std::string_view source, const std::string& decoderName) {
  xmlCharEncodingHandler* decoder = xmlFindCharEncodingHandler(decoderName.c_str());
  if (decoder == nullptr) return std::nullopt;
  xmlBuffer* in = xmlBufferCreateSize(source.size() + 1);
  xmlBuffer* out = xmlBufferCreate();
  std::optional<std::string> text;
  if (in != nullptr && out != nullptr &&
      xmlBufferAdd(in, Xml(source.data()), static_cast<int>(source.size())) == 0) {
    while (xmlBufferLength(in) > 0) {
      const int left = xmlBufferLength(in);
      xmlCharEncInFunc(decoder, out, in);
      if (xmlBufferLength(in) == left) break;  // undecodable from here on
    }
    text.emplace(reinterpret_cast<const char*>(xmlBufferContent(out)),
                 static_cast<std::size_t>(xmlBufferLength(out)));
  }
  if (out != nullptr) xmlBufferFree(out);
  if (in != nullptr) xmlBufferFree(in);
  xmlCharEncCloseFunc(decoder);
  return text;
}

// The library's parse of a start tag takes time quadratic in its attributes, and every start tag
// of an element also receives the defaults declared for that element. Real descriptors have a
// handful of attributes per element and declare no defaults; a document that declares defaults,
// or whose start tags could cost more than about a second of parsing, is refused unread.
// text is the document in UTF-8.
bool FitsParsingBudget(std::string_view text) {
  constexpr std::uint64_t kBudget = 100'000'000;  // a single start tag of 10,000 attributes
  std::uint64_t work = 0;
  // Neither an attribute value nor a default may hold '<', so all that a start tag or an
  // attribute-list declaration carries lies between its '<' and the next one: each attribute of
  // a tag has its '=' there, and each default its quotes.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('<', start + 1);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (piece.starts_with("<!ATTLIST")) {
      if (piece.find_first_of("\"'") != std::string_view::npos) return false;
    } else {
      const std::uint64_t attributes = std::count(piece.begin(), piece.end(), '=');
      work += attributes * attributes;
      if (work > kBudget) return false;
    }
    start = end;
  }
  return true;
}

// The message for a document declared in an encoding that no decoder here reads. The name is
// plain ASCII by the grammar of the declaration; a long one is cut short.
std::u16string UnknownEncodingMessage(const std::string& name) {
  constexpr std::size_t kShown = 64;
  std::u16string message = texts::kDescriptorUnknownEncoding;
  message += platform::Utf8ToUtf16(name.substr(0, kShown));
  if (name.size() > kShown) message += texts::kDescriptorNameCut;
  return message;
}

// The parsed document, or nothing with *message set to why.
Document Parse(std::string_view source, std::u16string* message) {
  *message = texts::kDescriptorReadError;
  if (source.size() > INT_MAX) return nullptr;
  std::string unknownEncoding;
  const std::optional<std::string> decoderName = FindDecoder(source, &unknownEncoding);
  if (!decoderName) {
    if (!unknownEncoding.empty()) *message = UnknownEncodingMessage(unknownEncoding);
    return nullptr;
  }
  if (decoderName->empty()) {
    if (!FitsParsingBudget(source)) return nullptr;
  } else {
    const std::optional<std::string> text = DecodeToUtf8(source, *decoderName);
    if (!text || !FitsParsingBudget(*text)) return nullptr;
  }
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

// The attributes of one element by name, as the library's by-name lookups (xmlHasProp,
// xmlGetProp) see them: a name is an attribute's local name whatever its namespace, and the first
// attribute of that name in document order is the one found. The check and the copy both read
// through Value, so that what is checked is what is copied. No defaults are declared (see
// FitsParsingBudget), so the library would find no value elsewhere. The index is built in one
// pass: the library's lookups walk the attribute list each time, quadratic over thousands.
class AttributesByName {
 public:
  explicit AttributesByName(const xmlNode* element) {
    for (xmlAttr* attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
      m_first.emplace(View(attribute->name), attribute);
    }
  }

  // The value of the first attribute named name; nothing when there is none.
  std::optional<std::string> Value(std::string_view name) const {
    const auto found = m_first.find(name);
    if (found == m_first.end()) return std::nullopt;
    const XmlString value(xmlNodeListGetString(found->second->doc, found->second->children, 1));
    return value ? std::string(View(value.get())) : std::string();
  }

 private:
  std::unordered_map<std::string_view, xmlAttr*> m_first;
};

// The first failing required attribute's message, or nullptr when all four pass.
const char16_t* CheckProperty(const AttributesByName& attributes) {
  for (const RequiredAttribute& required : kRequiredAttributes) {
    const std::optional<std::string> value = attributes.Value(required.name);
    if (!value || value->empty()) return required.message;
  }
  return nullptr;
}

// Copies every attribute of source onto target, in order, under its local name, with the value
// that attributes gives for that name.
void CopyAttributes(const xmlNode* source, const AttributesByName& attributes, xmlNode* target) {
  // Two attributes that differ only in their namespace prefix would share one name in the copy
  // and make it ill-formed; the first one is kept.
  std::unordered_set<std::string_view> copied;
  xmlAttr* last = target->properties;
  while (last != nullptr && last->next != nullptr) last = last->next;
  for (xmlAttr* attribute = source->properties; attribute != nullptr; attribute = attribute->next) {
    if (!copied.insert(View(attribute->name)).second) continue;
    const std::optional<std::string> value = attributes.Value(View(attribute->name));
    // xmlNewProp appends by walking the list: show it an empty one and splice the result on.
    xmlAttr* first = target->properties;
    target->properties = nullptr;
    xmlAttr* copy = xmlNewProp(target, attribute->name, value ? Xml(value->c_str()) : nullptr);
    target->properties = first != nullptr ? first : copy;
    if (copy == nullptr) continue;
    if (last != nullptr) {
      last->next = copy;
      copy->prev = last;
    }
    last = copy;
  }
}

// The reduction itself, without the last guard of ReduceDescriptor.
ReducedDescriptor Reduce(std::string_view source) {
  InitXmlOnce();
  const QuietLibraryMessages quiet;
  std::u16string message;
  const Document input = Parse(source, &message);
  if (!input) return Failure(std::move(message));
  xmlNode* root = xmlDocGetRootElement(input.get());
  if (root == nullptr || xmlStrcmp(root->name, Xml("qbnplugin")) != 0)
    return Failure(texts::kDescriptorRootError);

  const Document output(xmlNewDoc(Xml("1.0")));
  if (!output) return LibraryFailure();
  xmlNode* outputRoot = xmlNewNode(nullptr, root->name);
  xmlDocSetRootElement(output.get(), outputRoot);

  for (xmlNode* child = root->children; child != nullptr; child = child->next) {
    // Only an element can be the property node; a processing instruction may share its name.
    if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, Xml("property")) != 0) continue;
    const AttributesByName attributes(child);
    if (const char16_t* message = CheckProperty(attributes)) return Failure(message);
    xmlNode* property = xmlNewNode(nullptr, Xml("property"));
    CopyAttributes(child, attributes, property);
    xmlAddChild(outputRoot, property);
    break;
  }

  // The same bytes as xmlSaveFileEnc(path, document, "utf-8") writes to a file.
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(output.get(), &text, &size, "utf-8", 0);
  const XmlString owned(text);
  if (text == nullptr) return LibraryFailure();
  ReducedDescriptor result;
  result.status = {};
  result.bytes.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  return result;
}

}  // namespace

ReducedFormCheck CheckReducedForm(std::string_view bytes) {
  ReducedFormCheck check;
  ReducedDescriptor again = Reduce(bytes);
  check.valid = again.status.ok();
  check.reduced = check.valid && again.bytes == bytes;
  check.message = std::move(again.message);
  return check;
}

ReducedDescriptor ReduceDescriptor(std::string_view source) {
  ReducedDescriptor reduced = Reduce(source);
  // The last guard: whatever the source's form, no copy leaves here that check would refuse in a
  // package, such as one with an empty id.
  if (reduced.status && !CheckReducedForm(reduced.bytes).reduced)
    return Failure(texts::kDescriptorReadError);
  return reduced;
}

ReducedDescriptor ReduceDescriptorFile(std::u16string_view path) {
  std::string source;
  if (!platform::ReadWholeFile(path, kMaxDescriptorSize, &source))
    return Failure(texts::kDescriptorReadError);
  return ReduceDescriptor(source);
}

std::optional<std::string> DescriptorAttribute(std::string_view source, std::string_view name) {
  InitXmlOnce();
  const QuietLibraryMessages quiet;
  std::u16string message;
  const Document document = Parse(source, &message);
  if (!document) return std::nullopt;
  xmlNode* root = xmlDocGetRootElement(document.get());
  if (root == nullptr || xmlStrcmp(root->name, Xml("qbnplugin")) != 0) return std::nullopt;
  for (xmlNode* child = root->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, Xml("property")) != 0) continue;
    return AttributesByName(child).Value(name);
  }
  return std::nullopt;
}

std::string XmlLibraryVersion() { return std::string("libxml2 ") + LIBXML_DOTTED_VERSION; }

}  // namespace descriptor
