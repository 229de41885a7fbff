// CMainDlg: the logic of the program's one main dialog (template 129): the plugin folder box, the
// file list and the command buttons, each command routed through the message map to the file list
// or to the pack command.
#ifndef FERROBOX_UI_MAIN_DIALOG_H_
#define FERROBOX_UI_MAIN_DIALOG_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/plugin_file_list.h"
#include "packaging/packing_job.h"
#include "packaging/packing_workers.h"
#include "platform/find_file.h"
#include "resources/resource.h"
#include "window/window_services.h"

class CMainDlg : public ui::DialogLogic {
 public:
  static constexpr int kTemplateId = IDD_MAIN;
  static constexpr int kIconId = IDI_MAIN;
  // Control ids of the main dialog's template.
  static constexpr int kIdFolderEdit = IDC_FOLDER_EDIT;
  static constexpr int kIdBrowse = IDC_BROWSE;
  static constexpr int kIdFileList = IDC_FILE_LIST;
  static constexpr int kIdSelectAll = IDC_SELECT_ALL;
  static constexpr int kIdPack = IDC_PACK;
  static constexpr int kIdRefresh = IDC_REFRESH;
  static constexpr int kIdListStatus = IDC_LIST_STATUS;    // what the list leaves out, below it
  static constexpr int kIdShowPackage = IDC_SHOW_PACKAGE;  // the saved package's folder
  // The folder box is read into this many code units, terminator included: enough for the longest
  // path a file system takes, so that a path is never cut into another folder's.
  static constexpr int kFolderTextCapacity = 32768;
  // While a walk runs, this timer puts the rows found so far into the list, a share of each tick
  // at a time, so that the window keeps answering between them.
  static constexpr int kWalkTimerId = 1;
  static constexpr int kWalkTimerPeriodMs = 25;
  static constexpr std::chrono::milliseconds kWalkShare{40};
  // Tick changes come by the thousand (select all, a listing): the counts below the list are
  // made once they pause this long.
  static constexpr int kStatusTimerId = 2;
  static constexpr int kStatusTimerPeriodMs = 100;

  // The select-all button's flag: true at program start, negated by every press, never reset.
  // UI thread.
  inline static bool s_selectAll = true;

  // services must outlive the dialog; packing jobs run on workers, which the owner waits for
  // before the dialog goes (a worker may still read the file list); the file list walks with
  // enumerator.
  CMainDlg(ui::WindowServices& services, packaging::PackingWorkers& workers,
           platform::FileEnumerator& enumerator = platform::SystemFileEnumerator());
  ~CMainDlg() override;

  int TemplateId() const override { return kTemplateId; }
  // F5 refreshes the list, as it does in Windows' own windows.
  std::vector<ui::Accelerator> Accelerators() const override { return {{ui::kKeyF5, kIdRefresh}}; }
  // A folder dropped onto the window is listed.
  bool AcceptsDroppedFiles() const override { return true; }
  bool ProcessWindowMessage(const std::shared_ptr<ui::DialogWindow>& window,
                            const ui::DialogMessage& message, int* result) override;

  // Message handlers (UI thread). OnInitDialog centres the dialog, gives it icon 128 and sets up
  // the file list; it scans nothing and returns TRUE so the focus goes to "打包...".
  int OnInitDialog(const ui::DialogMessage& message, bool& handled);
  // Asks where to save the package (a name typed without an extension gets ".zip") and runs the
  // packing job. A listed folder that is missing, relative or none at all is not asked about: the
  // job runs at once and fails, its dialog saying why. While the folder is being listed, or after
  // its listing was stopped (the list may then miss files), the asking waits until a listing has
  // run to its end. 0.
  int OnPack(const ui::DialogMessage& message, bool& handled);
  // Stops a running listing; with none, ends the dialog with 2.
  int OnCancel(const ui::DialogMessage& message, bool& handled);
  // Negates s_selectAll, then ticks (true) or clears (false) every row.
  int OnSelectAll(const ui::DialogMessage& message, bool& handled);
  int OnRefresh(const ui::DialogMessage& message, bool& handled);
  // Folder browser, opened at the box's folder; on OK the folder goes into the box and is listed,
  // or refreshed (hand-made ticks stay) when it is the folder already listed.
  int OnBrowse(const ui::DialogMessage& message, bool& handled);
  // On every focus loss of the folder box: refreshes the list when the box still names the listed
  // folder (hand-made ticks stay), else lists the box's text; a text too long to read whole
  // empties the list instead, and an empty box forgets the folder but keeps the rows. A change of
  // the box's text stops a running listing.
  int OnFolderEdit(const ui::DialogMessage& message, bool& handled);
  // The walk timer: more rows into the list; at the walk's end, what it left out below the list,
  // and the packing the author asked for meanwhile.
  int OnWalkTimer(const ui::DialogMessage& message, bool& handled);
  // The list changed: the focused row's reason at once, the counts once the ticks rest.
  int OnListChange(const ui::DialogMessage& message, bool& handled);
  int OnStatusTimer(const ui::DialogMessage& message, bool& handled);
  // A folder dropped onto the window goes into the box and is listed, as typing it and pressing
  // Enter does; a dropped file stands for its folder. Only the first path counts.
  int OnDropFiles(const ui::DialogMessage& message, bool& handled);
  // Opens the folder of the package saved last, the package selected.
  int OnShowPackage(const ui::DialogMessage& message, bool& handled);
  // Enter while no push button has the focus: moves the focus on as Tab does.
  int OnOK(const ui::DialogMessage& message, bool& handled);
  // The session ends or the process is asked to stop: cancels every packing job, waits until
  // their workers have removed what they wrote, and ends the dialog with 2.
  int OnEndSession(const ui::DialogMessage& message, bool& handled);

  // Runs one packing job for packagePath under the progress dialog (packaging/packing_job.h).
  // True when the progress dialog ended with a nonzero code (success). UI thread. A cancelled
  // job's worker may still read m_fileList afterwards: the dialog object must outlive every
  // worker it started (see packaging/packing_workers.h).
  bool RunPackingJob(const std::u16string& packagePath);

  CPluginFileList& FileList() { return m_fileList; }

  // Handed to every packing job from now on (CCompresInfoDlg::SetProgressHold): lets a test
  // stop a pack between two steps. UI thread.
  void SetPackProgressHold(CCompresInfoDlg::ProgressHold hold) { m_packHold = std::move(hold); }

  // The status line for what a scan or refresh left out; empty when nothing was.
  static std::u16string OmissionText(const CPluginFileList::Omissions& omissions, int rowLimit);

 private:
  // Folders are listed on a thread of their own; the rows come in through the walk timer.
  void BeginScan(const std::u16string& folder);
  void BeginRefresh();
  void WatchWalk();
  void StopWalk();
  // The status line while a walk runs: how many files it has found, and how to stop it.
  void ShowWalkProgress();
  // The line below the list once no walk runs: the focused row's reason, why the folder could not
  // be listed, where the last package went, the counts, the descriptor the pack will use and what
  // the listing left out, one a line.
  void ShowOmissions();
  void CountTicks();
  // The button that opens the saved package's folder is there exactly while a package is named.
  void ShowPackageButton();
  // OnPack once the list is whole.
  void Pack();

  CPluginFileList m_fileList;
  ui::WindowServices& m_services;
  packaging::PackingWorkers& m_workers;
  std::shared_ptr<ui::DialogWindow> m_window;
  bool m_packWhenListed = false;   // "打包..." was pressed while the folder was being listed
  CPluginFileList::Tally m_tally;  // as of the last CountTicks
  bool m_countPending = false;     // the status timer runs to count the ticks again
  std::u16string m_folderProblem;  // why the folder typed last cannot be listed
  std::u16string m_savedPackage;   // the last package packed, until another folder is listed
  CCompresInfoDlg::ProgressHold m_packHold;
};

#endif  // FERROBOX_UI_MAIN_DIALOG_H_
