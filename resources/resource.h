// Resource ids of the program, the texts it sets at run time and the names its texts give. Read by
// the resource compiler as well as by C++, so it holds plain macros only; C++ code wraps them in
// typed constants.
#ifndef FERROBOX_RESOURCES_RESOURCE_H_
#define FERROBOX_RESOURCES_RESOURCE_H_

// Icon group, the dialogs' large and small icon.
#define IDI_MAIN 128

// Main dialog and its controls.
#define IDD_MAIN 129
#define IDC_FOLDER_EDIT 1002
#define IDC_BROWSE 1003
#define IDC_FILE_LIST 1004
#define IDC_SELECT_ALL 1006
#define IDC_PACK 1008
#define IDC_REFRESH 1010
#define IDC_LIST_STATUS 1011
#define IDC_SHOW_PACKAGE 1014

// Progress dialog and its controls.
#define IDD_PACKING 201
#define IDC_ELAPSED 1009
#define IDC_PACK_PROGRESS 1012
#define IDC_PACK_COUNTS 1013

// Controls that nothing addresses.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Texts the packing job sets at run time (UTF-8; C++ reads them as u"" TEXT_...). The colons and
// the comma in the success text are ASCII; the failure prefix ends with a full-width comma.
#define TEXT_PACKAGE_FILTER_DESCRIPTION "zip压缩文件(.zip)"
#define TEXT_PACKAGE_FILTER_PATTERN "*.zip"
#define TEXT_ELAPSED_FORMAT "用时:%d秒"
#define TEXT_SUCCESS_FORMAT "打包成功,用时:%d秒"
#define TEXT_FAILURE_PREFIX "打包失败，"
#define TEXT_CLOSE_BUTTON "确定"
#define TEXT_LEFT_OUT_FORMAT "个文件未打包："
#define TEXT_THREAD_FAILURE_PREFIX "无法启动打包线程："

// The descriptor's entry name in a package, fixed by the host that unpacks it.
#define DESCRIPTOR_ENTRY_NAME "vyxPluginInfo.xml"

#endif  // FERROBOX_RESOURCES_RESOURCE_H_
