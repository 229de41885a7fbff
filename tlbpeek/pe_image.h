// The headers and section table of a PE32 or PE32+ image, and the mapping of its relative
// virtual addresses to file bytes. Internal to the reader: pe_resource, pe_imports, pe_exports
// and the component reader build on it. Not thread-safe; the bytes must outlive it.
#ifndef TLBPEEK_PE_IMAGE_H_
#define TLBPEEK_PE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tlbpeek/byte_reader.h"

namespace tlbpeek {

inline constexpr std::uint16_t kMachineI386 = 0x14C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kMachineArm64 = 0xAA64;

// Data directory indices.
inline constexpr std::uint32_t kExportDirectory = 0;
inline constexpr std::uint32_t kImportDirectory = 1;
inline constexpr std::uint32_t kResourceDirectory = 2;
inline constexpr std::uint32_t kLoadConfigDirectory = 10;
inline constexpr std::uint32_t kDelayImportDirectory = 13;

class PeImage {
 public:
  explicit PeImage(std::span<const std::uint8_t> file) : m_file(file) {}

  // True when the file starts "MZ" and carries "PE\0\0" where its header pointer says.
  bool HasPeSignature() const;

  // Reads the file header, the optional header and the section table. False when any of
  // them leaves the file or the optional header is neither PE32 nor PE32+.
  bool ReadHeaders();

  std::size_t FileSize() const { return m_file.size(); }
  std::uint16_t Machine() const { return m_machine; }
  std::uint16_t Characteristics() const { return m_characteristics; }
  std::uint16_t Subsystem() const { return m_subsystem; }
  bool IsPe32Plus() const { return m_pe32Plus; }
  std::uint64_t ImageBase() const { return m_imageBase; }

  // True when the sections' file-backed address ranges ascend in table order without
  // overlapping, as the system's loader demands. Then every mapping is a binary search.
  bool SectionsAscend() const { return m_ascending; }

  // The address and size of data directory `index`; false when the header has no such entry.
  bool Directory(std::uint32_t index, std::uint32_t* rva, std::uint32_t* size) const;

  // Maps [rva, rva + size) to the file bytes of the one section holding it.
  bool Map(std::uint32_t rva, std::uint32_t size, std::span<const std::uint8_t>* bytes) const;

  // Maps `rva` to the file bytes from there to the end of its section's raw data.
  bool MapToSectionEnd(std::uint32_t rva, std::span<const std::uint8_t>* bytes) const;

 private:
  struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
  };

  std::span<const std::uint8_t> m_file;
  std::uint16_t m_machine = 0;
  std::uint16_t m_characteristics = 0;
  std::uint16_t m_subsystem = 0;
  bool m_pe32Plus = false;
  std::uint64_t m_imageBase = 0;
  std::uint32_t m_directoryCount = 0;
  ByteReader m_directories;
  std::vector<Section> m_sections;
  bool m_ascending = false;
};

}  // namespace tlbpeek

#endif  // TLBPEEK_PE_IMAGE_H_
