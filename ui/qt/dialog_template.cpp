#include "ui/qt/dialog_template.h"

#include "resources/resource.h"
#include "window/window_services.h"

namespace ui::qt {
namespace {

// kDialogTemplates: the build writes it from ui/ferrobox.rc, where the dialogs are defined.
#include "ui/qt/dialog_templates.inc"

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate& dialog : kDialogTemplates) {
    if (dialog.id == id) return &dialog;
  }
  return nullptr;
}

}  // namespace ui::qt
