// A hold for a packing job's progress (CCompresInfoDlg::SetProgressHold): the first report by
// which a given number of source bytes are in the archive waits at the gate until the test opens
// it, so that a test sees the progress dialog between two steps of a small pack. Any thread; the
// wait ends after 30 s at the latest, so a test that fails never hangs.
#ifndef FERROBOX_TESTS_SUPPORT_PROGRESS_GATE_H_
#define FERROBOX_TESTS_SUPPORT_PROGRESS_GATE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace test_support {

class ProgressGate {
 public:
  explicit ProgressGate(std::uint64_t bytes) : m_bytes(bytes) {}

  // Must outlive every job it is handed to. Progress: the packer's report (bytesRead).
  template <class Progress>
  std::function<void(const Progress&)> Hold() {
    return [this](const Progress& progress) { Wait(progress.bytesRead); };
  }
  // Whether the packer waits at the gate now.
  bool Waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  void Wait(std::uint64_t bytesRead) {
    std::unique_lock lock(m_mutex);
    if (m_held || bytesRead < m_bytes) return;
    m_held = true;
    m_waiting = true;
    m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_open; });
    m_waiting = false;
  }

  const std::uint64_t m_bytes;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;  // one report waits, the first that qualifies
  bool m_waiting = false;
  bool m_open = false;
};

}  // namespace test_support

#endif  // FERROBOX_TESTS_SUPPORT_PROGRESS_GATE_H_
