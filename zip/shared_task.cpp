/*
 * Lets Run and Join compete for a single step from kWaiting to kRunning, so that only the winner
 * of Claim calls the work.
 */
#include "zip/shared_task.h"

#include <mutex>

namespace zip {

bool SharedTask::Claim() {
  std::lock_guard lock(m_mutex);
  if (m_state != State::kWaiting) return false;
  m_state = State::kRunning;
  return true;
}

void SharedTask::Finish() {
  {
    std::lock_guard lock(m_mutex);
    m_state = State::kDone;
  }
  m_done.notify_all();
}

void SharedTask::Run() {
  if (!Claim()) return;
  m_work();
  Finish();
}

void SharedTask::Join() {
  if (Claim()) {
    m_work();
    Finish();
    return;
  }
  std::unique_lock lock(m_mutex);
  // Returns at once when Finish came first.
  m_done.wait(lock, [this] { return m_state == State::kDone; });
}

}  // namespace zip
