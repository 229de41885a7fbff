/*
 * Decides whether a newly listed file starts ticked. StartsTicked tests the name first, so a file
 * the exclusion rules reject is not opened. IsEarlierPackage then rules out candidates by
 * attribute, depth and extension before IsPackageOfOurs reads the start of the file. No state is
 * kept between calls.
 */
#include "catalogue/default_tick.h"

#include <string>

#include "catalogue/exclusion_rules.h"
#include "platform/file_system.h"
#include "resources/resource.h"

namespace catalogue {

namespace {

constexpr std::string_view kDescriptorEntry = DESCRIPTOR_ENTRY_NAME;
constexpr std::string_view kLocalHeaderSignature = "PK\x03\x04";
constexpr std::size_t kNameLengthOffset = 26;
constexpr std::size_t kNameOffset = 30;

bool HasZipExtension(std::u16string_view name) {
  if (name.size() < 4) return false;
  const std::u16string_view extension = name.substr(name.size() - 4);
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; };
  return extension[0] == u'.' && lower(extension[1]) == u'z' && lower(extension[2]) == u'i' &&
         lower(extension[3]) == u'p';
}

}  // namespace

bool IsEarlierPackage(std::u16string_view folder, const FoundFile& file) {
  const std::u16string_view name(file.cFileName);
  if ((file.dwFileAttributes & platform::kAttributeDirectory) != 0) return false;
  // Opening every file of a large tree would double the time a listing takes; below the top a
  // package keeps the name the save dialog and ferrobox-cli give it.
  if (name.find(u'\\') != std::u16string_view::npos && !HasZipExtension(name)) return false;
  return IsPackageOfOurs(platform::JoinPath(folder, name));
}

bool IsPackageOfOurs(std::u16string_view path) {
  std::string header;
  // The size check turns away a file too short for the fixed 30 bytes plus the descriptor name,
  // which keeps the indexing below in range.
  if (!platform::ReadFileStart(path, kNameOffset + kDescriptorEntry.size(), &header) ||
      header.size() < kNameOffset + kDescriptorEntry.size() ||
      !header.starts_with(kLocalHeaderSignature)) {
    return false;
  }
  // Little-endian: bytes 0x11 0x00 give 17. The unsigned casts stop a byte of 0x80 or more from
  // becoming negative.
  const std::size_t nameLength = static_cast<unsigned char>(header[kNameLengthOffset]) |
                                 static_cast<unsigned char>(header[kNameLengthOffset + 1]) << 8;
  // Comparing the length as well rejects a longer entry name that merely begins with the
  // descriptor's.
  return nameLength == kDescriptorEntry.size() &&
         std::string_view(header).substr(kNameOffset) == kDescriptorEntry;
}

bool StartsTicked(std::u16string_view folder, const FoundFile& file) {
  return PassesExclusionRules(file.cFileName) && !IsEarlierPackage(folder, file);
}

}  // namespace catalogue
