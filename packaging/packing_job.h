// The packing job: CCompresInfoDlg, the progress dialog (template 201) that shows the elapsed
// seconds while a worker thread gathers the ticked names and runs the package builder, and then
// shows the outcome.
#ifndef FERROBOX_PACKAGING_PACKING_JOB_H_
#define FERROBOX_PACKAGING_PACKING_JOB_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/plugin_file_list.h"
#include "packaging/package_path.h"
#include "packaging/packing_workers.h"
#include "resources/resource.h"
#include "window/window_services.h"
#include "zip/zip_writer.h"

namespace packaging {

// Added by the save dialog to a name typed without one. The dialogs' texts are in
// resources/texts.h.
inline constexpr char16_t kPackageExtension[] = u"zip";

// "用时:%d秒" and the like: format with its one %d replaced by value.
std::u16string FormatSeconds(std::u16string_view format, int value);

// format with each %s replaced by the next of values, in order.
std::u16string FormatTexts(std::u16string_view format,
                           std::initializer_list<std::u16string> values);

// What the progress dialog says below its bar: files and bytes packed out of those ticked, then,
// when secondsLeft >= 0, the time left.
std::u16string ProgressCountsText(std::size_t filesDone, std::size_t files, std::uint64_t bytesDone,
                                  std::uint64_t bytes, int secondsLeft);

}  // namespace packaging

class CCompresInfoDlg : public ui::DialogLogic {
 public:
  static constexpr int kTemplateId = IDD_PACKING;
  static constexpr int kIdElapsed = IDC_ELAPSED;  // the static that shows seconds and the outcome
  static constexpr int kIdProgress = IDC_PACK_PROGRESS;  // the bar: bytes packed of those ticked
  static constexpr int kIdCounts = IDC_PACK_COUNTS;      // files and bytes, and the time left
  static constexpr int kTimerId = 1;
  static constexpr int kTimerPeriodMs = 1000;
  // The bar and the counts follow the worker on this timer, on the UI thread: the worker only
  // counts, and never waits for the window to draw.
  static constexpr int kProgressTimerId = 2;
  static constexpr int kProgressTimerPeriodMs = 200;
  // The time left is guessed only once the job has run this long.
  static constexpr std::chrono::seconds kTimeLeftAfter{3};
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

  // Called on the packer's thread after each progress report has been counted, before the
  // packing goes on: a test holds the packer there to see the bar between two steps. None unless
  // set; before StartWorker.
  using ProgressHold = std::function<void(const zip::ZipProgress&)>;
  void SetProgressHold(ProgressHold hold);

  // Starts the worker thread on the workers, which can cancel it as OnCancel does; it waits for
  // the dialog's window and then runs RunJob. Always true; a thread that cannot start packs
  // nothing, and the dialog opens showing that failure.
  bool StartWorker();

  int TemplateId() const override { return kTemplateId; }
  bool ProcessWindowMessage(const std::shared_ptr<ui::DialogWindow>& window,
                            const ui::DialogMessage& message, int* result) override;

  // Message handlers (UI thread). OnInitDialog hands the window to the worker and returns 0 (no
  // initial focus). OnTimer counts a second and shows it, and on the progress timer moves the bar
  // and the counts, unless the outcome is already shown; other timer ids are passed on. OnCancel
  // cancels the job (the worker stops promptly, removes its temporary files and publishes nothing)
  // and ends the dialog with 0 at once.
  int OnInitDialog(const ui::DialogMessage& message, bool& handled);
  int OnTimer(const ui::DialogMessage& message, bool& handled);
  int OnCancel(const ui::DialogMessage& message, bool& handled);

  // The job itself, on the worker thread. Waits for the window (false, packing nothing, if it
  // never comes), starts both timers, packs the ticked names, and shows the outcome:
  // - success: "打包成功,用时:%d秒", the bar full, and after the success pause the dialog ends
  //   with 1; when files were left out, their count and first names, and the dialog stays;
  // - failure: "打包失败，" + the packer's text; the dialog stays.
  static bool RunJob(const std::shared_ptr<Job>& job);

 private:
  // The progress timer's tick: the bar and the counts from what the worker counted.
  void ShowProgress();

  packaging::PackingWorkers& m_workers;
  std::shared_ptr<Job> m_job;
};

#endif  // FERROBOX_PACKAGING_PACKING_JOB_H_
