// ComparePackages: what differs between a package and the one pack writes now for the same
// folder. Packing is reproducible (the same folder gives the same bytes), so the two are held
// against each other byte for byte: equal bytes mean nothing changed, and any other byte is
// named by the entry it belongs to. Thread-safe.
#ifndef FERROBOX_PACKAGING_PACKAGE_COMPARE_H_
#define FERROBOX_PACKAGING_PACKAGE_COMPARE_H_

#include <string>
#include <string_view>
#include <vector>

#include "zip/package_reader.h"

namespace packaging {

// The findings, one sentence each; empty when packageBytes equals freshBytes. package and fresh
// are ReadPackage's readings of them. Each entry pack would add or no longer writes is named,
// and each one in both whose name, position (among the entries both hold), time, content or
// settings (the rest of its headers) differ, once with all that differs. A difference outside
// every entry (the end records) is named when no entry is.
std::vector<std::string> ComparePackages(std::string_view packageBytes,
                                         const zip::PackageReading& package,
                                         std::string_view freshBytes,
                                         const zip::PackageReading& fresh);

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_PACKAGE_COMPARE_H_
