#include "cli/check_command.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "catalogue/ignore_file.h"
#include "cli/console_texts.h"
#include "cli/json_documents.h"
#include "cli/listed_folder.h"
#include "cli/omission_report.h"
#include "packaging/package_check.h"
#include "packaging/package_compare.h"
#include "packaging/plugin_packer.h"
#include "packaging/shipped_secrets.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/text.h"
#include "zip/package_reader.h"

namespace cli {

namespace {

// Reads a whole package; false with the reason in *error when it cannot.
bool ReadPackageFile(const std::u16string& path, std::string* bytes, std::string* error) {
  // A quarter of the address space at most, so that a 32-bit process keeps room to work.
  const auto limit = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{4} << 30, platform::kAddressSpaceBytes / 4));
  if (platform::ReadWholeFile(path, limit, bytes)) return true;
  *error = platform::FileExists(path) ? "cannot be read, or is larger than this build checks"
                                      : "is not a readable file";
  return false;
}

// The files pack would take with no --tick or --untick, as the list ticks them; findings for a
// list that is not the whole folder.
catalogue::FileNameList PackedNames(const std::u16string& folder, Output& output,
                                    std::vector<std::string>* findings) {
  ListedFolder listed(folder);
  const CPluginFileList::Omissions& omissions = listed.Omissions();
  for (const CPluginFileList::Omissions::Skipped& skipped : omissions.skipped) {
    ReportSkipped(skipped, output);
  }
  catalogue::FileNameList names;
  for (std::u16string& name : listed.TickedNames()) {
    const CPluginFileList::RowFacts* facts = listed.FactsOf(name);
    if (!facts || !facts->unreadFolder) names.push_back(std::move(name));
  }
  if (!omissions.walkFailure) {
    findings->push_back("cannot read folder " + FailedFolder(folder, omissions) + ": " +
                        Narrow(platform::SystemErrorText(omissions.walkFailure)));
  } else if (omissions.rowLimit) {
    findings->push_back("folder holds more than " + std::to_string(listed.RowLimit()) +
                        " files, more than a list holds");
  }
  return names;
}

// The findings on how the package read differs from the one pack would write for folder now,
// made in the system's temporary folder and removed again.
std::vector<std::string> CompareWithFolder(std::string_view package,
                                           const zip::PackageReading& reading,
                                           const std::u16string& folder, Output& output) {
  std::vector<std::string> findings;
  const catalogue::FileNameList names = PackedNames(folder, output, &findings);
  std::u16string fresh;
  const platform::Status created = platform::CreateUniqueFile(
      u"", u"ferrobox-check.", u".zip", platform::FileAccess::kOwnerOnly, &fresh);
  CPluginPacker packer;
  std::string bytes, error;
  if (!created || !packer.Pack(folder, names, fresh)) {
    std::u16string message = created ? u"" : platform::SystemErrorText(created.SystemError());
    packer.GetErrorText(&message);
    findings.push_back("pack cannot write a package for the folder: " + Narrow(message));
  } else if (ReadPackageFile(fresh, &bytes, &error)) {
    const zip::PackageReading now = zip::ReadPackage(bytes);
    for (std::string& finding : packaging::ComparePackages(package, reading, bytes, now)) {
      findings.push_back(std::move(finding));
    }
  } else {
    // Nothing was compared, so nothing may pass as equal.
    findings.push_back("the package pack writes now cannot be read back: " + error);
  }
  if (!fresh.empty()) platform::RemoveFile(fresh);
  return findings;
}

}  // namespace

int Check(const std::u16string& package, const std::u16string& folder, Output& output) {
  std::string bytes, error;
  const std::string shown = Printable(package);
  if (!ReadPackageFile(package, &bytes, &error)) {
    output.Err("ferrobox-cli: %s %s\n", shown.c_str(), error.c_str());
    return 2;
  }
  packaging::PackageSecretScan secrets;
  const zip::PackageReading reading = zip::ReadPackage(bytes, secrets.Sink());
  std::vector<std::string> findings = reading.findings;
  const catalogue::IgnoreFile ignore =
      folder.empty() ? catalogue::IgnoreFile() : catalogue::IgnoreFile::Load(folder);
  for (std::string& finding : packaging::CheckPackage(reading, ignore)) {
    findings.push_back(std::move(finding));
  }
  for (const packaging::ShippedSecret& found : secrets.Findings(reading, ignore)) {
    findings.push_back(SecretFindingText(found));
  }
  if (!folder.empty()) {
    for (std::string& finding : CompareWithFolder(bytes, reading, folder, output)) {
      findings.push_back(std::move(finding));
    }
  }
  std::string().swap(bytes);
  for (const std::string& finding : findings) {
    output.Err("ferrobox-cli: %s: %s\n", shown.c_str(), Printable(finding).c_str());
  }
  if (output.Json()) output.Out("%s", JsonCheckDocument(package, reading, findings).c_str());
  return findings.empty() ? 0 : 1;
}

}  // namespace cli
