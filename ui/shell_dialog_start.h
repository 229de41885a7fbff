// Where the shell's folder and save dialogs open: the rule that WindowServices promises, written
// once for every backend.
#ifndef FERROBOX_UI_SHELL_DIALOG_START_H_
#define FERROBOX_UI_SHELL_DIALOG_START_H_

#include <string>

#include "window/window_services.h"

namespace ui {

// The folder the browser opens at: startFolder when it is an existing folder, else empty (where
// the system chooses).
std::u16string FolderBrowserStart(const std::u16string& startFolder);

struct SaveDialogStart {
  std::u16string folder;  // where the dialog opens; empty: where the system chooses
  std::u16string name;    // the file name it proposes
};

// A proposal inside an existing options.folder opens there with its bare name, so the dialog never
// falls back to the folder it used last (another plugin's); otherwise the whole proposed path.
SaveDialogStart SaveDialogStartOf(const SaveFileOptions& options);

}  // namespace ui

#endif  // FERROBOX_UI_SHELL_DIALOG_START_H_
