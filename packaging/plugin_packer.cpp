#include "packaging/plugin_packer.h"

#include "descriptor/plugin_descriptor.h"
#include "platform/file_system.h"

namespace {

constexpr char16_t kDescriptorEntryName[] = u"vyxPluginInfo.xml";
constexpr char16_t kNoDescriptor[] = u"没有找到插件的配置文件！";

// Exactly three full stops in the whole relative name, and the text from the third on is ".xml".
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

// True when the listed file is the package being replaced: it cannot go into itself.
bool IsPackageItself(const std::u16string& source, const std::u16string& packagePath) {
  return platform::LastPathComponent(source) == platform::LastPathComponent(packagePath) &&
         platform::IsSameFile(source, packagePath);
}

}  // namespace

CPluginPacker::~CPluginPacker() { DeleteTempDescriptor(); }

bool CPluginPacker::FindDescriptor(std::u16string* name) const {
  for (const std::u16string& candidate : m_fileNames) {
    if (IsDescriptorName(candidate)) {
      *name = candidate;
      return true;
    }
  }
  return false;
}

bool CPluginPacker::RewriteDescriptor(const std::u16string& sourcePath,
                                      const std::u16string& outputPath) {
  const descriptor::ReducedDescriptor reduced = descriptor::ReduceDescriptorFile(sourcePath);
  if (!reduced.ok) {
    if (!reduced.message.empty()) SetErrorText(reduced.message);
    return false;
  }
  return platform::WriteWholeFile(outputPath, reduced.bytes);
}

bool CPluginPacker::Pack(const std::u16string& folder, const FileNameList& names,
                         const std::u16string& packagePath) {
  m_fileNames = names;
  m_lastProgress = {};
  std::u16string descriptorName;
  if (!FindDescriptor(&descriptorName)) {
    SetErrorText(kNoDescriptor);
    return false;
  }

  // A private file of its own, so that no file of the user's is overwritten and two jobs never
  // share one; the package names the entry "vyxPluginInfo.xml" whatever this file is called.
  const std::u16string tempDescriptor =
      platform::CreateUniqueFile(u"", u"ferrobox-descriptor-", u".xml");
  if (tempDescriptor.empty()) return false;
  SetTempDescriptorPath(tempDescriptor);
  if (!RewriteDescriptor(platform::JoinPath(folder, descriptorName), tempDescriptor)) {
    DeleteTempDescriptor();
    return false;
  }

  // The archive grows under a hidden name beside the package and replaces it only once complete,
  // so a failure never destroys an earlier package nor leaves a partial one.
  std::u16string packageFolder = platform::ParentPath(packagePath);
  if (packageFolder.empty()) packageFolder = u".";
  const std::u16string partial = platform::CreateUniqueFile(
      packageFolder, u"." + platform::LastPathComponent(packagePath) + u".", u".part",
      platform::FileAccess::kShared);
  std::unique_ptr<packaging::ZipWriter> zip;
  if (!partial.empty()) zip = packaging::ZipWriter::Create(partial);
  if (!zip) {
    if (!partial.empty()) platform::RemoveFile(partial);
    DeleteTempDescriptor();
    return false;
  }
  if (m_progressCallback) zip->SetProgressCallback(m_progressCallback);

  zip->AddEntry(kDescriptorEntryName, tempDescriptor);
  // A folder path ending in a separator names its last non-empty component; a bare root has none,
  // and its files then stand at the top of the archive rather than under "/".
  const std::u16string folderName = platform::LastPathComponent(folder);
  const std::u16string entryPrefix = folderName.empty() ? u"" : folderName + u'\\';
  for (const std::u16string& name : m_fileNames) {
    const std::u16string source = platform::JoinPath(folder, name);
    if (IsPackageItself(source, packagePath)) continue;
    zip->AddEntry(entryPrefix + name, source);
  }
  bool success = zip->Close() == 0;
  m_lastProgress = zip->Progress();
  zip.reset();
  if (success) success = platform::ReplaceFile(partial, packagePath);
  if (!success) platform::RemoveFile(partial);
  DeleteTempDescriptor();
  return success;
}

bool CPluginPacker::DeleteTempDescriptor() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_tempDescriptorPath.empty()) {
    platform::RemoveFile(m_tempDescriptorPath);
  }
  return true;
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

void CPluginPacker::SetTempDescriptorPath(std::u16string path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tempDescriptorPath = std::move(path);
}

void CPluginPacker::SetProgressCallback(
    std::function<void(const packaging::ZipProgress&)> callback) {
  m_progressCallback = std::move(callback);
}

packaging::ZipProgress CPluginPacker::LastProgress() const { return m_lastProgress; }
