/*
 * Compares two package readings by entry name. Each reading is first indexed by name; a pass over
 * the old entries then yields the removed and changed ones, and a pass over the new entries the
 * added ones. The versions are looked up through the same indexes, while the totals are summed
 * from the readings themselves. The indexes hold views and pointers into the readings, so the
 * entries must neither move nor change while a comparison runs.
 */
#include "packaging/package_diff.h"

#include <string_view>
#include <unordered_map>

#include "descriptor/plugin_descriptor.h"
#include "resources/resource.h"

namespace packaging {

namespace {

using EntryIndex = std::unordered_map<std::string_view, const zip::PackageEntry*>;

// The first entry of each name.
EntryIndex IndexByName(const zip::PackageReading& reading) {
  EntryIndex index;
  // emplace leaves a name that is already present alone, which is what keeps the first entry.
  for (const zip::PackageEntry& entry : reading.entries) index.emplace(entry.name, &entry);
  return index;
}

// Sums every stored entry, repeated names included, unlike the comparison, which passes over the
// repeats.
PackageTotals Totals(const zip::PackageReading& reading, std::uint64_t fileSize) {
  PackageTotals totals;
  totals.entries = reading.entries.size();
  totals.fileSize = fileSize;
  for (const zip::PackageEntry& entry : reading.entries) {
    totals.bytes += entry.size;
    totals.compressedBytes += entry.compressedSize;
  }
  return totals;
}

std::optional<std::string> Version(const EntryIndex& index) {
  const auto found = index.find(DESCRIPTOR_ENTRY_NAME);
  if (found == index.end()) return std::nullopt;
  return descriptor::DescriptorAttribute(found->second->start, "version");
}

}  // namespace

PackageDiff DiffPackages(const zip::PackageReading& oldReading, std::uint64_t oldFileSize,
                         const zip::PackageReading& newReading, std::uint64_t newFileSize) {
  PackageDiff diff;
  const EntryIndex oldIndex = IndexByName(oldReading);
  const EntryIndex newIndex = IndexByName(newReading);
  for (const zip::PackageEntry& before : oldReading.entries) {
    // A different address means a later entry of a repeated name. The lookup cannot throw, as the
    // index was built from these same entries.
    if (oldIndex.at(before.name) != &before) continue;
    const auto found = newIndex.find(before.name);
    EntryDifference difference;
    difference.name = before.name;
    difference.oldSize = before.size;
    difference.oldCompressed = before.compressedSize;
    if (found == newIndex.end()) {
      difference.kind = EntryDifference::Kind::kRemoved;
    } else {
      const zip::PackageEntry& after = *found->second;
      // The compressed size is left out: packing the same content differently is no change.
      if (after.crc == before.crc && after.size == before.size) continue;
      difference.kind = EntryDifference::Kind::kChanged;
      difference.newSize = after.size;
      difference.newCompressed = after.compressedSize;
    }
    diff.entries.push_back(std::move(difference));
  }
  for (const zip::PackageEntry& after : newReading.entries) {
    // Names present on both sides were settled by the first pass.
    if (newIndex.at(after.name) != &after || oldIndex.count(after.name) != 0) continue;
    EntryDifference difference;
    difference.kind = EntryDifference::Kind::kAdded;
    difference.name = after.name;
    difference.newSize = after.size;
    difference.newCompressed = after.compressedSize;
    diff.entries.push_back(std::move(difference));
  }
  diff.oldVersion = Version(oldIndex);
  diff.newVersion = Version(newIndex);
  diff.oldTotals = Totals(oldReading, oldFileSize);
  diff.newTotals = Totals(newReading, newFileSize);
  return diff;
}

double GrowthPercent(std::uint64_t before, std::uint64_t after) {
  if (before == 0) return 0.0;
  // Converted before subtracting, because unsigned subtraction would wrap when the package
  // shrinks: 200 to 100 gives -50.
  return (static_cast<double>(after) - static_cast<double>(before)) * 100.0 /
         static_cast<double>(before);
}

}  // namespace packaging
