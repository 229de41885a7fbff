#include "tlbpeek/pe_image.h"

#include <algorithm>

namespace tlbpeek {

namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;     // "MZ"
constexpr std::uint32_t kPeMagic = 0x00004550;  // "PE\0\0"
constexpr std::size_t kNewHeaderPointer = 0x3C;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Offsets inside the optional header.
constexpr std::size_t kPe32ImageBase = 28;
constexpr std::size_t kPe32PlusImageBase = 24;
constexpr std::size_t kSubsystemOffset = 68;
constexpr std::size_t kPe32DirectoryCount = 92;
constexpr std::size_t kPe32PlusDirectoryCount = 108;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSectionAddressOffset = 12;

// Positions the reader just past "PE\0\0"; false when the file has no such signature.
bool SeekPastSignature(ByteReader& reader) {
  std::uint16_t dosMagic = 0;
  std::uint32_t newHeader = 0;
  std::uint32_t peMagic = 0;
  return reader.ReadU16(&dosMagic) && dosMagic == kDosMagic && reader.Seek(kNewHeaderPointer) &&
         reader.ReadU32(&newHeader) && reader.Seek(newHeader) && reader.ReadU32(&peMagic) &&
         peMagic == kPeMagic;
}

}  // namespace

bool PeImage::HasPeSignature() const {
  ByteReader reader(m_file);
  return SeekPastSignature(reader);
}

bool PeImage::ReadHeaders() {
  ByteReader reader(m_file);
  std::uint16_t sectionCount = 0;
  std::uint16_t optionalSize = 0;
  std::uint16_t optionalMagic = 0;
  if (!SeekPastSignature(reader) || !reader.ReadU16(&m_machine) || !reader.ReadU16(&sectionCount) ||
      !reader.Skip(12) || !reader.ReadU16(&optionalSize) || !reader.ReadU16(&m_characteristics)) {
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
    std::uint32_t base = 0;
    if (!optional.Seek(kPe32ImageBase) || !optional.ReadU32(&base)) return false;
    m_imageBase = base;
    countOffset = kPe32DirectoryCount;
  } else if (optionalMagic == kPe32PlusMagic) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (!optional.Seek(kPe32PlusImageBase) || !optional.ReadU32(&low) || !optional.ReadU32(&high)) {
      return false;
    }
    m_imageBase = std::uint64_t{high} << 32 | low;
    m_pe32Plus = true;
    countOffset = kPe32PlusDirectoryCount;
  } else {
    return false;
  }
  if (!optional.Seek(kSubsystemOffset) || !optional.ReadU16(&m_subsystem) ||
      !optional.Seek(countOffset) || !optional.ReadU32(&m_directoryCount) ||
      !optional.SubReader(optional.Offset(), optional.Remaining(), &m_directories)) {
    return false;
  }
  ByteReader table;
  if (!reader.SubReader(optionalStart + optionalSize,
                        std::size_t{sectionCount} * kSectionHeaderSize, &table)) {
    return false;
  }
  // The table lies inside the file, so its length bounds this loop.
  m_sections.resize(sectionCount);
  m_ascending = true;
  std::uint64_t previousEnd = 0;
  for (std::size_t i = 0; i < sectionCount; ++i) {
    Section& section = m_sections[i];
    if (!table.Seek(i * kSectionHeaderSize + kSectionAddressOffset) ||
        !table.ReadU32(&section.virtualAddress) || !table.ReadU32(&section.rawSize) ||
        !table.ReadU32(&section.rawOffset)) {
      return false;
    }
    if (section.virtualAddress < previousEnd) m_ascending = false;
    previousEnd = std::uint64_t{section.virtualAddress} + section.rawSize;
  }
  return true;
}

bool PeImage::Directory(std::uint32_t index, std::uint32_t* rva, std::uint32_t* size) const {
  ByteReader table = m_directories;
  return index < m_directoryCount && table.Seek(std::size_t{index} * 8) && table.ReadU32(rva) &&
         table.ReadU32(size);
}

bool PeImage::Map(std::uint32_t rva, std::uint32_t size,
                  std::span<const std::uint8_t>* bytes) const {
  std::span<const std::uint8_t> rest;
  if (!MapToSectionEnd(rva, &rest) || size > rest.size()) return false;
  *bytes = rest.first(size);
  return true;
}

bool PeImage::MapToSectionEnd(std::uint32_t rva, std::span<const std::uint8_t>* bytes) const {
  // The first section in table order whose raw data holds `rva`. When the sections ascend,
  // that is the last one starting at or before it.
  auto holds = [rva](const Section& section) {
    return rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize;
  };
  const Section* found = nullptr;
  if (m_ascending) {
    auto after = std::upper_bound(m_sections.begin(), m_sections.end(), rva,
                                  [](std::uint32_t address, const Section& section) {
                                    return address < section.virtualAddress;
                                  });
    if (after != m_sections.begin() && holds(*(after - 1))) found = &*(after - 1);
  } else {
    auto it = std::find_if(m_sections.begin(), m_sections.end(), holds);
    if (it != m_sections.end()) found = &*it;
  }
  if (found == nullptr) return false;
  std::uint32_t start = rva - found->virtualAddress;
  std::uint32_t size = found->rawSize - start;
  // Summed in 64 bits: on a 32-bit system the two could wrap round to a small offset.
  std::uint64_t offset = std::uint64_t{found->rawOffset} + start;
  ByteReader file(m_file);
  ByteReader mapped;
  if (offset > m_file.size() || !file.SubReader(static_cast<std::size_t>(offset), size, &mapped)) {
    return false;
  }
  return mapped.ReadBytes(size, bytes);
}

}  // namespace tlbpeek
