// CPluginPacker: turns a plugin folder, its ticked file names and a package path into one ZIP
// package holding the reduced descriptor "vyxPluginInfo.xml" first, then every listed file under a
// top-level folder named after the plugin folder.
#ifndef FERROBOX_PACKAGING_PLUGIN_PACKER_H_
#define FERROBOX_PACKAGING_PLUGIN_PACKER_H_

#include <functional>
#include <mutex>
#include <string>

#include "catalogue/file_name_list.h"
#include "packaging/zip_writer.h"

// One packer per packing job. Pack runs once, on the job's worker thread; DeleteTempDescriptor
// and GetErrorText may be called from another thread at any time (the cancel command).
class CPluginPacker {
 public:
  CPluginPacker() = default;
  ~CPluginPacker();
  CPluginPacker(const CPluginPacker&) = delete;
  CPluginPacker& operator=(const CPluginPacker&) = delete;

  // Packs names (relative to folder) into the package at packagePath. True exactly when the
  // archive was written and closed without error and is in place at packagePath; a listed file
  // that cannot be read is left out without failing the job. On failure an existing file at
  // packagePath is untouched and no partial package is left behind; GetErrorText then holds the
  // user-facing reason when there is one. Temporary files are gone when Pack returns.
  bool Pack(const std::u16string& folder, const FileNameList& names,
            const std::u16string& packagePath);

  // Deletes the temporary descriptor copy, if one exists. Always true. Any thread.
  bool DeleteTempDescriptor();

  // Copies the last failure text into text; false (text untouched) when there is none.
  bool GetErrorText(std::u16string* text) const;

  // Reads and checks the descriptor at sourcePath and writes its reduced copy to outputPath.
  // True when the copy has been written to outputPath in full; false otherwise, with the reason in
  // the error text unless only the writing failed.
  bool RewriteDescriptor(const std::u16string& sourcePath, const std::u16string& outputPath);

  // Progress of the archive being written (entries, bytes); called on a worker thread.
  void SetProgressCallback(std::function<void(const packaging::ZipProgress&)> callback);

  // What the last Pack wrote (entries skipped because their source could not be read included).
  packaging::ZipProgress LastProgress() const;

 private:
  bool FindDescriptor(std::u16string* name) const;
  void SetErrorText(std::u16string text);
  void SetTempDescriptorPath(std::u16string path);

  FileNameList m_fileNames;
  std::u16string m_tempDescriptorPath;  // guarded by m_mutex
  std::u16string m_errorText;           // guarded by m_mutex
  mutable std::mutex m_mutex;
  std::function<void(const packaging::ZipProgress&)> m_progressCallback;
  packaging::ZipProgress m_lastProgress;
};

#endif  // FERROBOX_PACKAGING_PLUGIN_PACKER_H_
