#include "ui/main_dialog.h"

namespace {

using ui::MessageKind;

const ui::MessageMapEntry<CMainDlg> kMessageMap[] = {
    {MessageKind::kInitDialog, ui::kAnyId, &CMainDlg::OnInitDialog},
    {MessageKind::kCommand, CMainDlg::kIdPack, &CMainDlg::OnPack},
    {MessageKind::kCommand, ui::kIdCancel, &CMainDlg::OnCancel},
    {MessageKind::kCommand, CMainDlg::kIdSelectAll, &CMainDlg::OnSelectAll},
    {MessageKind::kCommand, CMainDlg::kIdRefresh, &CMainDlg::OnRefresh},
    {MessageKind::kCommand, CMainDlg::kIdBrowse, &CMainDlg::OnBrowse},
    {MessageKind::kCommand, CMainDlg::kIdFolderEdit, &CMainDlg::OnFolderEdit},
    {MessageKind::kCommand, ui::kIdOk, &CMainDlg::OnOK},
};

}  // namespace

CMainDlg::CMainDlg(ui::WindowServices& services, platform::FileEnumerator& enumerator)
    : m_fileList(enumerator), m_services(services) {}

CMainDlg::~CMainDlg() = default;

bool CMainDlg::ProcessWindowMessage(const std::shared_ptr<ui::DialogWindow>& window,
                                    const ui::DialogMessage& message, int* result) {
  m_window = window;
  return ui::RouteMessage(*this, kMessageMap, message, result);
}

int CMainDlg::OnInitDialog(const ui::DialogMessage&, bool&) {
  m_window->CenterWindow();
  m_window->SetIcon(kIconId);
  m_fileList.Init(m_window->GetListView(kIdFileList));
  return 1;
}

int CMainDlg::OnCancel(const ui::DialogMessage& message, bool&) {
  m_window->EndDialog(message.id);
  return 0;
}

int CMainDlg::OnSelectAll(const ui::DialogMessage&, bool&) {
  s_selectAll = !s_selectAll;
  m_fileList.SetAllChecks(s_selectAll);
  return 0;
}

int CMainDlg::OnRefresh(const ui::DialogMessage&, bool&) {
  m_fileList.Refresh();
  return 0;
}

int CMainDlg::OnBrowse(const ui::DialogMessage&, bool&) {
  std::u16string folder;
  if (m_services.BrowseForFolder(&folder)) {
    m_window->SetItemText(kIdFolderEdit, folder);
    m_fileList.ScanFolder(folder);
  }
  return 0;
}

int CMainDlg::OnFolderEdit(const ui::DialogMessage& message, bool&) {
  if (message.code == ui::kEditKillFocus) {
    m_fileList.ScanFolder(m_window->GetItemText(kIdFolderEdit, kFolderTextCapacity));
  }
  return 0;
}

int CMainDlg::OnOK(const ui::DialogMessage&, bool&) {
  m_window->PostTabKey();
  return 0;
}
