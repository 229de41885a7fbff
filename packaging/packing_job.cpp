#include "packaging/packing_job.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "catalogue/file_texts.h"
#include "packaging/plugin_packer.h"
#include "platform/text.h"
#include "resources/texts.h"

namespace {

using ui::MessageKind;

// How many left-out files the success text names before it stops with "…".
constexpr std::size_t kLeftOutNamed = 3;

const ui::MessageMapEntry<CCompresInfoDlg> kMessageMap[] = {
    {MessageKind::kInitDialog, ui::kAnyId, &CCompresInfoDlg::OnInitDialog},
    {MessageKind::kTimer, ui::kAnyId, &CCompresInfoDlg::OnTimer},
    {MessageKind::kCommand, ui::kIdCancel, &CCompresInfoDlg::OnCancel},
};

}  // namespace

// Shared by the dialog object and its worker, so that a dialog closed early never leaves the
// worker with freed state.
struct CCompresInfoDlg::Job {
  std::u16string m_packagePath;
  CPluginFileList* m_pFileList = nullptr;
  std::atomic<int> m_seconds{0};
  // Written by the packer's threads as entries go into the archive, read by the progress timer.
  std::atomic<std::uint64_t> m_bytesDone{0};
  std::atomic<std::size_t> m_entriesDone{0};
  std::atomic<std::uint64_t> m_bytes{0};            // listed sizes of the ticked files
  std::atomic<std::size_t> m_files{0};              // ticked files; set once they are gathered
  std::atomic<bool> m_counted{false};               // m_bytes and m_files are set
  std::chrono::steady_clock::time_point m_started;  // when the worker began; UI thread reads it
                                                    // only after m_counted
  std::chrono::milliseconds m_successPause = kSuccessPause;
  ProgressHold m_progressHold;  // set before the worker starts
  CPluginPacker m_packer;

  std::mutex m_mutex;
  std::condition_variable m_windowChanged;
  std::shared_ptr<ui::DialogWindow> m_window;  // set once, at initialisation
  bool m_windowOpened = false;
  bool m_windowGone = false;
  // Set before the outcome is shown; a tick that sees it (even one queued earlier) shows nothing.
  bool m_outcomeShown = false;
  std::u16string m_startFailure;  // why the worker could not start; UI thread only
};

namespace {

// Raises value to seen, never lowers it: the packer's threads report out of order.
template <class T>
void RaiseTo(std::atomic<T>& value, T seen) {
  T current = value.load();
  while (current < seen && !value.compare_exchange_weak(current, seen)) {
  }
}

std::u16string Decimal(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string LeftOutText(const std::vector<packaging::LeftOutFile>& leftOut) {
  if (leftOut.empty()) return {};
  const std::string count = std::to_string(leftOut.size());
  std::u16string text =
      texts::kLeftOutBefore + std::u16string(count.begin(), count.end()) + texts::kLeftOutFormat;
  for (std::size_t i = 0; i < leftOut.size() && i < kLeftOutNamed; ++i) {
    if (i > 0) text += texts::kLeftOutSeparator;
    text += leftOut[i].entryName;
  }
  if (leftOut.size() > kLeftOutNamed) text += texts::kLeftOutMore;
  return text;
}

}  // namespace

namespace packaging {

std::u16string FormatSeconds(std::u16string_view format, int value) {
  std::u16string text(format);
  const std::size_t at = text.find(u"%d");
  if (at == std::u16string::npos) return text;
  const std::string digits = std::to_string(value);
  return text.replace(at, 2, std::u16string(digits.begin(), digits.end()));
}

std::u16string FormatTexts(std::u16string_view format,
                           std::initializer_list<std::u16string> values) {
  std::u16string text;
  auto next = values.begin();
  for (std::size_t at = 0; at < format.size();) {
    const std::size_t found = format.find(u"%s", at);
    if (found == std::u16string_view::npos || next == values.end()) {
      text += format.substr(at);
      break;
    }
    text += format.substr(at, found - at);
    text += *next++;
    at = found + 2;
  }
  return text;
}

std::u16string ProgressCountsText(std::size_t filesDone, std::size_t files, std::uint64_t bytesDone,
                                  std::uint64_t bytes, int secondsLeft) {
  std::u16string text =
      FormatTexts(texts::kPackedCountsFormat,
                  {Decimal(filesDone), Decimal(files), catalogue::ShortByteSizeText(bytesDone),
                   catalogue::ShortByteSizeText(bytes)});
  if (secondsLeft >= 0) text += FormatSeconds(texts::kTimeLeftFormat, secondsLeft);
  return text;
}

}  // namespace packaging

CCompresInfoDlg::CCompresInfoDlg(packaging::PackingWorkers& workers)
    : m_workers(workers), m_job(std::make_shared<Job>()) {}

CCompresInfoDlg::~CCompresInfoDlg() {
  std::lock_guard lock(m_job->m_mutex);
  m_job->m_windowGone = true;
  m_job->m_windowChanged.notify_all();
}

bool CCompresInfoDlg::SetJob(std::u16string packagePath, CPluginFileList* fileList) {
  m_job->m_packagePath = std::move(packagePath);
  m_job->m_pFileList = fileList;
  return true;
}

void CCompresInfoDlg::SetSuccessPause(std::chrono::milliseconds pause) {
  m_job->m_successPause = pause;
}

void CCompresInfoDlg::SetProgressHold(ProgressHold hold) {
  m_job->m_progressHold = std::move(hold);
}

bool CCompresInfoDlg::StartWorker() {
  std::string error;
  // Cancelling keeps the job alive only until its worker finishes, never past the owner's wait.
  const bool started = m_workers.Start([job = m_job] { RunJob(job); },
                                       [job = m_job] { job->m_packer.Cancel(); }, &error);
  if (!started) {
    // Shown once the window exists: the job then ends as a failure the author can read.
    m_job->m_startFailure = texts::kThreadFailurePrefix + platform::Utf8ToUtf16(error);
  }
  return true;
}

bool CCompresInfoDlg::ProcessWindowMessage(const std::shared_ptr<ui::DialogWindow>& window,
                                           const ui::DialogMessage& message, int* result) {
  if (message.kind == MessageKind::kInitDialog) {
    std::lock_guard lock(m_job->m_mutex);
    m_job->m_window = window;
  }
  return ui::RouteMessage(*this, kMessageMap, message, result);
}

int CCompresInfoDlg::OnInitDialog(const ui::DialogMessage&, bool&) {
  std::lock_guard lock(m_job->m_mutex);
  if (!m_job->m_startFailure.empty() && m_job->m_window) {
    m_job->m_outcomeShown = true;
    m_job->m_window->SetItemText(kIdElapsed, texts::kFailurePrefix + m_job->m_startFailure);
  }
  m_job->m_windowOpened = true;
  m_job->m_windowChanged.notify_all();
  return 0;
}

int CCompresInfoDlg::OnTimer(const ui::DialogMessage& message, bool& handled) {
  if (message.id == kProgressTimerId) {
    ShowProgress();
    return 0;
  }
  if (message.id != kTimerId) {
    handled = false;
    return 0;
  }
  // The worker never makes a window request while holding this lock, and this request runs on
  // the UI thread at once, so holding it here cannot deadlock.
  std::lock_guard lock(m_job->m_mutex);
  if (!m_job->m_outcomeShown && m_job->m_window) {
    const int seconds = ++m_job->m_seconds;
    m_job->m_window->SetItemText(kIdElapsed,
                                 packaging::FormatSeconds(texts::kElapsedFormat, seconds));
  }
  return 0;
}

void CCompresInfoDlg::ShowProgress() {
  std::lock_guard lock(m_job->m_mutex);
  Job& job = *m_job;
  if (job.m_outcomeShown || !job.m_window || !job.m_counted) return;
  const std::uint64_t bytes = job.m_bytes;
  const std::size_t files = job.m_files;
  // The descriptor goes in first and is no ticked file; a source read again after it changed
  // may pass its listed size.
  const std::uint64_t bytesDone = std::min(job.m_bytesDone.load(), bytes);
  const std::size_t entries = job.m_entriesDone;
  const std::size_t filesDone = std::min(entries > 0 ? entries - 1 : 0, files);
  const int position =
      bytes > 0 ? static_cast<int>(bytesDone * ui::kProgressRange / bytes)
                : (files > 0 ? static_cast<int>(filesDone * ui::kProgressRange / files) : 0);
  job.m_window->SetItemProgress(kIdProgress, position);
  int secondsLeft = -1;
  const auto elapsed = std::chrono::steady_clock::now() - job.m_started;
  if (elapsed >= kTimeLeftAfter && position > 0) {
    const double left =
        std::chrono::duration<double>(elapsed).count() * (ui::kProgressRange - position) / position;
    secondsLeft = static_cast<int>(left + 0.999);
  }
  job.m_window->SetItemText(
      kIdCounts, packaging::ProgressCountsText(filesDone, files, bytesDone, bytes, secondsLeft));
}

int CCompresInfoDlg::OnCancel(const ui::DialogMessage&, bool&) {
  // Stops the worker too: a job the author cancelled must not publish a package later.
  m_job->m_packer.Cancel();
  std::shared_ptr<ui::DialogWindow> window;
  {
    std::lock_guard lock(m_job->m_mutex);
    window = m_job->m_window;
  }
  if (window) window->EndDialog(0);
  return 0;
}

bool CCompresInfoDlg::RunJob(const std::shared_ptr<Job>& job) {
  std::shared_ptr<ui::DialogWindow> window;
  {
    std::unique_lock lock(job->m_mutex);
    job->m_windowChanged.wait(lock, [&] { return job->m_windowOpened || job->m_windowGone; });
    if (!job->m_windowOpened) return false;  // the dialog could not be made
    window = job->m_window;
  }

  job->m_seconds = 0;
  window->SetItemText(kIdElapsed, packaging::FormatSeconds(texts::kElapsedFormat, 0));
  window->SetTimer(kTimerId, kTimerPeriodMs);
  window->SetTimer(kProgressTimerId, kProgressTimerPeriodMs);

  catalogue::FileNameList names;
  std::u16string folder;
  std::uint64_t bytes = 0;
  if (job->m_pFileList) {
    job->m_pFileList->GetCheckedNames(&names);
    job->m_pFileList->GetFolder(&folder);
    job->m_packer.SetListedIds(job->m_pFileList->ListedIds(names));
    job->m_packer.SetDeliberateTicks(job->m_pFileList->StartedUnticked(names));
    bytes = job->m_pFileList->ListedBytes(names);
  }
  {
    std::lock_guard lock(job->m_mutex);
    job->m_bytes = bytes;
    job->m_files = names.size();
    job->m_started = std::chrono::steady_clock::now();
    job->m_counted = true;
  }
  // On the packer's threads: counting only, so the packing never waits for the window.
  job->m_packer.SetProgressCallback([raw = job.get()](const zip::ZipProgress& progress) {
    RaiseTo(raw->m_bytesDone, progress.bytesRead);
    RaiseTo(raw->m_entriesDone, progress.entriesWritten + progress.entriesSkipped);
    if (raw->m_progressHold) raw->m_progressHold(progress);
  });
  const bool packed = job->m_packer.Pack(folder, names, job->m_packagePath);

  {
    std::lock_guard lock(job->m_mutex);
    job->m_outcomeShown = true;
  }
  if (packed) {
    const std::vector<packaging::LeftOutFile>& leftOut = job->m_packer.LeftOut();
    window->KillTimer(kProgressTimerId);
    // The bar and the counts first: whoever reads the success text finds them final.
    window->SetItemProgress(kIdProgress, ui::kProgressRange);
    const std::size_t packedFiles = names.size() - std::min(names.size(), leftOut.size());
    window->SetItemText(kIdCounts,
                        packaging::ProgressCountsText(packedFiles, names.size(), bytes, bytes, -1));
    window->SetItemText(
        kIdElapsed,
        packaging::FormatSeconds(texts::kSuccessFormat, job->m_seconds) + LeftOutText(leftOut));
    window->KillTimer(kTimerId);
    window->SetItemText(ui::kIdCancel, texts::kCloseButtonText);
    // The author must be able to read which files are missing: the dialog then waits for "确定".
    if (!leftOut.empty()) return true;
    {
      // The pause ends early when the user closes the dialog first.
      std::unique_lock lock(job->m_mutex);
      job->m_windowChanged.wait_for(lock, job->m_successPause, [&] { return job->m_windowGone; });
    }
    window->EndDialog(1);
    return true;
  }
  std::u16string reason;
  job->m_packer.GetErrorText(&reason);
  // The fixed descriptor messages name no file: the line below the bar says which one, or what
  // name would qualify.
  switch (job->m_packer.LastDescriptorFault()) {
    case CPluginPacker::DescriptorFault::kNotFound:
      window->SetItemText(kIdCounts, texts::kNoDescriptorTicked);
      break;
    case CPluginPacker::DescriptorFault::kUnusable:
      window->SetItemText(kIdCounts, texts::kDescriptorIs + job->m_packer.LastDescriptorName());
      break;
    case CPluginPacker::DescriptorFault::kNone:
      break;
  }
  window->SetItemText(kIdElapsed, texts::kFailurePrefix + reason);
  window->KillTimer(kTimerId);
  window->KillTimer(kProgressTimerId);
  return false;
}
