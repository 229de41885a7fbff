#include "ui/qt/dialog_template.h"

#include "resources/resource.h"
#include "window/window_services.h"

namespace ui::qt {
namespace {

using K = ControlKind;

// Both tables follow ui/ferrobox.rc; dialog_template_test holds them to it.
const DialogTemplate kMainDialog = {
    IDD_MAIN,
    u"VYX插件打包工具",
    0,
    0,
    268,
    329,
    true,
    {
        {IDC_PACK, K::kPushButton, u"打包...", 154, 308, 50, 14, true},
        {kIdCancel, K::kPushButton, u"取消", 211, 308, 50, 14, true},
        {IDC_STATIC, K::kStatic, u"插件文件夹:", 15, 23, 45, 8, false},
        {IDC_FOLDER_EDIT, K::kEdit, u"", 62, 20, 164, 14, true},
        {IDC_BROWSE, K::kPushButton, u"...", 230, 20, 23, 14, true},
        {IDC_FILE_LIST, K::kListView, u"", 15, 40, 238, 230, true},
        {IDC_SELECT_ALL, K::kPushButton, u"全选/取消", 15, 273, 50, 14, true},
        {IDC_STATIC, K::kGroupBox, u"文件信息", 7, 6, 254, 291, false},
        {IDC_REFRESH, K::kPushButton, u"刷新", 72, 273, 50, 14, true},
        // What the list leaves out; empty while it leaves out nothing.
        {IDC_LIST_STATUS, K::kStatic, u"", 128, 272, 125, 24, false},
    },
};

const DialogTemplate kProgressDialog = {
    IDD_PACKING,
    u"正在打包...",
    0,
    0,
    238,
    67,
    false,
    {
        {kIdCancel, K::kPushButton, u"取消", 169, 46, 50, 14, true},
        {IDC_ELAPSED, K::kStatic, u"", 31, 20, 185, 25, false},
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
