#include "tlbpeek/pe_resource.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "tlbpeek/byte_reader.h"
#include "tlbpeek/pe_image.h"

namespace tlbpeek {

namespace {

constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::size_t kImportNameOffset = 12;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000U;
constexpr std::uint32_t kNameFlag = 0x80000000U;
constexpr std::uint32_t kLanguageNeutral = 0;
constexpr std::size_t kEntrySize = 8;
// Must be upper case, since NameEquals folds only the text from the file.
constexpr std::u16string_view kTypeLibName = u"TYPELIB";

// One level of the resource tree, read from the resource section's bytes. With a budget, every
// entry read spends one; a sound tree visits each directory once, so it never needs more entries
// than its section holds, and a tree that shares or loops through directories runs dry instead
// of costing more than its length.
class ResourceTree {
 public:
  explicit ResourceTree(std::span<const std::uint8_t> section, bool budgeted = false)
      : m_section(section), m_budgeted(budgeted), m_budget(section.size() / kEntrySize) {}

  // Finds the entry of the directory at `directory` whose numeric id is `id`
  // (or, when `name` is not empty, whose name equals it without regard to
  // case) and yields its target: a subdirectory offset or a data-entry offset.
  bool Find(std::size_t directory, std::uint32_t id, std::u16string_view name,
            bool wantSubdirectory, std::uint32_t* target) {
    std::size_t total = 0;
    ByteReader reader;
    if (!OpenDirectory(directory, &reader, &total)) return false;
    for (std::size_t i = 0; i < total; ++i) {
      std::uint32_t key = 0;
      std::uint32_t value = 0;
      if (!ReadEntry(reader, &key, &value)) return false;
      bool matches = (key & kNameFlag) ? !name.empty() && NameEquals(key & ~kNameFlag, name)
                                       : name.empty() && key == id;
      if (!matches) continue;
      if (((value & kSubdirectoryFlag) != 0) != wantSubdirectory) return false;
      *target = value & ~kSubdirectoryFlag;
      return true;
    }
    return false;
  }

  // Takes the language-neutral entry, or the first one, of a language level.
  bool FindLanguage(std::size_t directory, std::uint32_t* target) {
    if (Find(directory, kLanguageNeutral, {}, false, target)) return true;
    std::size_t total = 0;
    std::uint32_t key = 0;
    std::uint32_t value = 0;
    ByteReader reader;
    if (!OpenDirectory(directory, &reader, &total) || total == 0 ||
        !ReadEntry(reader, &key, &value) || (value & kSubdirectoryFlag) != 0) {
      return false;
    }
    *target = value;
    return true;
  }

  // Every entry with a numeric id of the directory at `directory`, subdirectories only:
  // (id, subdirectory offset). False when the directory leaves the section, an entry with a
  // numeric id is no subdirectory, or the budget runs dry.
  bool NumberedSubdirectories(std::size_t directory,
                              std::vector<std::pair<std::uint32_t, std::uint32_t>>* found) {
    std::size_t total = 0;
    ByteReader reader;
    if (!OpenDirectory(directory, &reader, &total)) return false;
    for (std::size_t i = 0; i < total; ++i) {
      std::uint32_t key = 0;
      std::uint32_t value = 0;
      if (!ReadEntry(reader, &key, &value)) return false;
      if ((key & kNameFlag) != 0) continue;
      if ((value & kSubdirectoryFlag) == 0) return false;
      found->emplace_back(key, value & ~kSubdirectoryFlag);
    }
    return true;
  }

  // The address read here is relative to the image, unlike the offsets within the tree, so the
  // caller has to map it through the sections.
  bool ReadDataEntry(std::size_t offset, std::uint32_t* rva, std::uint32_t* size) const {
    ByteReader reader(m_section);
    return reader.Seek(offset) && reader.ReadU32(rva) && reader.ReadU32(size);
  }

 private:
  bool OpenDirectory(std::size_t directory, ByteReader* reader, std::size_t* total) const {
    std::uint16_t named = 0;
    std::uint16_t numbered = 0;
    *reader = ByteReader(m_section);
    if (!reader->Seek(directory) || !reader->Skip(12) || !reader->ReadU16(&named) ||
        !reader->ReadU16(&numbered)) {
      return false;
    }
    *total = std::size_t{named} + numbered;
    return true;
  }

  bool ReadEntry(ByteReader& reader, std::uint32_t* key, std::uint32_t* value) {
    if (m_budgeted) {
      if (m_budget == 0) return false;
      --m_budget;
    }
    return reader.ReadU32(key) && reader.ReadU32(value);
  }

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
  bool m_budgeted;
  std::size_t m_budget;
};

bool IsExecutableMagic(std::span<const std::uint8_t> file) {
  ByteReader reader(file);
  std::uint16_t magic = 0;
  return reader.ReadU16(&magic) && magic == 0x5A4D;  // "MZ"
}

}  // namespace

bool IsExecutable(std::span<const std::uint8_t> file) { return IsExecutableMagic(file); }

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

bool ListTypeLibResources(const PeImage& image, std::vector<TypeLibResource>* resources) {
  resources->clear();
  std::uint32_t resourceRva = 0;
  std::uint32_t resourceSize = 0;
  if (!image.Directory(kResourceDirectory, &resourceRva, &resourceSize) || resourceRva == 0) {
    return true;
  }
  std::span<const std::uint8_t> section;
  if (!image.Map(resourceRva, resourceSize, &section)) return false;
  ResourceTree tree(section, true);
  std::uint32_t byId = 0;
  std::size_t total = 0;
  {
    // An image without TYPELIB resources: the root may still be broken.
    ByteReader root(section);
    std::uint16_t named = 0;
    std::uint16_t numbered = 0;
    if (!root.Skip(12) || !root.ReadU16(&named) || !root.ReadU16(&numbered) ||
        !root.Skip((std::size_t{named} + numbered) * kEntrySize)) {
      return false;
    }
    total = std::size_t{named} + numbered;
  }
  if (total == 0 || !tree.Find(0, 0, kTypeLibName, true, &byId)) return true;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;
  if (!tree.NumberedSubdirectories(byId, &ids)) return false;
  for (const auto& [id, languages] : ids) {
    std::uint32_t entry = 0;
    std::uint32_t dataRva = 0;
    std::uint32_t dataSize = 0;
    TypeLibResource resource;
    resource.id = id;
    if (!tree.FindLanguage(languages, &entry) || !tree.ReadDataEntry(entry, &dataRva, &dataSize) ||
        !image.Map(dataRva, dataSize, &resource.data)) {
      return false;
    }
    resources->push_back(resource);
  }
  return true;
}

}  // namespace tlbpeek
