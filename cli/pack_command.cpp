#include "cli/pack_command.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "catalogue/exclusion_rules.h"
#include "cli/arguments.h"
#include "cli/console_texts.h"
#include "cli/json_documents.h"
#include "cli/json_text.h"
#include "cli/listed_folder.h"
#include "cli/omission_report.h"
#include "cli/progress_line.h"
#include "packaging/package_path.h"
#include "packaging/plugin_packer.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"
#include "resources/resource.h"

namespace cli {

namespace {

// Requests to stop (Ctrl+C, a termination request, a closed terminal) that arrive while a package
// is being written cancel the packer; the packer then removes what it made, and the process ends
// with the conventional status. Outside the pack nothing of ours is on disk, so the process ends
// at once. Shared with the thread that takes the requests, which may outlive Pack.
struct StopState {
  std::mutex mutex;
  CPluginPacker* packer = nullptr;
  int status = 0;

  void OnRequest(int requested) {
    std::lock_guard<std::mutex> lock(mutex);
    if (status == 0) status = requested;
    if (!packer) std::_Exit(status);
    packer->Cancel();
  }
  // The status a request to stop left, forgetting the packer.
  int Interrupted() {
    std::lock_guard<std::mutex> lock(mutex);
    packer = nullptr;
    return status;
  }
};

// What pack takes from the list.
struct Selection {
  catalogue::FileNameList names;   // the ticked files, in list order
  Json notPacked = Json::array();  // the --json document's "not_packed"
  std::size_t refused = 0;         // ticked names that cannot be packed
  // Files left out for a risk rather than a choice, in list order.
  std::vector<std::pair<std::u16string, catalogue::TickReason>> risky;
};

// The reasons a default pack leaves a file out for a risk the author may not know of; the other
// reasons (build artefacts, the ignore file, earlier packages) are the author's own choice.
bool IsRisk(const catalogue::TickReason& reason) {
  using Kind = catalogue::TickReason::Kind;
  return reason.kind == Kind::kWindowsName || reason.kind == Kind::kSecret ||
         reason.kind == Kind::kOutsideLink;
}

// At most this many of them are named, then counted.
constexpr std::size_t kRiskyNamed = 10;

// Names on standard error each file a default pack left out for a risk, with its reason.
void ReportRisky(const Selection& selection, Output& output) {
  if (output.Quiet()) return;
  for (std::size_t i = 0; i < selection.risky.size() && i < kRiskyNamed; ++i) {
    output.Err("ferrobox-cli: not packed: %s (%s)\n", Printable(selection.risky[i].first).c_str(),
               Printable(ReasonTextForConsole(selection.risky[i].second)).c_str());
  }
  if (selection.risky.size() > kRiskyNamed) {
    output.Err("ferrobox-cli: ... and %zu more not packed (list shows them; --tick packs one)\n",
               selection.risky.size() - kRiskyNamed);
  }
}

// Ticks (or unticks) the rows that --tick (--untick) names; false after saying which name is not
// a file below folder (as shown).
bool MarkRows(ListedFolder& listed, const std::vector<std::string>& names, bool ticked,
              const std::string& folder, std::set<std::u16string>* marked, Output& output) {
  for (const std::string& name : names) {
    const std::u16string wanted = ProductName(name);
    if (!listed.SetTick(wanted, ticked)) {
      output.Err("ferrobox-cli: %s is not a file below %s\n", Printable(name).c_str(),
                 folder.c_str());
      return false;
    }
    marked->insert(wanted);
  }
  return true;
}

// The ticked rows' names; a ticked folder out of reach is left out, and said so.
Selection SelectNames(ListedFolder& listed, const std::set<std::u16string>& marked,
                      std::size_t refused, Output& output) {
  Selection selection;
  selection.refused = refused;
  // One pass over the rows: ticked ones are packed, the others said why not.
  for (ListedFolder::Row& row : listed.Rows()) {
    if (row.ticked) {
      if (row.facts && row.facts->unreadFolder) {
        const std::string why = UnreadFolderText(row.facts->folderError);
        output.Err("ferrobox-cli: left out %s (%s)\n", Printable(row.name).c_str(), why.c_str());
        output.LeaveOut(row.name, why);
        ++selection.refused;
      } else {
        selection.names.push_back(std::move(row.name));
      }
      continue;
    }
    if (!marked.contains(row.name) && !row.facts->unreadFolder && IsRisk(row.facts->reason)) {
      selection.risky.emplace_back(row.name, row.facts->reason);
    }
    if (!output.Json()) continue;
    Json member;
    member["name"] = JsonText(row.name);
    member["reason"] =
        marked.contains(row.name) ? JsonUntickOption() : JsonReason(row.facts->reason);
    selection.notPacked.push_back(std::move(member));
  }
  return selection;
}

// FOLDER/<folder name>.zip, or empty after saying that the folder (as shown) has no name.
std::u16string DefaultPackagePath(const std::u16string& wideFolder, const std::string& folder,
                                  Output& output) {
  const std::u16string name = packaging::PackageFolderName(wideFolder);
  if (name.empty()) {
    output.Err("ferrobox-cli: %s has no name to give the package; use -o\n", folder.c_str());
    return {};
  }
  return platform::JoinPath(wideFolder, name + u".zip");
}

// Packs names with a progress line, cancelled by a request to stop that came before or comes
// during the pack. True when the package was written.
bool RunPacker(CPluginPacker& packer, StopState& stop, const std::u16string& folder,
               const catalogue::FileNameList& names, const std::u16string& package,
               Output& output) {
  ProgressLine progress(names.size() + 1, output);
  packer.SetProgressCallback([&progress](const zip::ZipProgress& now) { progress.Update(now); });
  {
    std::lock_guard<std::mutex> lock(stop.mutex);
    stop.packer = &packer;
    if (stop.status != 0) packer.Cancel();
  }
  return packer.Pack(folder, names, package);
}

// Names each credential that failed the pack by file, line and kind (and in --json's "secrets").
int ReportSecrets(const std::vector<packaging::ShippedSecret>& found, Output& output) {
  Json secrets = Json::array();
  for (const packaging::ShippedSecret& item : found) {
    const std::string name = Printable(item.name);
    output.Err("ferrobox-cli: %s:%llu: %s\n", name.c_str(),
               static_cast<unsigned long long>(item.line), CredentialKindText(item.kind));
    secrets.push_back({{"name", JsonText(item.name)},
                       {"line", item.line},
                       {"kind", CredentialKeyword(item.kind)}});
  }
  const std::string message =
      std::to_string(found.size()) +
      " credential(s) found in ticked files; nothing was written (--tick NAME packs a file on "
      "purpose; a .ferroboxignore line \"!allow-secret PATTERN # why\" allows it for good)";
  output.Err("ferrobox-cli: %s\n", message.c_str());
  if (output.Json()) {
    Json document;
    document["error"] = message;
    document["secrets"] = std::move(secrets);
    output.Out("%s", JsonDocument(document).c_str());
  }
  return 1;
}

// The status to end with after a pack that was interrupted or failed, having said so; 0 after one
// that succeeded.
int UnfinishedPackStatus(const CPluginPacker& packer, StopState& stop, bool packed,
                         Output& output) {
  if (const int interrupted = stop.Interrupted(); interrupted != 0) {
    output.Err("ferrobox-cli: interrupted%s\n",
               packed ? " after the package was written" : "; nothing was written");
    return interrupted;
  }
  if (packed) return 0;
  if (!packer.SecretsFound().empty()) return ReportSecrets(packer.SecretsFound(), output);
  std::u16string message;
  packer.GetErrorText(&message);
  output.Err("ferrobox-cli: " TEXT_FAILURE_PREFIX "%s\n", Printable(message).c_str());
  if (output.Json()) {
    Json document;
    document["error"] = JsonText(u"" TEXT_FAILURE_PREFIX + message);
    output.Out("%s", JsonDocument(document).c_str());
  }
  return 1;
}

// Names on standard error (and in --json's "left_out") each listed file the packer left out.
void ReportLeftOut(const CPluginPacker& packer, Output& output) {
  for (const packaging::LeftOutFile& item : packer.LeftOut()) {
    output.Err("ferrobox-cli: left out %s (%s)\n", Printable(item.entryName).c_str(),
               item.reason.empty() ? "could not be read" : Printable(item.reason).c_str());
    output.LeaveOut(item.entryName,
                    item.reason.empty() ? std::string("could not be read") : Narrow(item.reason));
  }
  if (!packer.LeftOut().empty()) {
    output.Err("ferrobox-cli: %zu listed file(s) could not be read and were left out\n",
               packer.LeftOut().size());
  }
}

// Prints the package written: its path, entries and size, or the --json document.
void PrintPackage(const std::string& package, const Selection& selection,
                  const CPluginPacker& packer, const Json& problems, Output& output) {
  const zip::ZipProgress result = packer.LastProgress();
  std::uint64_t size = 0;
  std::time_t modified = 0;
  int sizeError = 0;
  if (!platform::StatReadableFile({nullptr, package}, &size, &modified, &sizeError)) size = 0;
  if (!output.Json()) {
    if (output.Quiet()) return;
    output.Out("package: %s\nentries: %zu\nsize: %llu bytes\n", Printable(package).c_str(),
               result.entriesWritten, static_cast<unsigned long long>(size));
    return;
  }
  JsonPacked document;
  document.package = platform::Utf8ToUtf16(package);
  document.size = size;
  document.entries = result.entriesWritten;
  document.notPacked = selection.notPacked;
  document.leftOut = JsonLeftOut(output);
  document.ignoreProblems = problems;
  for (const std::u16string& name : selection.names) {
    const bool leftOut = std::any_of(packer.LeftOut().begin(), packer.LeftOut().end(),
                                     [&name](const auto& item) { return item.entryName == name; });
    if (!leftOut) document.packed.push_back(JsonText(name));
  }
  output.Out("%s", JsonPackDocument(document).c_str());
}

// The status after saying that the list is not the whole folder, so that a package of it would
// pass for complete; 0 when it is whole.
int IncompleteListStatus(const std::u16string& wideFolder, const ListedFolder& listed,
                         Output& output) {
  const CPluginFileList::Omissions& omissions = listed.Omissions();
  std::string message;
  if (!omissions.walkFailure) {
    message = TEXT_FAILURE_PREFIX "无法读取文件夹：" + FailedFolder(wideFolder, omissions) + "：" +
              Narrow(platform::SystemErrorText(omissions.walkFailure));
  } else if (omissions.rowLimit) {
    message = Printable(wideFolder) + " holds more than " + std::to_string(listed.RowLimit()) +
              " files, more than a list holds; nothing was packed";
  } else {
    return 0;
  }
  output.Err("ferrobox-cli: %s\n", message.c_str());
  if (output.Json()) output.Out("%s", JsonError(message).c_str());
  return 1;
}

}  // namespace

int Pack(const std::u16string& wideFolder, std::u16string widePackage,
         const std::vector<std::string>& ticks, const std::vector<std::string>& unticks,
         Output& output) {
  CPluginPacker packer;
  const auto stop = std::make_shared<StopState>();
  std::string error;
  if (!platform::TakeStopRequests([stop](int status) { stop->OnRequest(status); }, &error)) {
    output.Err("ferrobox-cli: " TEXT_FAILURE_PREFIX TEXT_THREAD_FAILURE_PREFIX "%s\n",
               error.c_str());
    return 1;
  }
  const std::string folder = Printable(wideFolder);
  // Before the walk: a folder with no name is a root, whose walk could take minutes.
  if (widePackage.empty()) widePackage = DefaultPackagePath(wideFolder, folder, output);
  if (widePackage.empty()) return 2;
  ListedFolder listed(wideFolder);
  const Json problems = ReportIgnoreProblems(listed.Omissions(), output);
  std::size_t refusedTicked = 0;
  for (const CPluginFileList::Omissions::Skipped& skipped : listed.Omissions().skipped) {
    ReportSkipped(skipped, output);
    // Names that cannot be packed but would have been ticked.
    if (skipped.reason != catalogue::SkipReason::kFolderCycle &&
        catalogue::PassesExclusionRules(skipped.name)) {
      ++refusedTicked;
    }
  }
  if (const int status = IncompleteListStatus(wideFolder, listed, output); status != 0) {
    return status;
  }
  std::set<std::u16string> marked;
  if (!MarkRows(listed, ticks, true, folder, &marked, output) ||
      !MarkRows(listed, unticks, false, folder, &marked, output)) {
    return 2;
  }
  const Selection selection = SelectNames(listed, marked, refusedTicked, output);
  const std::string package = platform::NativePath(widePackage);
  packer.SetListedIds(listed.ListedIds(selection.names));
  packer.SetDeliberateTicks({marked.begin(), marked.end()});
  const bool packed = RunPacker(packer, *stop, wideFolder, selection.names, widePackage, output);
  if (const int status = UnfinishedPackStatus(packer, *stop, packed, output); status != 0) {
    return status;
  }
  ReportLeftOut(packer, output);
  ReportRisky(selection, output);
  PrintPackage(package, selection, packer, problems, output);
  return packer.LeftOut().empty() && selection.refused == 0 ? 0 : 3;
}

}  // namespace cli
