#include "pe_resource.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "byte_reader.h"

namespace tlbpeek {

namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;     // "MZ"
constexpr std::uint32_t kPeMagic = 0x00004550;  // "PE\0\0"
constexpr std::size_t kNewHeaderPointer = 0x3C;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Offsets of the data-directory count inside the optional header.
constexpr std::size_t kPe32DirectoryCount = 92;
constexpr std::size_t kPe32PlusDirectoryCount = 108;
constexpr std::size_t kSubsystemOffset = 68;
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::size_t kImportNameOffset = 12;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000U;
constexpr std::uint32_t kNameFlag = 0x80000000U;
constexpr std::uint32_t kLanguageNeutral = 0;
constexpr std::u16string_view kTypeLibName = u"TYPELIB";

struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

class PeImage {
 public:
  explicit PeImage(std::span<const std::uint8_t> file) : m_file(file) {}

  bool ReadHeaders() {
    ByteReader reader(m_file);
    std::uint16_t dos_magic = 0;
    std::uint32_t new_header = 0;
    std::uint32_t pe_magic = 0;
    std::uint16_t section_count = 0;
    std::uint16_t optional_size = 0;
    std::uint16_t optional_magic = 0;
    if (!reader.ReadU16(&dos_magic) || dos_magic != kDosMagic || !reader.Seek(kNewHeaderPointer) ||
        !reader.ReadU32(&new_header) || !reader.Seek(new_header) || !reader.ReadU32(&pe_magic) ||
        pe_magic != kPeMagic || !reader.ReadU16(&m_machine) || !reader.ReadU16(&section_count) ||
        !reader.Skip(12) || !reader.ReadU16(&optional_size) || !reader.Skip(2)) {
      return false;
    }
    ByteReader optional;
    std::size_t optional_start = reader.Offset();
    if (!reader.SubReader(optional_start, optional_size, &optional) ||
        !optional.ReadU16(&optional_magic)) {
      return false;
    }
    std::size_t count_offset = 0;
    if (optional_magic == kPe32Magic) {
      count_offset = kPe32DirectoryCount;
    } else if (optional_magic == kPe32PlusMagic) {
      count_offset = kPe32PlusDirectoryCount;
    } else {
      return false;
    }
    if (!optional.Seek(kSubsystemOffset) || !optional.ReadU16(&m_subsystem) ||
        !optional.Seek(count_offset) || !optional.ReadU32(&m_directoryCount) ||
        !optional.SubReader(optional.Offset(), optional.Remaining(), &m_directories)) {
      return false;
    }
    ByteReader sections;
    if (!reader.SubReader(optional_start + optional_size,
                          std::size_t{section_count} * kSectionHeaderSize, &sections)) {
      return false;
    }
    m_sections = sections;
    m_sectionCount = section_count;
    return true;
  }

  std::uint16_t Machine() const { return m_machine; }
  std::uint16_t Subsystem() const { return m_subsystem; }

  // The address and size of data directory `index`; false when the header has no such entry.
  bool Directory(std::uint32_t index, std::uint32_t* rva, std::uint32_t* size) const {
    ByteReader table = m_directories;
    return index < m_directoryCount && table.Seek(std::size_t{index} * 8) && table.ReadU32(rva) &&
           table.ReadU32(size);
  }

  // Maps [rva, rva + size) to the file bytes of the one section holding it.
  bool Map(std::uint32_t rva, std::uint32_t size, std::span<const std::uint8_t>* bytes) const {
    std::span<const std::uint8_t> rest;
    if (!MapToSectionEnd(rva, &rest) || size > rest.size()) return false;
    *bytes = rest.first(size);
    return true;
  }

  // Maps `rva` to the file bytes from there to the end of its section's raw data.
  bool MapToSectionEnd(std::uint32_t rva, std::span<const std::uint8_t>* bytes) const {
    ByteReader table = m_sections;
    for (std::size_t i = 0; i < m_sectionCount; ++i) {
      Section section;
      if (!table.Seek(i * kSectionHeaderSize + 12) || !table.ReadU32(&section.virtual_address) ||
          !table.ReadU32(&section.raw_size) || !table.ReadU32(&section.raw_offset)) {
        return false;
      }
      if (rva < section.virtual_address) continue;
      std::uint32_t start = rva - section.virtual_address;
      if (start >= section.raw_size) continue;
      std::uint32_t size = section.raw_size - start;
      ByteReader file(m_file);
      ByteReader mapped;
      if (!file.SubReader(std::size_t{section.raw_offset} + start, size, &mapped)) return false;
      return mapped.ReadBytes(size, bytes);
    }
    return false;
  }

 private:
  std::span<const std::uint8_t> m_file;
  std::uint16_t m_machine = 0;
  std::uint16_t m_subsystem = 0;
  std::uint32_t m_directoryCount = 0;
  ByteReader m_directories;
  ByteReader m_sections;
  std::size_t m_sectionCount = 0;
};

// One level of the resource tree, read from the resource section's bytes.
class ResourceTree {
 public:
  explicit ResourceTree(std::span<const std::uint8_t> section) : m_section(section) {}

  // Finds the entry of the directory at `directory` whose numeric id is `id`
  // (or, when `name` is not empty, whose name equals it without regard to
  // case) and yields its target: a subdirectory offset or a data-entry offset.
  bool Find(std::size_t directory, std::uint32_t id, std::u16string_view name,
            bool want_subdirectory, std::uint32_t* target) const {
    std::uint16_t named = 0;
    std::uint16_t numbered = 0;
    ByteReader reader(m_section);
    if (!reader.Seek(directory) || !reader.Skip(12) || !reader.ReadU16(&named) ||
        !reader.ReadU16(&numbered)) {
      return false;
    }
    std::size_t total = std::size_t{named} + numbered;
    for (std::size_t i = 0; i < total; ++i) {
      std::uint32_t key = 0;
      std::uint32_t value = 0;
      if (!reader.ReadU32(&key) || !reader.ReadU32(&value)) return false;
      bool matches = (key & kNameFlag) ? !name.empty() && NameEquals(key & ~kNameFlag, name)
                                       : name.empty() && key == id;
      if (!matches) continue;
      if (((value & kSubdirectoryFlag) != 0) != want_subdirectory) return false;
      *target = value & ~kSubdirectoryFlag;
      return true;
    }
    return false;
  }

  // Takes the language-neutral entry, or the first one, of a language level.
  bool FindLanguage(std::size_t directory, std::uint32_t* target) const {
    if (Find(directory, kLanguageNeutral, {}, false, target)) return true;
    std::uint16_t named = 0;
    std::uint16_t numbered = 0;
    std::uint32_t key = 0;
    std::uint32_t value = 0;
    ByteReader reader(m_section);
    if (!reader.Seek(directory) || !reader.Skip(12) || !reader.ReadU16(&named) ||
        !reader.ReadU16(&numbered) || named + numbered == 0 || !reader.ReadU32(&key) ||
        !reader.ReadU32(&value) || (value & kSubdirectoryFlag) != 0) {
      return false;
    }
    *target = value;
    return true;
  }

  bool ReadDataEntry(std::size_t offset, std::uint32_t* rva, std::uint32_t* size) const {
    ByteReader reader(m_section);
    return reader.Seek(offset) && reader.ReadU32(rva) && reader.ReadU32(size);
  }

 private:
  bool NameEquals(std::size_t offset, std::u16string_view name) const {
    ByteReader reader(m_section);
    std::uint16_t length = 0;
    if (!reader.Seek(offset) || !reader.ReadU16(&length) || length != name.size()) return false;
    for (char16_t expected : name) {
      std::uint16_t unit = 0;
      if (!reader.ReadU16(&unit)) return false;
      if (unit >= u'a' && unit <= u'z') unit = static_cast<std::uint16_t>(unit - u'a' + u'A');
      if (unit != expected) return false;
    }
    return true;
  }

  std::span<const std::uint8_t> m_section;
};

}  // namespace

bool IsExecutable(std::span<const std::uint8_t> file) {
  ByteReader reader(file);
  std::uint16_t magic = 0;
  return reader.ReadU16(&magic) && magic == kDosMagic;
}

bool FindTypeLibResource(std::span<const std::uint8_t> file, std::uint32_t id,
                         std::span<const std::uint8_t>* data) {
  PeImage image(file);
  std::uint32_t resource_rva = 0;
  std::uint32_t resource_size = 0;
  std::span<const std::uint8_t> section;
  if (!image.ReadHeaders() || !image.Directory(kResourceDirectory, &resource_rva, &resource_size) ||
      resource_rva == 0 || !image.Map(resource_rva, resource_size, &section)) {
    return false;
  }
  // Three fixed levels (type, id, language), so a looping tree cannot trap us.
  ResourceTree tree(section);
  std::uint32_t by_id = 0;
  std::uint32_t by_language = 0;
  std::uint32_t entry = 0;
  std::uint32_t data_rva = 0;
  std::uint32_t data_size = 0;
  return tree.Find(0, 0, kTypeLibName, true, &by_id) &&
         tree.Find(by_id, id, {}, true, &by_language) && tree.FindLanguage(by_language, &entry) &&
         tree.ReadDataEntry(entry, &data_rva, &data_size) && image.Map(data_rva, data_size, data);
}

bool ReadPeImageSummary(std::span<const std::uint8_t> file, PeImageSummary* summary) {
  PeImage image(file);
  std::uint32_t import_rva = 0;
  std::uint32_t import_size = 0;
  if (!image.ReadHeaders()) return false;
  summary->machine = image.Machine();
  summary->subsystem = image.Subsystem();
  summary->imported_modules.clear();
  if (!image.Directory(kImportDirectory, &import_rva, &import_size) || import_rva == 0) return true;
  std::span<const std::uint8_t> descriptors;
  if (!image.Map(import_rva, import_size, &descriptors)) return false;
  ByteReader reader(descriptors);
  // The table ends with an all-zero descriptor, whose name is zero.
  for (std::size_t offset = 0;; offset += kImportDescriptorSize) {
    std::uint32_t name_rva = 0;
    if (!reader.Seek(offset + kImportNameOffset) || !reader.ReadU32(&name_rva)) return false;
    if (name_rva == 0) return true;
    std::span<const std::uint8_t> name;
    if (!image.MapToSectionEnd(name_rva, &name)) return false;
    auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    if (end == name.end()) return false;
    summary->imported_modules.emplace_back(name.begin(), end);
  }
}

}  // namespace tlbpeek
