#include "ui/main_dialog.h"

#include <string>

#include "catalogue/file_texts.h"
#include "packaging/package_path.h"
#include "packaging/packing_job.h"
#include "packaging/plugin_packer.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/process.h"
#include "resources/texts.h"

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
    {MessageKind::kEndSession, ui::kAnyId, &CMainDlg::OnEndSession},
    {MessageKind::kTimer, CMainDlg::kWalkTimerId, &CMainDlg::OnWalkTimer},
    {MessageKind::kTimer, CMainDlg::kStatusTimerId, &CMainDlg::OnStatusTimer},
    {MessageKind::kListChange, CMainDlg::kIdFileList, &CMainDlg::OnListChange},
    {MessageKind::kDropFiles, ui::kAnyId, &CMainDlg::OnDropFiles},
    {MessageKind::kCommand, CMainDlg::kIdShowPackage, &CMainDlg::OnShowPackage},
};

}  // namespace

CMainDlg::CMainDlg(ui::WindowServices& services, packaging::PackingWorkers& workers,
                   platform::FileEnumerator& enumerator)
    : m_fileList(enumerator), m_services(services), m_workers(workers) {}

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
  ShowPackageButton();
  return 1;
}

int CMainDlg::OnCancel(const ui::DialogMessage& message, bool&) {
  if (m_fileList.Walking()) {
    StopWalk();
    return 0;
  }
  m_window->EndDialog(message.id);
  return 0;
}

int CMainDlg::OnSelectAll(const ui::DialogMessage&, bool&) {
  s_selectAll = !s_selectAll;
  m_fileList.SetAllChecks(s_selectAll);
  return 0;
}

int CMainDlg::OnRefresh(const ui::DialogMessage&, bool&) {
  BeginRefresh();
  return 0;
}

int CMainDlg::OnBrowse(const ui::DialogMessage&, bool&) {
  const std::u16string typed = m_window->GetItemText(kIdFolderEdit, kFolderTextCapacity);
  std::u16string folder;
  if (!m_services.BrowseForFolder(typed, &folder)) return 0;
  m_window->SetItemText(kIdFolderEdit, folder);
  std::u16string listed;
  m_fileList.GetFolder(&listed);
  // Choosing the listed folder again is a refresh, as leaving the box on it is: ticks the author
  // set by hand stay.
  if (folder == listed) {
    BeginRefresh();
  } else {
    BeginScan(folder);
  }
  return 0;
}

int CMainDlg::OnShowPackage(const ui::DialogMessage&, bool&) {
  if (!m_savedPackage.empty()) m_services.ShowInFolder(m_savedPackage);
  return 0;
}

void CMainDlg::ShowPackageButton() { m_window->ShowItem(kIdShowPackage, !m_savedPackage.empty()); }

int CMainDlg::OnDropFiles(const ui::DialogMessage& message, bool&) {
  if (message.paths.empty() || message.paths.front().empty()) return 0;
  std::u16string folder = message.paths.front();
  if (!platform::FolderExists(folder)) folder = platform::ParentPath(folder);
  m_window->SetItemText(kIdFolderEdit, folder);
  std::u16string listed;
  m_fileList.GetFolder(&listed);
  // The listed folder dropped again is a refresh, as leaving the box on it is.
  if (folder == listed) {
    if (!m_fileList.Walking()) BeginRefresh();
  } else {
    BeginScan(folder);
  }
  return 0;
}

int CMainDlg::OnFolderEdit(const ui::DialogMessage& message, bool&) {
  if (message.code == ui::kEditChange) {
    // The walk under way lists a folder the box no longer names.
    if (m_fileList.Walking()) StopWalk();
    return 0;
  }
  if (message.code != ui::kEditKillFocus) return 0;
  std::u16string text = m_window->GetItemText(kIdFolderEdit, kFolderTextCapacity);
  if (!text.empty() && text.size() < std::size_t(kFolderTextCapacity - 1) &&
      !platform::IsAbsolutePath(text)) {
    // Packing needs a whole path: one typed relative to where the program started is made whole
    // here, and the box shows what is listed.
    text = platform::AbsolutePath(text);
    m_window->SetItemText(kIdFolderEdit, text);
  }
  std::u16string listed;
  m_fileList.GetFolder(&listed);
  if (text.size() >= std::size_t(kFolderTextCapacity - 1)) {
    // Possibly cut: any folder it would list might not be the one the box shows.
    StopWalk();
    m_fileList.Clear();
    CountTicks();
    ShowOmissions();
  } else if (!text.empty() && text == listed) {
    // Merely passing through the box (on the way to "打包...") must not undo the author's ticks,
    // nor start again a listing of this very folder.
    if (!m_fileList.Walking()) BeginRefresh();
  } else if (!text.empty()) {
    BeginScan(text);
  } else {
    // An empty box keeps the rows, and what was said about them, but no longer names a folder:
    // the pack command takes the box's last scan, so it must not pack the folder listed before.
    StopWalk();
    m_fileList.BeginScan(text);
  }
  return 0;
}

int CMainDlg::OnWalkTimer(const ui::DialogMessage&, bool&) {
  if (!m_fileList.ContinueWalk(kWalkShare)) {
    ShowWalkProgress();
    return 0;
  }
  m_window->KillTimer(kWalkTimerId);
  CountTicks();
  ShowOmissions();
  if (m_packWhenListed) {
    m_packWhenListed = false;
    Pack();
  }
  return 0;
}

void CMainDlg::BeginScan(const std::u16string& folder) {
  m_folderProblem.clear();
  m_savedPackage.clear();
  ShowPackageButton();
  if (!platform::FolderExists(folder)) {
    m_folderProblem =
        (platform::FileExists(folder) ? texts::kListedNotAFolder : texts::kListedFolderMissing) +
        folder;
  }
  m_fileList.BeginScan(folder);
  WatchWalk();
}

void CMainDlg::BeginRefresh() {
  if (m_fileList.BeginRefresh()) WatchWalk();
}

void CMainDlg::WatchWalk() {
  ShowWalkProgress();
  m_window->SetTimer(kWalkTimerId, kWalkTimerPeriodMs);
}

void CMainDlg::StopWalk() {
  m_packWhenListed = false;
  if (!m_fileList.Walking()) return;
  m_fileList.AbandonWalk();
  m_window->KillTimer(kWalkTimerId);
  CountTicks();
  ShowOmissions();
}

void CMainDlg::ShowWalkProgress() {
  const std::string found = std::to_string(m_fileList.WalkFound());
  std::u16string text =
      texts::kListingBefore + std::u16string(found.begin(), found.end()) + texts::kListingAfter;
  if (m_packWhenListed) text += texts::kListingThenPack;
  text += texts::kListingStop;
  m_window->SetItemText(kIdListStatus, text);
}

std::u16string CMainDlg::OmissionText(const CPluginFileList::Omissions& omissions, int rowLimit) {
  const auto number = [](int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
  };
  std::u16string text;
  const auto add = [&](std::u16string_view part) {
    text += text.empty() ? texts::kOmittedIntro : texts::kOmittedSeparator;
    text += part;
  };
  if (omissions.tooLong > 0) add(texts::kOmittedTooLong + number(omissions.tooLong));
  if (omissions.backslash > 0) add(texts::kOmittedBackslash + number(omissions.backslash));
  if (omissions.revisited > 0) add(texts::kOmittedRevisited + number(omissions.revisited));
  if (omissions.rowLimit) {
    add(texts::kOmittedPastLimitBefore + number(rowLimit) + texts::kOmittedPastLimitAfter);
  }
  if (omissions.abandoned) add(texts::kOmittedAbandoned);
  if (const platform::Status& failure = omissions.walkFailure; !failure) {
    const std::u16string why = platform::SystemErrorText(failure.SystemError());
    if (failure.Path().empty()) {
      add(texts::kOmittedAllBefore + why + texts::kOmittedAllAfter);
    } else {
      add(texts::kOmittedFolderBefore + failure.Path() + texts::kOmittedFolderMiddle + why +
          texts::kOmittedFolderAfter);
    }
  }
  if (omissions.ignoreProblems > 0) {
    if (!text.empty()) text += texts::kIgnoreProblemsSeparator;
    text += texts::kIgnoreProblemsIntro;
    text += omissions.firstIgnoreLine > 0
                ? texts::kIgnoreProblemLineBefore + number(omissions.firstIgnoreLine) +
                      texts::kIgnoreProblemLineAfter
                : std::u16string(texts::kIgnoreProblemFile);
    text += texts::kIgnoreProblemUnusable;
    if (omissions.ignoreProblems > 1) {
      text += texts::kIgnoreProblemCountBefore + number(omissions.ignoreProblems) +
              texts::kIgnoreProblemCountAfter;
    }
  }
  return text;
}

void CMainDlg::CountTicks() { m_tally = m_fileList.CountTicks(&packaging::IsDescriptorName); }

void CMainDlg::ShowOmissions() {
  if (m_fileList.Walking()) return;  // the walk's own progress is shown meanwhile
  std::u16string text;
  const auto line = [&text](const std::u16string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += u"\n";
    text += part;
  };
  std::u16string name;
  if (const std::u16string reason = m_fileList.RowReason(m_fileList.FocusedRow(), &name);
      !reason.empty()) {
    line(name + texts::kReasonAfterName + reason);
  }
  line(m_folderProblem);
  if (!m_savedPackage.empty()) line(texts::kPackageSavedTo + m_savedPackage);
  if (m_tally.rows > 0) {
    const auto number = [](int value) {
      const std::string digits = std::to_string(value);
      return std::u16string(digits.begin(), digits.end());
    };
    line(packaging::FormatTexts(texts::kListCountsFormat,
                                {number(m_tally.rows), number(m_tally.ticked),
                                 catalogue::ShortByteSizeText(m_tally.tickedBytes)}));
    line(m_tally.firstQualifying.empty() ? std::u16string(texts::kNoDescriptorTicked)
                                         : texts::kDescriptorIs + m_tally.firstQualifying);
  }
  line(OmissionText(m_fileList.LastOmissions(), m_fileList.RowLimit()));
  if (const int issues = m_fileList.WindowsNameIssues(); issues > 0) {
    const std::string digits = std::to_string(issues);
    line(std::u16string(digits.begin(), digits.end()) + texts::kWindowsNamesCount);
  }
  m_window->SetItemText(kIdListStatus, text);
}

int CMainDlg::OnListChange(const ui::DialogMessage& message, bool&) {
  if (m_fileList.Walking()) return 0;  // counted once the walk is over
  if (message.code == ui::kListFocusChanged) {
    ShowOmissions();
  } else if (!m_countPending) {
    m_countPending = true;
    m_window->SetTimer(kStatusTimerId, kStatusTimerPeriodMs);
  }
  return 0;
}

int CMainDlg::OnStatusTimer(const ui::DialogMessage&, bool&) {
  m_window->KillTimer(kStatusTimerId);
  m_countPending = false;
  if (m_fileList.Walking()) return 0;
  CountTicks();
  ShowOmissions();
  return 0;
}

int CMainDlg::OnEndSession(const ui::DialogMessage&, bool&) {
  StopWalk();
  // A job's hidden partial package would outlive the process: stop the job and let it clear up.
  m_workers.CancelAll();
  m_workers.Wait(m_services);
  m_window->EndDialog(ui::kIdCancel);
  return 0;
}

int CMainDlg::OnOK(const ui::DialogMessage&, bool&) {
  m_window->PostTabKey();
  return 0;
}

int CMainDlg::OnPack(const ui::DialogMessage&, bool&) {
  // A package of a list that is still growing, or was stopped short, would silently miss files.
  if (!m_fileList.Walking() && !m_fileList.Complete()) BeginRefresh();
  if (m_fileList.Walking()) {
    m_packWhenListed = true;
    ShowWalkProgress();
    return 0;
  }
  Pack();
  return 0;
}

void CMainDlg::Pack() {
  std::u16string folder;
  m_fileList.GetFolder(&folder);
  // Without a folder to pack, asking where to save first would only waste the author's answer:
  // the job fails at once and its dialog says why.
  if (folder.empty() || !platform::IsAbsolutePath(folder) || !platform::FolderExists(folder)) {
    RunPackingJob(u"");
    return;
  }
  ui::SaveFileOptions options;
  options.proposedPath = packaging::ProposedPackagePath(folder);
  options.folder = folder;
  options.filterDescription = texts::kPackageFilterDescription;
  options.filterPattern = texts::kPackageFilterPattern;
  // A name typed without an extension would otherwise give a package no archiver recognises.
  options.defaultExtension = packaging::kPackageExtension;
  options.confirmOverwrite = true;
  std::u16string packagePath;
  if (m_services.ChooseSaveFile(options, &packagePath)) RunPackingJob(packagePath);
}

bool CMainDlg::RunPackingJob(const std::u16string& packagePath) {
  CCompresInfoDlg dialog(m_workers);
  dialog.SetJob(packagePath, &m_fileList);
  dialog.SetProgressHold(m_packHold);
  dialog.StartWorker();
  const bool packed = m_services.RunModal(dialog) != 0;
  if (packed) {
    m_savedPackage = packagePath;
    ShowPackageButton();
    ShowOmissions();
  }
  return packed;
}
