// The two dialog templates of the program as data: caption, size and controls in template order
// (which is also the Tab order), with positions in dialog units. The build writes them from
// ui/ferrobox.rc (make_dialog_templates.py), where the dialogs are defined.
#ifndef FERROBOX_UI_QT_DIALOG_TEMPLATE_H_
#define FERROBOX_UI_QT_DIALOG_TEMPLATE_H_

#include <vector>

namespace ui::qt {

enum class ControlKind { kPushButton, kStatic, kEdit, kListView, kGroupBox, kProgressBar };

struct ControlTemplate {
  int id;  // -1: addressed by no one
  ControlKind kind;
  const char16_t* text;
  int x, y, width, height;  // dialog units
  bool tabStop;
};

struct DialogTemplate {
  int id;
  const char16_t* caption;
  int x, y, width, height;  // dialog units; x, y relative to the owner's client area
  bool minimizeBox;
  std::vector<ControlTemplate> controls;
};

// Template 129 (main dialog) or 201 (progress dialog); nullptr for any other id.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace ui::qt

#endif  // FERROBOX_UI_QT_DIALOG_TEMPLATE_H_
