// The plugin's own descriptor: read it, check it, and make the reduced copy that a package carries
// as "vyxPluginInfo.xml". The XML library sees bytes only, never a path.
#ifndef FERROBOX_DESCRIPTOR_PLUGIN_DESCRIPTOR_H_
#define FERROBOX_DESCRIPTOR_PLUGIN_DESCRIPTOR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace descriptor {

// The reduced copy of a descriptor, or the reason why there is none.
struct ReducedDescriptor {
  // kBadData when the descriptor cannot be used (unreadable, or breaking one of the rules below);
  // kSystem (out of memory) when the XML library could not build the copy.
  platform::Status status = platform::Status::Of(platform::Status::Code::kBadData);
  std::string bytes;       // when ok: the whole copy, a UTF-8 XML document
  std::u16string message;  // for kBadData: the user-facing reason; empty otherwise
};

// A descriptor file larger than this is refused as unreadable. Real ones hold a few kilobytes; the
// limit bounds the time and memory that parsing a hostile one takes.
inline constexpr std::size_t kMaxDescriptorSize = std::size_t{16} << 20;

// Checks the descriptor held in source and returns its reduced copy: an XML declaration of
// version "1.0", encoding "utf-8", then a root "qbnplugin" holding only a copy of the first
// "property" child, its attributes in their order (nothing more when there is none). Attributes
// are found by local name, whatever the namespace; the first of a name counts. Thread-safe.
// Fails with kBadData and the message for the first fault:
// - an encoding no decoder here reads: the message naming it;
// - not well-formed, entities or attribute defaults declared, or thousands of attributes on one
//   tag (seconds to parse): the read-error message;
// - a root other than "qbnplugin": the root message;
// - id, version, type or name missing or empty on the property: that attribute's message;
// - as a last guard, a copy that would not pass CheckReducedForm: the read-error message.
ReducedDescriptor ReduceDescriptor(std::string_view source);

// Whether bytes are a descriptor in its reduced form, the one rule for what a package may carry
// as its descriptor entry: ReduceDescriptor accepts them and gives them back unchanged.
struct ReducedFormCheck {
  bool valid = false;      // ReduceDescriptor accepts bytes
  bool reduced = false;    // and gives them back unchanged
  std::u16string message;  // when not valid: ReduceDescriptor's reason
};
ReducedFormCheck CheckReducedForm(std::string_view bytes);

// The same for the descriptor file at path. Only a regular file of at most kMaxDescriptorSize
// bytes is read, and opening it never blocks; anything else fails with the read-error message.
ReducedDescriptor ReduceDescriptorFile(std::u16string_view path);

// The value of the attribute name (its local name, the first of that name) on the first
// "property" element of the descriptor held in source, read as ReduceDescriptor reads it;
// nullopt when source cannot be read or has no such attribute. Thread-safe.
std::optional<std::string> DescriptorAttribute(std::string_view source, std::string_view name);

// The XML library's name and version, as built in ("libxml2 2.9.14").
std::string XmlLibraryVersion();

}  // namespace descriptor

#endif  // FERROBOX_DESCRIPTOR_PLUGIN_DESCRIPTOR_H_
