/*
 * Both start rules rest on one test, a non-empty path that names an existing folder.
 */
#include "ui/shell_dialog_start.h"

#include "platform/file_system.h"
#include "platform/path.h"

namespace ui {
namespace {

bool IsExistingFolder(const std::u16string& path) {
  return !path.empty() && platform::FolderExists(path);
}

}  // namespace

std::u16string FolderBrowserStart(const std::u16string& startFolder) {
  return IsExistingFolder(startFolder) ? startFolder : std::u16string();
}

SaveDialogStart SaveDialogStartOf(const SaveFileOptions& options) {
  if (!IsExistingFolder(options.folder)) return {u"", options.proposedPath};
  // Folder "demo" with proposal "demo/demo.zip" gives the name "demo.zip"; the folder already
  // carries the rest.
  return {options.folder, platform::LastPathComponent(options.proposedPath)};
}

}  // namespace ui
