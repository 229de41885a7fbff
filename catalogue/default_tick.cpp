#include "catalogue/default_tick.h"

#include <string>

#include "catalogue/exclusion_rules.h"
#include "platform/file_system.h"

namespace {

constexpr std::string_view kDescriptorEntry = "vyxPluginInfo.xml";
constexpr std::string_view kLocalHeaderSignature = "PK\x03\x04";
constexpr std::size_t kNameLengthOffset = 26;
constexpr std::size_t kNameOffset = 30;

}  // namespace

bool IsEarlierPackage(std::u16string_view folder, const FoundFile& file) {
  const std::u16string_view name(file.cFileName);
  if ((file.dwFileAttributes & platform::kAttributeDirectory) != 0 ||
      name.find(u'\\') != std::u16string_view::npos) {
    return false;
  }
  std::string header;
  if (!platform::ReadFileStart(platform::JoinPath(folder, name),
                               kNameOffset + kDescriptorEntry.size(), &header) ||
      header.size() < kNameOffset + kDescriptorEntry.size() ||
      !header.starts_with(kLocalHeaderSignature)) {
    return false;
  }
  const std::size_t nameLength = static_cast<unsigned char>(header[kNameLengthOffset]) |
                                 static_cast<unsigned char>(header[kNameLengthOffset + 1]) << 8;
  return nameLength == kDescriptorEntry.size() &&
         std::string_view(header).substr(kNameOffset) == kDescriptorEntry;
}

bool StartsTicked(std::u16string_view folder, const FoundFile& file) {
  return PassesExclusionRules(file.cFileName) && !IsEarlierPackage(folder, file);
}
