// The packing job: CCompresInfoDlg, the progress dialog (template 201) that shows the elapsed
// seconds while a worker thread gathers the ticked names and runs the package builder, and then
// shows the outcome.
#ifndef FERROBOX_PACKAGING_PACKING_JOB_H_
#define FERROBOX_PACKAGING_PACKING_JOB_H_

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/plugin_file_list.h"
#include "packaging/package_path.h"
#include "packaging/packing_workers.h"
#include "resources/resource.h"
#include "window/window_services.h"

namespace packaging {

// Added by the save dialog to a name typed without one. The dialogs' texts are in
// resources/texts.h.
inline constexpr char16_t kPackageExtension[] = u"zip";

// "用时:%d秒" and the like: format with its one %d replaced by value.
std::u16string FormatSeconds(std::u16string_view format, int value);

}  // namespace packaging

class CCompresInfoDlg : public ui::DialogLogic {
 public:
  static constexpr int kTemplateId = IDD_PACKING;
  static constexpr int kIdElapsed = IDC_ELAPSED;  // the static that shows seconds and the outcome
  static constexpr int kTimerId = 1;
  static constexpr int kTimerPeriodMs = 1000;
  static constexpr std::chrono::milliseconds kSuccessPause{1000};  // the success text stays

  struct Job;  // the state the dialog shares with its worker

  // The worker is started on workers, which must outlive it.
  explicit CCompresInfoDlg(packaging::PackingWorkers& workers);
  // Tells the worker that the window is gone (or never came) and drops the dialog's share of the
  // job; the worker keeps its own share and finishes on its own.
  ~CCompresInfoDlg() override;
  CCompresInfoDlg(const CCompresInfoDlg&) = delete;
  CCompresInfoDlg& operator=(const CCompresInfoDlg&) = delete;

  // Stores what the worker packs. fileList is not owned and must outlive the worker. Before
  // StartWorker; always true.
  bool SetJob(std::u16string packagePath, CPluginFileList* fileList);

  // How long the success text stays before the dialog ends itself; kSuccessPause unless set.
  // Before StartWorker.
  void SetSuccessPause(std::chrono::milliseconds pause);

  // Starts the worker thread on the workers, which can cancel it as OnCancel does; it waits for
  // the dialog's window and then runs RunJob. Always true; a thread that cannot start packs
  // nothing, and the dialog opens showing that failure.
  bool StartWorker();

  int TemplateId() const override { return kTemplateId; }
  bool ProcessWindowMessage(const std::shared_ptr<ui::DialogWindow>& window,
                            const ui::DialogMessage& message, int* result) override;

  // Message handlers (UI thread). OnInitDialog hands the window to the worker and returns 0 (no
  // initial focus). OnTimer counts a second and shows it, unless the outcome is already shown;
  // other timer ids are passed on. OnCancel cancels the job (the worker stops promptly, removes
  // its temporary files and publishes nothing) and ends the dialog with 0 at once.
  int OnInitDialog(const ui::DialogMessage& message, bool& handled);
  int OnTimer(const ui::DialogMessage& message, bool& handled);
  int OnCancel(const ui::DialogMessage& message, bool& handled);

  // The job itself, on the worker thread: waits for the window (returns false without packing if
  // it never came), shows "用时:0秒", starts timer 1, gathers the ticked names and the folder,
  // packs, and shows the outcome: on success "打包成功,用时:%d秒", button "确定" and, after the
  // success pause (or once the dialog is gone), the end of the dialog with 1; when ticked files
  // were left out, the success text goes on with their count and first names and the dialog stays
  // open; on failure "打包失败，" + the packer's message, dialog left open.
  static bool RunJob(const std::shared_ptr<Job>& job);

 private:
  packaging::PackingWorkers& m_workers;
  std::shared_ptr<Job> m_job;
};

#endif  // FERROBOX_PACKAGING_PACKING_JOB_H_
