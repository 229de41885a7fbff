// DiffPackages: how one release's package differs from an earlier one, entry by entry, from two
// readings by zip::ReadPackage: the entries added, removed and changed, the descriptor's version in
// each, and the totals. Pure: no files, no texts for users. Thread-safe.
#ifndef FERROBOX_PACKAGING_PACKAGE_DIFF_H_
#define FERROBOX_PACKAGING_PACKAGE_DIFF_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zip/package_reader.h"

namespace packaging {

struct EntryDifference {
  enum class Kind { kAdded, kRemoved, kChanged };
  Kind kind = Kind::kChanged;
  std::string name;  // as stored
  // Before (old) and after (new); zero on the side where the entry is absent.
  std::uint64_t oldSize = 0, newSize = 0;
  std::uint64_t oldCompressed = 0, newCompressed = 0;
};

struct PackageTotals {
  std::uint64_t entries = 0, bytes = 0, compressedBytes = 0;
  std::uint64_t fileSize = 0;  // the package file's own size
};

struct PackageDiff {
  // Removed and changed in the old package's order, then added in the new one's.
  std::vector<EntryDifference> entries;
  std::optional<std::string> oldVersion, newVersion;  // nullopt: no readable descriptor
  PackageTotals oldTotals, newTotals;
};

// An entry is changed when its CRC-32 or its size differs; names are compared as stored, and of a
// name stored twice only the first counts. The version is the descriptor entry's (the one named
// DESCRIPTOR_ENTRY_NAME) "version" attribute.
PackageDiff DiffPackages(const zip::PackageReading& oldReading, std::uint64_t oldFileSize,
                         const zip::PackageReading& newReading, std::uint64_t newFileSize);

// The growth from before to after in percent (negative for shrinking); 0 when before is 0.
double GrowthPercent(std::uint64_t before, std::uint64_t after);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_PACKAGE_DIFF_H_
