/*
 * Compares two packages and prints what changed between them. Diff reads both files whole through
 * ReadOne, hands the two readings and the file sizes to DiffPackages, and prints the result as one
 * JSON document or as lines. ReadOne reports its own errors, so Diff only has to turn a false into
 * status 1. Names and versions taken from a package pass through Printable before they are printed
 * as lines.
 */
#include "cli/diff_command.h"

#include <cinttypes>
#include <cstdio>

#include "cli/json_documents.h"
#include "cli/package_file.h"
#include "packaging/package_diff.h"
#include "zip/package_reader.h"

namespace cli {

namespace {

// A package read whole, or false after saying why it cannot be.
bool ReadOne(const std::u16string& path, zip::PackageReading* reading, std::uint64_t* fileSize,
             Output& output) {
  // The path is made printable once, for both error messages.
  std::string bytes, error;
  const std::string shown = Printable(path);
  if (!ReadPackageFile(path, &bytes, &error)) {
    output.Err("ferrobox-cli: %s %s\n", shown.c_str(), error.c_str());
    return false;
  }
  *reading = zip::ReadPackage(bytes);
  *fileSize = bytes.size();
  // Findings alone do not refuse a package: one with entries is still compared, and so is an empty
  // one without findings. Only the first finding is shown.
  if (reading->entries.empty() && !reading->findings.empty()) {
    output.Err("ferrobox-cli: %s is not a readable package: %s\n", shown.c_str(),
               Printable(reading->findings.front()).c_str());
    return false;
  }
  return true;
}

// "+12.5%", "-3.0%", "+0.0%"; "new" when there was nothing before.
std::string GrowthText(std::uint64_t before, std::uint64_t after) {
  // Growth from nothing has no percentage, so zero is handled before the division: 0 to 0 is
  // "+0.0%", 0 to 5 is "new".
  if (before == 0) return after == 0 ? "+0.0%" : "new";
  char text[32];
  // The + in the format gives growth a sign as well, so 12.5 prints as "+12.5%"; %% prints the
  // percent sign.
  std::snprintf(text, sizeof text, "%+.1f%%", packaging::GrowthPercent(before, after));
  return text;
}

// A package without a version shows "(none)", so the line keeps both its sides.
std::string VersionText(const std::optional<std::string>& version) {
  return version ? Printable(*version) : "(none)";
}

// The label is padded to 17 columns, so that the numbers start below one another and below the
// versions.
void PrintTotal(const char* what, std::uint64_t before, std::uint64_t after, Output& output) {
  output.Out("%-17s %" PRIu64 " -> %" PRIu64 " (%s)\n", what, before, after,
             GrowthText(before, after).c_str());
}

// Entries come first, in the order the diff holds them, then the version and the totals. An added
// entry uses only its new sizes and a removed one only its old sizes.
void PrintLines(const packaging::PackageDiff& diff, Output& output) {
  using Kind = packaging::EntryDifference::Kind;
  for (const packaging::EntryDifference& entry : diff.entries) {
    const std::string name = Printable(entry.name);
    switch (entry.kind) {
      case Kind::kAdded:
        output.Out("added    %s: %" PRIu64 " bytes, %" PRIu64 " compressed\n", name.c_str(),
                   entry.newSize, entry.newCompressed);
        break;
      case Kind::kRemoved:
        output.Out("removed  %s: %" PRIu64 " bytes, %" PRIu64 " compressed\n", name.c_str(),
                   entry.oldSize, entry.oldCompressed);
        break;
      case Kind::kChanged:
        output.Out("changed  %s: %" PRIu64 " -> %" PRIu64 " bytes, %" PRIu64 " -> %" PRIu64
                   " compressed\n",
                   name.c_str(), entry.oldSize, entry.newSize, entry.oldCompressed,
                   entry.newCompressed);
        break;
    }
  }
  output.Out("version           %s -> %s\n", VersionText(diff.oldVersion).c_str(),
             VersionText(diff.newVersion).c_str());
  PrintTotal("entries", diff.oldTotals.entries, diff.newTotals.entries, output);
  PrintTotal("bytes", diff.oldTotals.bytes, diff.newTotals.bytes, output);
  PrintTotal("compressed bytes", diff.oldTotals.compressedBytes, diff.newTotals.compressedBytes,
             output);
  PrintTotal("package file", diff.oldTotals.fileSize, diff.newTotals.fileSize, output);
}

}  // namespace

int Diff(const std::u16string& oldPackage, const std::u16string& newPackage, Output& output) {
  zip::PackageReading before, after;
  std::uint64_t beforeSize = 0, afterSize = 0;
  // The second package is not read when the first fails, so at most one of them is reported.
  if (!ReadOne(oldPackage, &before, &beforeSize, output) ||
      !ReadOne(newPackage, &after, &afterSize, output)) {
    return 1;
  }
  const packaging::PackageDiff diff = packaging::DiffPackages(before, beforeSize, after, afterSize);
  if (output.Json()) {
    // The document goes through "%s" because a percent sign in a name would otherwise be taken as
    // a format.
    output.Out("%s", JsonDiffDocument(oldPackage, newPackage, diff).c_str());
  } else {
    PrintLines(diff, output);
  }
  return 0;
}

}  // namespace cli
