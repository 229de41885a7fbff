// CheckPackage: whether a package read by ReadPackage is one the host takes and the packer would
// write: the descriptor first and in its reduced form, everything else under one top folder, no
// name twice (also without regard to letter case), no name that leaves the top folder or that pack
// refuses (catalogue::FindWindowsNameIssues), none in bytes whose code page is unknown, no earlier
// package inside, and no file that would start unticked as a build artefact or a secret.
#ifndef FERROBOX_PACKAGING_PACKAGE_CHECK_H_
#define FERROBOX_PACKAGING_PACKAGE_CHECK_H_

#include <string>
#include <vector>

#include "catalogue/ignore_file.h"
#include "packaging/check_finding.h"
#include "zip/package_reader.h"

namespace packaging {

// The findings about reading's entries (reading's own findings are not repeated), each with its
// rule id; empty when all holds. A build artefact that ignore (the plugin folder's ignore file,
// when known) ticks again is no finding. Thread-safe.
std::vector<CheckFinding> CheckPackage(
    const zip::PackageReading& reading,
    const catalogue::IgnoreFile& ignore = catalogue::IgnoreFile());

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_PACKAGE_CHECK_H_
