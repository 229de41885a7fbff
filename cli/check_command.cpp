/*
 * Turns a check request into an exit status by way of one vector of findings. The package is read
 * whole into memory and walked once, with both content scans fed on the way; the reading, the
 * scans, the comparison with a fresh pack and the budgets then each append to the vector. Findings
 * are printed only when it is complete, so a package that cannot be read, PACKAGE or OLD, ends the
 * run with 2 before that. The report on standard output and the status both come from the same
 * vector.
 */
#include "cli/check_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "catalogue/ignore_file.h"
#include "cli/check_report.h"
#include "cli/console_texts.h"
#include "cli/json_documents.h"
#include "cli/listed_folder.h"
#include "cli/omission_report.h"
#include "cli/package_file.h"
#include "packaging/package_check.h"
#include "packaging/package_compare.h"
#include "packaging/package_components.h"
#include "packaging/package_diff.h"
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

// The files pack would take with no --tick or --untick, as the list ticks them; findings for a
// list that is not the whole folder.
catalogue::FileNameList PackedNames(const std::u16string& folder, Output& output,
                                    std::vector<packaging::CheckFinding>* findings) {
  ListedFolder listed(folder);
  const CPluginFileList::Omissions& omissions = listed.Omissions();
  for (const CPluginFileList::Omissions::Skipped& skipped : omissions.skipped) {
    ReportSkipped(skipped, output);
  }
  catalogue::FileNameList names;
  for (std::u16string& name : listed.TickedNames()) {
    const CPluginFileList::RowFacts* facts = listed.FactsOf(name);
    // Rows marked as unread folders are not files to pack, so they are dropped; a name without
    // facts is kept. The facts are looked up by name, so this must happen before the name is moved
    // away.
    if (!facts || !facts->unreadFolder) names.push_back(std::move(name));
  }
  // At most one of the two findings is added, the walk failure first. The names gathered so far
  // are still returned, so the comparison goes on with a partial list and this finding explains
  // the differences that follow from it.
  if (!omissions.walkFailure) {
    findings->push_back({packaging::kFolderRule,
                         "cannot read folder " + FailedFolder(folder, omissions) + ": " +
                             Narrow(platform::SystemErrorText(omissions.walkFailure)),
                         ""});
  } else if (omissions.rowLimit) {
    findings->push_back({packaging::kFolderRule,
                         "folder holds more than " + std::to_string(listed.RowLimit()) +
                             " files, more than a list holds",
                         ""});
  }
  return names;
}

// The findings on how the package read differs from the one pack would write for folder now,
// made in the system's temporary folder and removed again.
std::vector<packaging::CheckFinding> CompareWithFolder(std::string_view package,
                                                       const zip::PackageReading& reading,
                                                       const std::u16string& folder,
                                                       Output& output) {
  std::vector<packaging::CheckFinding> findings;
  const catalogue::FileNameList names = PackedNames(folder, output, &findings);
  std::u16string fresh;
  const platform::Status created = platform::CreateUniqueFile(
      u"", u"ferrobox-check.", u".zip", platform::FileAccess::kOwnerOnly, &fresh);
  CPluginPacker packer;
  std::string bytes, error;
  // The test stops at a failed creation, so Pack is not run without a file to write to. The
  // system's error text is used only in that case; after a failed Pack the message starts empty
  // and the packer fills it.
  if (!created || !packer.Pack(folder, names, fresh)) {
    std::u16string message = created ? u"" : platform::SystemErrorText(created.SystemError());
    packer.GetErrorText(&message);
    findings.push_back({packaging::kFreshPackRule,
                        "pack cannot write a package for the folder: " + Narrow(message), ""});
  } else if (ReadPackageFile(fresh, &bytes, &error)) {
    const zip::PackageReading now = zip::ReadPackage(bytes);
    // The entry is left empty: these findings are about the package as a whole, and SarifLog then
    // locates them at the package file.
    for (std::string& finding : packaging::ComparePackages(package, reading, bytes, now)) {
      findings.push_back({packaging::kFreshPackRule, std::move(finding), ""});
    }
  } else {
    // Nothing was compared, so nothing may pass as equal.
    findings.push_back({packaging::kFreshPackRule,
                        "the package pack writes now cannot be read back: " + error, ""});
  }
  // All three branches above come through here, so the temporary file also goes after a failed
  // pack or a failed read. An empty name means there is nothing to remove.
  if (!fresh.empty()) platform::RemoveFile(fresh);
  return findings;
}

// "12.5% (1000 -> 1125 bytes)" and the like.
std::string GrowthSentence(std::uint64_t before, std::uint64_t after) {
  char percent[32];
  // The plus flag writes the sign in both directions: 1000 to 1125 bytes gives +12.5%, and a
  // package that shrank shows a minus.
  std::snprintf(percent, sizeof percent, "%+.1f%%", packaging::GrowthPercent(before, after));
  // A percentage needs a base, so growth from 0 bytes says "new" instead: 0 to 500 reads "new (0
  // -> 500 bytes)".
  return std::string(before == 0 ? "new" : percent) + " (" + std::to_string(before) + " -> " +
         std::to_string(after) + " bytes)";
}

// The budgets' findings, and the growth for the note; false after saying why OLD cannot be read.
bool CheckBudgets(const CheckRequest& request, std::uint64_t size, Output& output,
                  std::vector<packaging::CheckFinding>* findings, CheckNote* note, Json* growth) {
  // A size equal to the limit passes: with --max-size 1000, a file of 1000 bytes gives no finding
  // and one of 1001 does.
  if (request.maxSize && size > *request.maxSize) {
    findings->push_back({packaging::kMaxSizeRule,
                         "the package file's " + std::to_string(size) +
                             " bytes are more than --max-size " + std::to_string(*request.maxSize),
                         "", packaging::CheckFinding::Level::kWarning});
  }
  // Without OLD the note and the JSON growth stay unset, and maxGrowth is not looked at.
  if (request.against.empty()) return true;
  std::string bytes, error;
  if (!ReadPackageFile(request.against, &bytes, &error)) {
    output.Err("ferrobox-cli: %s %s\n", Printable(request.against).c_str(), error.c_str());
    return false;
  }
  const std::uint64_t before = bytes.size();
  // Growth is measured between the package files' sizes, not their entries' contents. Setting this
  // note is also what makes the plain, SARIF and GitHub outputs mention growth.
  note->growth = "grew " + GrowthSentence(before, size) + " since " + Narrow(request.against);
  *growth = JsonGrowth(before, size);
  (*growth)["against"] = JsonText(request.against);
  // From nothing, any growth is more than a budget in percent can allow.
  if (request.maxGrowth &&
      (before == 0 ? size > 0 : packaging::GrowthPercent(before, size) > *request.maxGrowth)) {
    // With --max-growth 10, 1000 to 1125 bytes is 12.5% and lands here, while 1000 to 1050 is 5%
    // and does not. %g keeps the limit short, so 10 is shown as 10%.
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g%%", *request.maxGrowth);
    findings->push_back({packaging::kMaxGrowthRule,
                         "the package file grew " + GrowthSentence(before, size) + " since " +
                             Narrow(request.against) + ", more than --max-growth " + limit,
                         "", packaging::CheckFinding::Level::kWarning});
  }
  return true;
}

}  // namespace

int Check(const CheckRequest& request, Output& output) {
  std::string bytes, error;
  const std::u16string& package = request.package;
  const std::u16string& folder = request.folder;
  const std::string shown = Printable(package);
  if (!ReadPackageFile(package, &bytes, &error)) {
    output.Err("ferrobox-cli: %s %s\n", shown.c_str(), error.c_str());
    return 2;
  }
  // Both scans gather while ReadPackage runs, so their results are asked for only after it has
  // returned.
  packaging::PackageSecretScan secrets;
  packaging::PackageComponentScan scan;
  const zip::ContentSink secretSink = secrets.Sink(), componentSink = scan.Sink();
  // Each block of entry data goes to both sinks, which lets one pass over the package serve the
  // two scans.
  const zip::PackageReading reading =
      zip::ReadPackage(bytes, [&](std::size_t entry, const std::uint8_t* data, std::size_t size) {
        secretSink(entry, data, size);
        componentSink(entry, data, size);
      });
  const std::vector<packaging::PackageComponent> components = scan.Components(reading);
  std::vector<packaging::CheckFinding> findings;
  // The order in which the blocks from here on append is the order in which the findings are
  // printed.
  for (const std::string& finding : reading.findings) {
    findings.push_back({packaging::kReadingRule, finding, ""});
  }
  // Without FOLDER there is no .ferroboxignore to load, and a default IgnoreFile goes to the two
  // calls that take one.
  const catalogue::IgnoreFile ignore =
      folder.empty() ? catalogue::IgnoreFile() : catalogue::IgnoreFile::Load(folder);
  for (packaging::CheckFinding& finding : packaging::CheckPackage(reading, ignore)) {
    findings.push_back(std::move(finding));
  }
  // Any other text, the empty one included, means kAny.
  const packaging::WindowsHost host = request.host == "x86"     ? packaging::WindowsHost::kX86
                                      : request.host == "x64"   ? packaging::WindowsHost::kX64
                                      : request.host == "arm64" ? packaging::WindowsHost::kArm64
                                                                : packaging::WindowsHost::kAny;
  for (packaging::CheckFinding& finding : packaging::ComponentFindings(components, reading, host)) {
    findings.push_back(std::move(finding));
  }
  for (const packaging::ShippedSecret& found : secrets.Findings(reading, ignore)) {
    findings.push_back(
        {packaging::kCredentialRule, SecretFindingText(found), platform::Utf16ToUtf8(found.name)});
  }
  // The comparison needs the package's bytes, so it must come before they are released below.
  if (!folder.empty()) {
    for (packaging::CheckFinding& finding : CompareWithFolder(bytes, reading, folder, output)) {
      findings.push_back(std::move(finding));
    }
  }
  const std::uint64_t size = bytes.size();
  // Swapping with an empty temporary gives the buffer back, which clear() need not do. The size is
  // saved first, and CheckBudgets may then read OLD without both packages being held in memory.
  std::string().swap(bytes);
  CheckNote note;
  Json growth;
  // On false the findings gathered so far are dropped unprinted; OLD's own error has already been
  // said.
  if (!CheckBudgets(request, size, output, &findings, &note, &growth)) return 2;
  for (const packaging::CheckFinding& finding : findings) {
    output.Err("ferrobox-cli: %s: %s%s\n", shown.c_str(),
               packaging::Fails(finding) ? "" : "note: ", Printable(finding.text).c_str());
  }
  // JSON is tested first and so would win over a format. In plain format, standard output stays
  // empty unless there is growth to report.
  if (output.Json()) {
    output.Out("%s", JsonCheckDocument(package, reading, findings, components, growth).c_str());
  } else if (request.format == Arguments::Format::kSarif) {
    output.Out("%s", SarifLog(package, findings, note, FERROBOX_VERSION).c_str());
  } else if (request.format == Arguments::Format::kGithub) {
    output.Out("%s", GithubAnnotations(package, findings, note).c_str());
  } else if (note.growth) {
    output.Out("%s\n", Printable(*note.growth).c_str());
  }
  // Notes alone give 0, while a single budget warning is enough for 1.
  return std::ranges::any_of(findings, packaging::Fails) ? 1 : 0;
}

}  // namespace cli
