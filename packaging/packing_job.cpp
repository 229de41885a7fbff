#include "packaging/packing_job.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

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
  std::chrono::milliseconds m_successPause = kSuccessPause;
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

std::u16string LeftOutText(const std::vector<zip::ZipLeftOut>& leftOut) {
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

  catalogue::FileNameList names;
  std::u16string folder;
  if (job->m_pFileList) {
    job->m_pFileList->GetCheckedNames(&names);
    job->m_pFileList->GetFolder(&folder);
    job->m_packer.SetListedIds(job->m_pFileList->ListedIds(names));
  }
  const bool packed = job->m_packer.Pack(folder, names, job->m_packagePath);

  {
    std::lock_guard lock(job->m_mutex);
    job->m_outcomeShown = true;
  }
  if (packed) {
    const std::vector<zip::ZipLeftOut>& leftOut = job->m_packer.LeftOut();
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
  window->SetItemText(kIdElapsed, texts::kFailurePrefix + reason);
  window->KillTimer(kTimerId);
  return false;
}
