// CPluginPacker: turns a plugin folder, its ticked file names and a package path into one ZIP
// package holding the reduced descriptor "vyxPluginInfo.xml" first, then every listed file under a
// top-level folder named after the plugin folder.
#ifndef FERROBOX_PACKAGING_PLUGIN_PACKER_H_
#define FERROBOX_PACKAGING_PLUGIN_PACKER_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalogue/file_name_list.h"
#include "packaging/shipped_secrets.h"
#include "platform/file_id.h"
#include "zip/zip_writer.h"

namespace packaging {

// The packer's rule for the plugin's descriptor among the ticked names: exactly three full stops
// in the whole relative name, the text from the third on ".xml".
bool IsDescriptorName(std::u16string_view name);

}  // namespace packaging

namespace packaging {

// A listed file that the package left out, and why, for the user.
struct LeftOutFile {
  std::u16string entryName;  // relative to the plugin folder
  std::u16string reason;
};

}  // namespace packaging

// One packer per packing job. Pack runs once, on the job's worker thread; Cancel and GetErrorText
// may be called from another thread at any time (the cancel command).
class CPluginPacker {
 public:
  CPluginPacker() = default;
  ~CPluginPacker();
  CPluginPacker(const CPluginPacker&) = delete;
  CPluginPacker& operator=(const CPluginPacker&) = delete;

  // Packs names (relative to folder) into the package at packagePath, written beside it and put
  // in place only when complete (platform::AtomicFile). True exactly when the archive, with its
  // descriptor entry, is flushed and in place; a listed file that cannot be read is left out
  // without failing (see LeftOut). On failure or cancellation an existing file at packagePath is
  // untouched, nothing partial is left, and GetErrorText holds the user's reason.
  // REQUIRES: folder and packagePath are absolute (nothing is resolved against the working
  // folder); called once per packer.
  // - Reproducible: the same folder and names give the same bytes. The descriptor entry carries
  //   the source descriptor's time; SOURCE_DATE_EPOCH (whole seconds since 1970) clamps later
  //   times and stores them as UTC, and any other value fails the pack.
  // - A link at packagePath is followed, its target replaced with the target's permissions; a
  //   destination that exists and is not a regular file is refused.
  // - A folder named like the descriptor entry (vyxPluginInfo.xml, any letter case) is refused.
  //   A folder without a name (a root) puts its files at the top, leaving out those that would
  //   take the descriptor entry's name.
  // - The package at packagePath lends its unchanged entries (ZipWriterOptions::reuseFrom): the
  //   same bytes as packing afresh, sooner.
  bool Pack(const std::u16string& folder, const catalogue::FileNameList& names,
            const std::u16string& packagePath);

  // Stops a running Pack as soon as the writer allows (within one piece of one file): it then
  // publishes nothing and fails. A Pack that has begun to put its package in place finishes. Any
  // thread, any time, also before Pack starts.
  void Cancel();

  // Copies the last failure text into text; false (text untouched) when there is none.
  bool GetErrorText(std::u16string* text) const;

  // Which descriptor the last failed Pack concerned, for a line beside its fixed message: the
  // descriptor's name relative to the folder when it could not be read or checked. Read after
  // Pack, on its thread.
  enum class DescriptorFault { kNone, kNotFound, kUnusable };
  DescriptorFault LastDescriptorFault() const { return m_descriptorFault; }
  const std::u16string& LastDescriptorName() const { return m_descriptorName; }

  // The identities the listing saw, by listed name (CRecursiveFind::CurrentId). A file whose
  // identity differs when it is opened for packing was replaced since it was listed: it is left
  // out and named in LeftOut, never packed; a name without a known identity is packed as found.
  // The destination is refused when a listed file is the file it names. Before Pack.
  void SetListedIds(std::unordered_map<std::u16string, platform::FileId> ids);

  // The listed names (relative, as given to Pack) ticked on purpose: packed even when their content
  // holds a credential. Any other file whose content holds one fails the pack, unless an
  // "!allow-secret" line of the folder's .ferroboxignore allows it. Before Pack.
  void SetDeliberateTicks(std::unordered_set<std::u16string> names);

  // The credentials that failed the last Pack, file by file in list order; empty otherwise.
  const std::vector<packaging::ShippedSecret>& SecretsFound() const { return m_secretsFound; }

  // Progress of the archive being written (entries, bytes); callback runs on the thread running
  // Pack. Before Pack.
  void SetProgressCallback(std::function<void(const zip::ZipProgress&)> callback);

  // What the last Pack wrote (entries skipped because their source could not be read included).
  zip::ZipProgress LastProgress() const;

  // The listed files the last successful Pack left out, in list order (those that would take the
  // descriptor entry's name last): names relative to the folder as given to Pack, each with the
  // reason. The package being replaced, when it is listed, is not among them: the new package
  // takes its place.
  const std::vector<packaging::LeftOutFile>& LeftOut() const { return m_leftOut; }

 private:
  // The reduced descriptor and the time its entry carries.
  struct DescriptorEntry {
    const std::string& bytes;
    std::time_t modified;
  };

  bool Fail(std::u16string text);
  bool WriteArchive(const std::u16string& folder, const std::u16string& folderName,
                    const std::u16string& packagePath, const std::u16string& partial,
                    const DescriptorEntry& descriptor, const zip::ZipWriterOptions& options);
  // The listed file that destination names, or the plugin folder's own file there (relative to
  // root, as far as known); empty when it is neither or is an earlier package of ours.
  std::u16string SourceAt(const std::u16string& destination, const std::u16string& root) const;
  platform::FileId ListedId(const std::u16string& name) const;
  bool FindDescriptor(std::u16string* name) const;
  void SetErrorText(std::u16string text);

  catalogue::FileNameList m_fileNames;
  std::unordered_map<std::u16string, platform::FileId> m_listedIds;
  std::u16string m_errorText;  // guarded by m_mutex
  mutable std::mutex m_mutex;
  std::function<void(const zip::ZipProgress&)> m_progressCallback;
  zip::ZipProgress m_lastProgress;
  std::vector<packaging::LeftOutFile> m_leftOut;
  DescriptorFault m_descriptorFault = DescriptorFault::kNone;  // Pack's thread
  std::u16string m_descriptorName;                             // Pack's thread
  std::unordered_set<std::u16string> m_deliberate;
  std::vector<packaging::ShippedSecret> m_secretsFound;
  std::atomic<bool> m_cancelled{false};
  bool m_publishing = false;        // guarded by m_mutex
  zip::ZipWriter* m_zip = nullptr;  // the archive being written; guarded by m_mutex
};

#endif  // FERROBOX_PACKAGING_PLUGIN_PACKER_H_
