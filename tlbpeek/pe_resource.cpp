/*
 * Finds data inside PE images by following their headers with bounds-checked readers. PeImage
 * parses the headers once and then translates image addresses (RVAs) into file bytes through the
 * section table. FindTypeLibResource maps the resource directory, lets ResourceTree descend by
 * type, id and language, and maps the address found there back through PeImage. ReadPeImageSummary
 * uses the same translation to list imported module names. Results of the lookups are views into
 * the caller's bytes, which must outlive them.
 */
#include "tlbpeek/pe_resource.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "tlbpeek/byte_reader.h"

namespace tlbpeek {

namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;     // "MZ"
constexpr std::uint32_t kPeMagic = 0x00004550;  // "PE\0\0"
constexpr std::size_t kNewHeaderPointer = 0x3C;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Offsets of the data-directory count inside the optional header.
constexpr std::size_t kPe32DirectoryCount = 92;
// This is 16 more than in PE32: five fields grow from 4 to 8 bytes, adding 20, while one 4-byte
// field is gone.
constexpr std::size_t kPe32PlusDirectoryCount = 108;
// The same in both formats, because the wider image base takes up the room of the dropped field
// and the other widened fields come later.
constexpr std::size_t kSubsystemOffset = 68;
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::size_t kImportNameOffset = 12;
constexpr std::size_t kSectionHeaderSize = 40;
// The high bit of an entry's target tells a subdirectory from a data entry; the remaining bits are
// an offset from the start of the resource section. The high bit of an entry's key likewise marks
// a name offset instead of a number.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000U;
constexpr std::uint32_t kNameFlag = 0x80000000U;
constexpr std::uint32_t kLanguageNeutral = 0;
// Must be upper case, since NameEquals folds only the text from the file.
constexpr std::u16string_view kTypeLibName = u"TYPELIB";

// Holds what address translation needs; the section's size in memory is not read, so addresses
// beyond the raw data do not map.
struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
};

// ReadHeaders must succeed before the other methods mean anything. Until then the directory and
// section counts are zero, so lookups fail.
class PeImage {
 public:
  explicit PeImage(std::span<const std::uint8_t> file) : m_file(file) {}

  bool ReadHeaders() {
    ByteReader reader(m_file);
    std::uint16_t dosMagic = 0;
    std::uint32_t newHeader = 0;
    std::uint32_t peMagic = 0;
    std::uint16_t sectionCount = 0;
    std::uint16_t optionalSize = 0;
    std::uint16_t optionalMagic = 0;
    // The reads follow the file header field by field. The skips pass over 12 bytes of timestamp
    // and symbol-table fields and 2 of characteristics, which leaves the reader exactly at the
    // optional header. With the signature at 0x80, that is 0x80 + 4 + 20 = 0x98.
    if (!reader.ReadU16(&dosMagic) || dosMagic != kDosMagic || !reader.Seek(kNewHeaderPointer) ||
        !reader.ReadU32(&newHeader) || !reader.Seek(newHeader) || !reader.ReadU32(&peMagic) ||
        peMagic != kPeMagic || !reader.ReadU16(&m_machine) || !reader.ReadU16(&sectionCount) ||
        !reader.Skip(12) || !reader.ReadU16(&optionalSize) || !reader.Skip(2)) {
      return false;
    }
    ByteReader optional;
    std::size_t optionalStart = reader.Offset();
    if (!reader.SubReader(optionalStart, optionalSize, &optional) ||
        !optional.ReadU16(&optionalMagic)) {
      return false;
    }
    std::size_t countOffset = 0;
    if (optionalMagic == kPe32Magic) {
      countOffset = kPe32DirectoryCount;
    } else if (optionalMagic == kPe32PlusMagic) {
      countOffset = kPe32PlusDirectoryCount;
    } else {
      return false;
    }
    // The directory reader covers the rest of the declared optional header, so a directory count
    // larger than the header can hold fails in Directory when the entry is read.
    if (!optional.Seek(kSubsystemOffset) || !optional.ReadU16(&m_subsystem) ||
        !optional.Seek(countOffset) || !optional.ReadU32(&m_directoryCount) ||
        !optional.SubReader(optional.Offset(), optional.Remaining(), &m_directories)) {
      return false;
    }
    ByteReader sections;
    // The section table begins where the declared size of the optional header ends, whichever
    // format the header has.
    if (!reader.SubReader(optionalStart + optionalSize,
                          std::size_t{sectionCount} * kSectionHeaderSize, &sections)) {
      return false;
    }
    m_sections = sections;
    m_sectionCount = sectionCount;
    return true;
  }

  std::uint16_t Machine() const { return m_machine; }
  std::uint16_t Subsystem() const { return m_subsystem; }

  // The address and size of data directory `index`; false when the header has no such entry.
  bool Directory(std::uint32_t index, std::uint32_t* rva, std::uint32_t* size) const {
    // Works on a copy of the reader, because seeking moves it and this method is const. Entries
    // are 8 bytes, so index 2 is read at 16.
    ByteReader table = m_directories;
    return index < m_directoryCount && table.Seek(std::size_t{index} * 8) && table.ReadU32(rva) &&
           table.ReadU32(size);
  }

  // Maps [rva, rva + size) to the file bytes of the one section holding it.
  bool Map(std::uint32_t rva, std::uint32_t size, std::span<const std::uint8_t>* bytes) const {
    std::span<const std::uint8_t> rest;
    // A range that runs past its section's raw data fails; it is not continued in the next
    // section.
    if (!MapToSectionEnd(rva, &rest) || size > rest.size()) return false;
    *bytes = rest.first(size);
    return true;
  }

  // Maps `rva` to the file bytes from there to the end of its section's raw data.
  bool MapToSectionEnd(std::uint32_t rva, std::span<const std::uint8_t>* bytes) const {
    ByteReader table = m_sections;
    for (std::size_t i = 0; i < m_sectionCount; ++i) {
      Section section;
      // Skips the 8-byte section name and the 4-byte virtual size.
      if (!table.Seek(i * kSectionHeaderSize + 12) || !table.ReadU32(&section.virtualAddress) ||
          !table.ReadU32(&section.rawSize) || !table.ReadU32(&section.rawOffset)) {
        return false;
      }
      if (rva < section.virtualAddress) continue;
      // Subtracting after the comparison avoids the 32-bit overflow that adding address and size
      // could cause. For a section at 0x2000 with 0x400 raw bytes at file offset 0x600, address
      // 0x2010 gives start 0x10, size 0x3F0 and file offset 0x610.
      std::uint32_t start = rva - section.virtualAddress;
      if (start >= section.rawSize) continue;
      std::uint32_t size = section.rawSize - start;
      ByteReader file(m_file);
      ByteReader mapped;
      // The first section that covers the address decides: if its raw data leaves the file, later
      // sections are not tried.
      if (!file.SubReader(std::size_t{section.rawOffset} + start, size, &mapped)) return false;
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
            bool wantSubdirectory, std::uint32_t* target) const {
    std::uint16_t named = 0;
    std::uint16_t numbered = 0;
    ByteReader reader(m_section);
    // The 12 skipped bytes are the directory's characteristics, timestamp and version. Named
    // entries come first, then numbered ones, in one run of 8-byte entries.
    if (!reader.Seek(directory) || !reader.Skip(12) || !reader.ReadU16(&named) ||
        !reader.ReadU16(&numbered)) {
      return false;
    }
    std::size_t total = std::size_t{named} + numbered;
    for (std::size_t i = 0; i < total; ++i) {
      std::uint32_t key = 0;
      std::uint32_t value = 0;
      if (!reader.ReadU32(&key) || !reader.ReadU32(&value)) return false;
      // A key with the flag set can match only a search by name, and a plain key only a search by
      // id, so a name's offset is not mistaken for an id.
      bool matches = (key & kNameFlag) ? !name.empty() && NameEquals(key & ~kNameFlag, name)
                                       : name.empty() && key == id;
      if (!matches) continue;
      // A matching entry of the wrong sort ends the search instead of letting a later duplicate
      // answer.
      if (((value & kSubdirectoryFlag) != 0) != wantSubdirectory) return false;
      *target = value & ~kSubdirectoryFlag;
      return true;
    }
    return false;
  }

  // Takes the language-neutral entry, or the first one, of a language level.
  bool FindLanguage(std::size_t directory, std::uint32_t* target) const {
    // The fallback runs whenever this lookup fails, including when the neutral entry is a
    // subdirectory. The first entry may then be named or numbered, but must lead to data.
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

  // The address read here is relative to the image, unlike the offsets within the tree, so the
  // caller has to map it through the sections.
  bool ReadDataEntry(std::size_t offset, std::uint32_t* rva, std::uint32_t* size) const {
    ByteReader reader(m_section);
    return reader.Seek(offset) && reader.ReadU32(rva) && reader.ReadU32(size);
  }

 private:
  // The stored name is a 16-bit length in UTF-16 units followed by the units, without a
  // terminator. Only ASCII letters are folded.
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
  std::uint32_t resourceRva = 0;
  std::uint32_t resourceSize = 0;
  std::span<const std::uint8_t> section;
  // An address of zero means that the image has no resource directory.
  if (!image.ReadHeaders() || !image.Directory(kResourceDirectory, &resourceRva, &resourceSize) ||
      resourceRva == 0 || !image.Map(resourceRva, resourceSize, &section)) {
    return false;
  }
  // Three fixed levels (type, id, language), so a looping tree cannot trap us.
  ResourceTree tree(section);
  std::uint32_t byId = 0;
  std::uint32_t byLanguage = 0;
  std::uint32_t entry = 0;
  std::uint32_t dataRva = 0;
  std::uint32_t dataSize = 0;
  // Each step feeds the next, and the && chain stops at the first failure. `data` is written only
  // by the final Map, so it stays unchanged when the lookup fails.
  return tree.Find(0, 0, kTypeLibName, true, &byId) && tree.Find(byId, id, {}, true, &byLanguage) &&
         tree.FindLanguage(byLanguage, &entry) && tree.ReadDataEntry(entry, &dataRva, &dataSize) &&
         image.Map(dataRva, dataSize, data);
}

// Fills `summary` as it goes: when the import table turns out bad, the machine, the subsystem and
// the modules named so far remain in it although the result is false.
bool ReadPeImageSummary(std::span<const std::uint8_t> file, PeImageSummary* summary) {
  PeImage image(file);
  std::uint32_t importRva = 0;
  std::uint32_t importSize = 0;
  if (!image.ReadHeaders()) return false;
  summary->machine = image.Machine();
  summary->subsystem = image.Subsystem();
  summary->importedModules.clear();
  // An image without imports is still a well-formed one and gives an empty module list.
  if (!image.Directory(kImportDirectory, &importRva, &importSize) || importRva == 0) return true;
  std::span<const std::uint8_t> descriptors;
  if (!image.Map(importRva, importSize, &descriptors)) return false;
  ByteReader reader(descriptors);
  // The table ends with an all-zero descriptor, whose name is zero.
  for (std::size_t offset = 0;; offset += kImportDescriptorSize) {
    std::uint32_t nameRva = 0;
    // The reader ends with the directory's declared size, so a table without its closing
    // descriptor fails here and the loop cannot run on.
    if (!reader.Seek(offset + kImportNameOffset) || !reader.ReadU32(&nameRva)) return false;
    if (nameRva == 0) return true;
    std::span<const std::uint8_t> name;
    // A name's length is not stored, so everything up to the section's end is mapped and the
    // terminating zero searched for; a name without one fails.
    if (!image.MapToSectionEnd(nameRva, &name)) return false;
    auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    if (end == name.end()) return false;
    summary->importedModules.emplace_back(name.begin(), end);
  }
}

}  // namespace tlbpeek
