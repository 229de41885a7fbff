#include "packaging/plugin_packer.h"

#include <ctime>
#include <system_error>
#include <utility>

#include "catalogue/ignore_file.h"
#include "catalogue/starting_tick.h"
#include "catalogue/windows_names.h"
#include "descriptor/plugin_descriptor.h"
#include "packaging/package_path.h"
#include "packaging/packer_messages.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/status.h"
#include "platform/text.h"
#include "resources/resource.h"
#include "resources/texts.h"

namespace {

using packaging::Because;
using packaging::SecretsFoundText;
using packaging::SourceText;
using packaging::WriterFailureText;

constexpr char16_t kDescriptorEntryName[] = u"" DESCRIPTOR_ENTRY_NAME;

// SOURCE_DATE_EPOCH as the reproducible-builds convention defines it: whole seconds since
// 1970-01-01 UTC in decimal digits. False for anything else, which must not pass unnoticed.
bool ParseSourceDateEpoch(std::u16string_view text, std::time_t* time) {
  if (text.empty() || text.size() > 12) return false;
  long long seconds = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    seconds = seconds * 10 + (c - u'0');
  }
  *time = static_cast<std::time_t>(seconds);
  return static_cast<long long>(*time) == seconds;
}

// The source descriptor's own time, so that packing an unchanged folder twice gives the same
// bytes; 0 (stored as the earliest DOS time) when it cannot be learnt.
std::time_t ModificationTime(std::u16string_view path) {
  platform::FileLocator locator(platform::OpenFileLimit());
  std::uint64_t size = 0;
  std::time_t modified = 0;
  int error = 0;
  return platform::StatReadableFile(locator.Locate(path), &size, &modified, &error) ? modified : 0;
}

// True when name, as an entry name's first component, would meet the descriptor entry on
// unpacking: extractors on Windows fold ASCII case.
bool TakesTheDescriptorsName(std::u16string_view name) {
  const std::u16string_view first = name.substr(0, name.find(u'\\'));
  const std::u16string_view descriptor = kDescriptorEntryName;
  if (first.size() != descriptor.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; };
    if (lower(first[i]) != lower(descriptor[i])) return false;
  }
  return true;
}

// Runs an action when the scope ends, unless dismissed first.
template <typename Action>
class OnExit {
 public:
  explicit OnExit(Action action) : m_action(std::move(action)) {}
  ~OnExit() {
    if (m_armed) m_action();
  }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

  void Dismiss() { m_armed = false; }

 private:
  Action m_action;
  bool m_armed = true;
};

// True when path lies inside folder; both as FinalPath gives them.
bool IsInside(std::u16string_view path, std::u16string_view folder) {
  if (folder.empty() || path.size() <= folder.size() || !path.starts_with(folder)) return false;
  const char16_t next = path[folder.size()];
  return platform::IsPathSeparator(next) || platform::IsPathSeparator(folder.back());
}

}  // namespace

CPluginPacker::~CPluginPacker() = default;

namespace packaging {

bool IsDescriptorName(std::u16string_view name) {
  int stops = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < name.size() && stops <= 3; ++i) {
    if (name[i] == u'.') {
      ++stops;
      last = i;
    }
  }
  return stops == 3 && name.substr(last) == u".xml";
}

}  // namespace packaging

bool CPluginPacker::FindDescriptor(std::u16string* name) const {
  for (const std::u16string& candidate : m_fileNames) {
    if (packaging::IsDescriptorName(candidate)) {
      *name = candidate;
      return true;
    }
  }
  return false;
}

void CPluginPacker::SetListedIds(std::unordered_map<std::u16string, platform::FileId> ids) {
  m_listedIds = std::move(ids);
}

platform::FileId CPluginPacker::ListedId(const std::u16string& name) const {
  const auto it = m_listedIds.find(name);
  return it == m_listedIds.end() ? platform::FileId{} : it->second;
}

std::u16string CPluginPacker::SourceAt(const std::u16string& destination,
                                       const std::u16string& root) const {
  platform::FileId target;
  if (!platform::IdentifyFile(destination, &target)) return {};  // nothing to lose there
  std::u16string source;
  // Any file below the folder, by where the system finally puts it, so that links and letter case
  // cannot hide one.
  const std::u16string finalTarget = platform::FinalPath(destination);
  const std::u16string finalRoot = platform::FinalPath(root);
  if (IsInside(finalTarget, finalRoot)) source = finalTarget.substr(finalRoot.size() + 1);
  // A listed file may lie elsewhere, reached through a link, or be a hard link to it.
  for (std::size_t i = 0; source.empty() && i < m_fileNames.size(); ++i) {
    if (ListedId(m_fileNames[i]) == target) source = m_fileNames[i];
  }
  if (source.empty() || catalogue::IsPackageOfOurs(destination)) return {};
  return source;
}

bool CPluginPacker::Fail(std::u16string text) {
  SetErrorText(std::move(text));
  return false;
}

bool CPluginPacker::Pack(const std::u16string& folder, const catalogue::FileNameList& names,
                         const std::u16string& packagePath) {
  m_fileNames = names;
  m_lastProgress = {};
  m_leftOut.clear();
  m_descriptorFault = DescriptorFault::kNone;
  m_descriptorName.clear();
  m_secretsFound.clear();
  // Checked before anything is read or written: a relative path would be read from wherever the
  // program happens to run.
  if (folder.empty()) return Fail(texts::kNoFolder);
  if (!platform::IsAbsolutePath(folder)) return Fail(texts::kFolderNotAbsolute + folder);
  if (!platform::FolderExists(folder)) return Fail(texts::kFolderMissing + folder);
  if (!platform::IsAbsolutePath(packagePath)) return Fail(texts::kPackageNotAbsolute + packagePath);
  std::u16string destination;
  if (const platform::Status resolved = platform::ResolveDestination(packagePath, &destination);
      !resolved) {
    return Fail(
        Because(texts::kCannotWritePackage, packagePath, platform::SystemErrorText(resolved)));
  }
  // Checked before anything is written, so the earlier package stays: unpacked on Windows, such a
  // package would lose files or put them under other names.
  if (const std::vector<catalogue::WindowsNameIssue> issues =
          catalogue::FindWindowsNameIssues(m_fileNames);
      !issues.empty()) {
    std::u16string text = texts::kWindowsNames;
    for (std::size_t i = 0; i < issues.size(); ++i) {
      if (i > 0) text += texts::kWindowsNameSeparator;
      text += issues[i].name + texts::kWindowsNameBefore +
              catalogue::WindowsNameIssueText(issues[i]) + texts::kWindowsNameAfter;
    }
    return Fail(std::move(text));
  }
  zip::ZipWriterOptions options;
  std::u16string epoch;
  if (platform::EnvironmentValue(u"SOURCE_DATE_EPOCH", &epoch)) {
    std::time_t latest = 0;
    if (!ParseSourceDateEpoch(epoch, &latest)) return Fail(texts::kBadSourceDateEpoch + epoch);
    options.latestTime = latest;
  }
  // Its exclusions (and the secrets it keeps out) are unknown: the ticks cannot be trusted.
  const catalogue::IgnoreFile ignore = catalogue::IgnoreFile::Load(folder);
  if (ignore.Unusable()) {
    return Fail(catalogue::IgnoreFile::kFileName +
                (texts::kIgnoreFileBefore + ignore.Problems().front().reason) +
                texts::kIgnoreFileUnusable);
  }
  std::u16string descriptorName;
  if (!FindDescriptor(&descriptorName)) {
    m_descriptorFault = DescriptorFault::kNotFound;
    return Fail(texts::kNoDescriptor);
  }
  m_descriptorName = descriptorName;
  if (m_cancelled) return Fail(texts::kCancelled);
  // "." and ".." would otherwise reach the entry names and the top folder's name.
  const std::u16string root = platform::NormalPath(folder);
  // Its files would stand under a folder of the descriptor entry's name: no extractor can make
  // both.
  if (TakesTheDescriptorsName(packaging::PackageFolderName(root)))
    return Fail(texts::kFolderNamedLikeDescriptor);

  // Checked before anything is written: replacing a file the plugin is made of would destroy it
  // and leave it out of the package. Only an earlier package of ours is replaced.
  if (const std::u16string source = SourceAt(destination, root); !source.empty()) {
    return Fail(texts::kDestinationIsSource + (texts::kColon + packagePath) +
                texts::kChooseAnotherPath);
  }

  // The reduced copy stays in memory and goes into the package from there: no temporary file can
  // be lost, read back wrong or left behind.
  const std::u16string descriptorPath = platform::JoinPath(root, descriptorName);
  const descriptor::ReducedDescriptor reduced = descriptor::ReduceDescriptorFile(descriptorPath);
  if (!reduced.status) {
    m_descriptorFault = DescriptorFault::kUnusable;
    return Fail(reduced.message.empty() ? texts::kCannotReadDescriptor + descriptorName
                                        : reduced.message);
  }
  const DescriptorEntry descriptor{reduced.bytes, ModificationTime(descriptorPath)};

  // The archive grows under a hidden name beside the package and replaces it only once complete,
  // so a failure never destroys an earlier package nor leaves a partial one. The name says what
  // the file is, for whoever finds one left by a killed process.
  platform::AtomicFile partial;
  if (platform::Status begun = partial.Begin(destination, u".ferrobox-partial"); !begun) {
    return Fail(Because(texts::kCannotWritePackage, packagePath, SourceText(begun)));
  }
  // Every way out but publication leaves neither the partial file nor a list of left-out files.
  OnExit discardPartial([&] {
    partial.Abandon();
    m_leftOut.clear();
  });
  // The package being replaced holds most entries already compressed when little has changed; the
  // writer proves each one before taking it, and lets go of it before it is replaced below.
  options.reuseFrom = destination;
  // Each file's content is scanned as the writer reads it; a credential fails the pack here,
  // before anything is published.
  packaging::ShippedSecrets secrets;
  const std::u16string folderName = packaging::PackageFolderName(root);
  const std::size_t prefixSize = folderName.empty() ? 0 : folderName.size() + 1;
  options.observeEntry = [&](std::u16string_view entryName) -> std::shared_ptr<zip::EntryObserver> {
    std::u16string name(entryName.substr(std::min(prefixSize, entryName.size())));
    if (m_deliberate.contains(name) || ignore.AllowedSecret(name)) return nullptr;
    return secrets.Observe(std::move(name));
  };
  if (!WriteArchive(root, folderName, destination, partial.Path(), descriptor, options)) {
    return false;
  }
  m_secretsFound = secrets.Findings();
  if (!m_secretsFound.empty()) return Fail(SecretsFoundText(m_secretsFound));
  {
    // Past this point a cancel comes too late: the complete package goes in place.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancelled) {
      m_errorText = texts::kCancelled;
      return false;
    }
    m_publishing = true;
  }
  if (platform::Status published = partial.Commit(); !published) {
    return Fail(Because(texts::kCannotSavePackage, packagePath, SourceText(published)));
  }
  discardPartial.Dismiss();
  return true;
}

bool CPluginPacker::WriteArchive(const std::u16string& folder, const std::u16string& folderName,
                                 const std::u16string& packagePath, const std::u16string& partial,
                                 const DescriptorEntry& descriptor,
                                 const zip::ZipWriterOptions& options) {
  std::unique_ptr<zip::ZipWriter> zip;
  try {
    zip = zip::ZipWriter::Create(partial, options);
  } catch (const std::system_error& error) {
    return Fail(texts::kThreadFailurePrefix + platform::Utf8ToUtf16(error.what()));
  }
  if (!zip) return Fail(Because(texts::kCannotWritePackage, packagePath, u""));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_zip = zip.get();
  }
  if (m_cancelled) zip->Cancel();
  if (m_progressCallback) zip->SetProgressCallback(m_progressCallback);

  // Without its descriptor entry a package is useless, so a refusal ends the job at once.
  const bool descriptorAdded =
      zip->AddEntryFromMemory(kDescriptorEntryName, descriptor.bytes, descriptor.modified).ok();
  // A bare root has no name, and its files then stand at the top of the archive rather than
  // under "/".
  const std::u16string entryPrefix = folderName.empty() ? u"" : folderName + u'\\';
  std::vector<packaging::LeftOutFile> clashes;
  // The package being replaced, when listed, cannot go into itself: the new one takes its place.
  platform::FileId replaced;
  if (!platform::IdentifyFile(packagePath, &replaced)) replaced = {};
  for (std::size_t i = 0; descriptorAdded && i < m_fileNames.size() && !m_cancelled; ++i) {
    const std::u16string source = platform::JoinPath(folder, m_fileNames[i]);
    if (replaced.Known() &&
        platform::LastPathComponent(source) == platform::LastPathComponent(packagePath)) {
      platform::FileId id;
      if (platform::IdentifyFile(source, &id) && id == replaced) continue;
    }
    // At the top of the archive the plugin's own file of that name would overwrite the reduced
    // descriptor when unpacked.
    if (entryPrefix.empty() && TakesTheDescriptorsName(m_fileNames[i])) {
      clashes.push_back({m_fileNames[i], texts::kSameNameAsDescriptor});
      continue;
    }
    zip->AddEntry(entryPrefix + m_fileNames[i], source, ListedId(m_fileNames[i]));
  }
  const platform::Status closed = zip->Close();
  m_lastProgress = zip->Progress();
  std::vector<zip::ZipLeftOut> leftOut = zip->LeftOut();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_zip = nullptr;
  }
  zip.reset();

  if (m_cancelled) return Fail(texts::kCancelled);
  if (!descriptorAdded) {
    return Fail(Because(texts::kDescriptorEntryFailed, u"", WriterFailureText(closed, partial)));
  }
  if (!closed) {
    return Fail(
        Because(texts::kCannotWritePackage, packagePath, WriterFailureText(closed, partial)));
  }
  for (zip::ZipLeftOut& item : leftOut) {
    if (item.entryName.compare(0, entryPrefix.size(), entryPrefix) == 0) {
      item.entryName.erase(0, entryPrefix.size());
    }
    m_leftOut.push_back({std::move(item.entryName), SourceText(item.status)});
  }
  for (packaging::LeftOutFile& item : clashes) m_leftOut.push_back(std::move(item));
  return true;
}

void CPluginPacker::Cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_publishing) return;
  m_cancelled = true;
  if (m_zip) m_zip->Cancel();
}

void CPluginPacker::SetDeliberateTicks(std::unordered_set<std::u16string> names) {
  m_deliberate = std::move(names);
}

bool CPluginPacker::GetErrorText(std::u16string* text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_errorText.empty()) return false;
  *text = m_errorText;
  return true;
}

void CPluginPacker::SetErrorText(std::u16string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_errorText = std::move(text);
}

void CPluginPacker::SetProgressCallback(std::function<void(const zip::ZipProgress&)> callback) {
  m_progressCallback = std::move(callback);
}

zip::ZipProgress CPluginPacker::LastProgress() const { return m_lastProgress; }
