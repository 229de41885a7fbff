#include "ui/qt/dialog_template.h"

namespace ui::qt {
namespace {

using K = ControlKind;

const DialogTemplate kMainDialog = {
    129,
    u"VYX插件打包工具",
    0,
    0,
    268,
    329,
    true,
    {
        {1008, K::kPushButton, u"打包...", 154, 308, 50, 14, true},
        {2, K::kPushButton, u"取消", 211, 308, 50, 14, true},
        {-1, K::kStatic, u"插件文件夹:", 15, 23, 45, 8, false},
        {1002, K::kEdit, u"", 62, 20, 164, 14, true},
        {1003, K::kPushButton, u"...", 230, 20, 23, 14, true},
        {1004, K::kListView, u"", 15, 40, 238, 230, true},
        {1006, K::kPushButton, u"全选/取消", 15, 273, 50, 14, true},
        {-1, K::kGroupBox, u"文件信息", 7, 6, 254, 291, false},
        {1010, K::kPushButton, u"刷新", 72, 273, 50, 14, true},
        // What the list leaves out; empty while it leaves out nothing.
        {1011, K::kStatic, u"", 128, 272, 125, 24, false},
    },
};

const DialogTemplate kProgressDialog = {
    201,
    u"正在打包...",
    0,
    0,
    238,
    67,
    false,
    {
        {2, K::kPushButton, u"取消", 169, 46, 50, 14, true},
        {1009, K::kStatic, u"", 31, 20, 185, 25, false},
    },
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate* dialog : {&kMainDialog, &kProgressDialog}) {
    if (dialog->id == id) return dialog;
  }
  return nullptr;
}

}  // namespace ui::qt
