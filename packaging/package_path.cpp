/*
 * Builds the proposed archive path from the folder as given, minus trailing separators, and its
 * normalised name: "/w/demo/x/.." yields "/w/demo/x/..\demo.zip".
 */
#include "packaging/package_path.h"

#include "platform/file_system.h"

namespace packaging {

std::u16string PackageFolderName(std::u16string_view folder) {
  std::u16string name = platform::LastPathComponent(platform::NormalPath(folder));
  // A ".." that survives normalising climbs above the start and names no folder.
  if (name == u"..") name.clear();
  return name;
}

std::u16string ProposedPackagePath(std::u16string_view folder) {
  const std::u16string name = PackageFolderName(folder);
  if (name.empty()) return {};
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) {
    folder.remove_suffix(1);
  }
  const std::u16string fileName = name + u".zip";
  std::u16string path = std::u16string(folder) + u"\\" + fileName;
  if (path.size() <= kMaxPackagePath) return path;
  if (fileName.size() <= kMaxPackagePath) return fileName;
  return {};
}

}  // namespace packaging
