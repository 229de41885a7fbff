#include "tlbpeek/pe_exports.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "tlbpeek/byte_reader.h"

namespace tlbpeek {

namespace {

constexpr std::uint32_t kExportHeaderSize = 40;
constexpr std::size_t kFunctionCountOffset = 20;

// Maps `count` entries of `width` bytes at `rva`; false when they do not fit one section.
bool MapTable(const PeImage& image, std::uint32_t rva, std::uint32_t count, std::uint32_t width,
              ByteReader* table) {
  std::uint64_t size = std::uint64_t{count} * width;
  std::span<const std::uint8_t> bytes;
  if (count == 0) {
    *table = ByteReader();
    return true;
  }
  if (size > UINT32_MAX || !image.Map(rva, static_cast<std::uint32_t>(size), &bytes)) return false;
  *table = ByteReader(bytes);
  return true;
}

// Compares the zero-terminated name at `rva` with `name` as strcmp would: <0, 0 or >0 in
// `*order`. False when the name leaves its section unterminated.
bool CompareName(const PeImage& image, std::uint32_t rva, std::string_view name, int* order) {
  std::span<const std::uint8_t> rest;
  if (!image.MapToSectionEnd(rva, &rest)) return false;
  for (std::size_t i = 0;; ++i) {
    if (i == rest.size()) return false;
    int stored = rest[i];
    int wanted = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
    if (stored != wanted || stored == 0) {
      *order = stored - wanted;
      return true;
    }
  }
}

}  // namespace

ExportLookup FindExport(const PeImage& image, std::string_view name) {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  if (!image.Directory(kExportDirectory, &rva, &size) || rva == 0) return ExportLookup::kAbsent;
  std::span<const std::uint8_t> header;
  if (!image.Map(rva, kExportHeaderSize, &header)) return ExportLookup::kBroken;
  ByteReader reader(header);
  std::uint32_t functionCount = 0;
  std::uint32_t nameCount = 0;
  std::uint32_t functionsRva = 0;
  std::uint32_t namesRva = 0;
  std::uint32_t ordinalsRva = 0;
  reader.Seek(kFunctionCountOffset);
  reader.ReadU32(&functionCount);
  reader.ReadU32(&nameCount);
  reader.ReadU32(&functionsRva);
  reader.ReadU32(&namesRva);
  reader.ReadU32(&ordinalsRva);
  if (nameCount == 0) return ExportLookup::kAbsent;
  ByteReader names;
  ByteReader ordinals;
  ByteReader functions;
  if (!MapTable(image, namesRva, nameCount, 4, &names) ||
      !MapTable(image, ordinalsRva, nameCount, 2, &ordinals) ||
      !MapTable(image, functionsRva, functionCount, 4, &functions)) {
    return ExportLookup::kBroken;
  }
  std::uint32_t low = 0;
  std::uint32_t high = nameCount;
  while (low < high) {
    std::uint32_t middle = low + (high - low) / 2;
    std::uint32_t nameRva = 0;
    int order = 0;
    if (!names.Seek(std::size_t{middle} * 4) || !names.ReadU32(&nameRva) ||
        !CompareName(image, nameRva, name, &order)) {
      return ExportLookup::kBroken;
    }
    if (order < 0) {
      low = middle + 1;
    } else if (order > 0) {
      high = middle;
    } else {
      std::uint16_t ordinal = 0;
      std::uint32_t address = 0;
      if (!ordinals.Seek(std::size_t{middle} * 2) || !ordinals.ReadU16(&ordinal)) {
        return ExportLookup::kBroken;
      }
      if (!functions.Seek(std::size_t{ordinal} * 4) || !functions.ReadU32(&address) ||
          address == 0) {
        return ExportLookup::kAbsent;
      }
      return ExportLookup::kFound;
    }
  }
  return ExportLookup::kAbsent;
}

}  // namespace tlbpeek
