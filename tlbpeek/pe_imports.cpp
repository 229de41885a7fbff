#include "tlbpeek/pe_imports.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>

#include "tlbpeek/byte_reader.h"

namespace tlbpeek {

namespace {

constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::size_t kImportNameOffset = 12;
constexpr std::size_t kImportThunkOffset = 16;
constexpr std::size_t kDelayDescriptorSize = 32;
constexpr std::size_t kDelayNameOffset = 4;
// Without this attribute a delay-load descriptor holds addresses, not relative ones.
constexpr std::uint32_t kDelayRvaBased = 1;

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

class ModuleList {
 public:
  ModuleList(const PeImage& image, std::vector<std::string>* modules)
      : m_image(image), m_modules(modules) {}

  bool Add(std::uint32_t nameRva) {
    std::span<const std::uint8_t> rest;
    if (!m_image.MapToSectionEnd(nameRva, &rest)) return false;
    rest = rest.first(std::min(rest.size(), kMaxModuleName + 1));
    auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (end == rest.end()) return false;
    std::string name(rest.begin(), end);
    if (!m_seen.insert(Folded(name)).second) return true;
    // Sound tables name each module in bytes of its own; more distinct names than the file
    // holds share bytes, and keeping them would cost more memory than the file's length.
    m_kept += name.size() + 1;
    if (m_kept > m_image.FileSize()) return false;
    m_modules->push_back(std::move(name));
    return true;
  }

 private:
  const PeImage& m_image;
  std::vector<std::string>* m_modules;
  std::set<std::string> m_seen;
  std::size_t m_kept = 0;
};

// The descriptors of one directory, from its address to the end of its section.
bool DirectoryTable(const PeImage& image, std::uint32_t index, ByteReader* table, bool* present) {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  *present = image.Directory(index, &rva, &size) && rva != 0;
  if (!*present) return true;
  std::span<const std::uint8_t> bytes;
  if (!image.MapToSectionEnd(rva, &bytes)) return false;
  *table = ByteReader(bytes);
  return true;
}

bool ReadImports(const PeImage& image, ModuleList& list) {
  ByteReader table;
  bool present = false;
  if (!DirectoryTable(image, kImportDirectory, &table, &present)) return false;
  if (!present) return true;
  // The loader stops at the first descriptor without a name or an address table.
  for (std::size_t offset = 0;; offset += kImportDescriptorSize) {
    std::uint32_t nameRva = 0;
    std::uint32_t thunks = 0;
    if (!table.Seek(offset + kImportNameOffset) || !table.ReadU32(&nameRva) ||
        !table.Seek(offset + kImportThunkOffset) || !table.ReadU32(&thunks)) {
      return false;
    }
    if (nameRva == 0 || thunks == 0) return true;
    if (!list.Add(nameRva)) return false;
  }
}

bool ReadDelayImports(const PeImage& image, ModuleList& list) {
  ByteReader table;
  bool present = false;
  if (!DirectoryTable(image, kDelayImportDirectory, &table, &present)) return false;
  if (!present) return true;
  for (std::size_t offset = 0;; offset += kDelayDescriptorSize) {
    std::uint32_t attributes = 0;
    std::uint32_t name = 0;
    if (!table.Seek(offset) || !table.ReadU32(&attributes) ||
        !table.Seek(offset + kDelayNameOffset) || !table.ReadU32(&name)) {
      return false;
    }
    if (name == 0) return true;
    std::uint64_t nameRva = name;
    if ((attributes & kDelayRvaBased) == 0) {
      if (name < image.ImageBase()) return false;
      nameRva = name - image.ImageBase();
    }
    if (nameRva > UINT32_MAX || !list.Add(static_cast<std::uint32_t>(nameRva))) return false;
  }
}

}  // namespace

bool ReadImportedModules(const PeImage& image, std::vector<std::string>* modules) {
  modules->clear();
  ModuleList list(image, modules);
  return ReadImports(image, list) && ReadDelayImports(image, list);
}

}  // namespace tlbpeek
