#include "packaging/packing_workers.h"

#include <system_error>
#include <utility>

namespace packaging {

PackingWorkers::~PackingWorkers() {
  CancelAll();
  Wait();
}

bool PackingWorkers::Start(std::function<void()> work, std::function<void()> cancel,
                           std::string* error) {
  std::lock_guard lock(m_mutex);
  JoinFinished();
  Worker& worker = m_workers.emplace_back();
  worker.cancel = std::move(cancel);
  try {
    // The new thread blocks on the lock until its entry is complete.
    worker.thread =
        std::thread([this, &worker, work = std::move(work)]() mutable { Run(&worker, work); });
  } catch (const std::system_error& failure) {
    m_workers.pop_back();
    if (error) *error = failure.what();
    return false;
  }
  ++m_running;
  return true;
}

void PackingWorkers::Run(Worker* worker, std::function<void()>& work) {
  work();
  // The job's last share may go here; it must be gone before the owner stops waiting.
  work = nullptr;
  std::function<void()> cancel;
  {
    std::lock_guard lock(m_mutex);
    cancel = std::move(worker->cancel);
    worker->cancel = nullptr;
  }
  cancel = nullptr;
  std::lock_guard lock(m_mutex);
  worker->finished = true;
  --m_running;
  m_finished.notify_all();
  if (m_running == 0 && m_dispatching) m_dispatching->WakeDispatch();
}

void PackingWorkers::CancelAll() {
  std::lock_guard lock(m_mutex);
  for (Worker& worker : m_workers) {
    if (worker.cancel) worker.cancel();
  }
}

int PackingWorkers::Running() {
  std::lock_guard lock(m_mutex);
  return m_running;
}

void PackingWorkers::JoinFinished() {
  // A finished worker no longer takes the lock, so joining it here cannot wait for long.
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    it->thread.join();
    it = m_workers.erase(it);
  }
}

void PackingWorkers::Wait() {
  std::unique_lock lock(m_mutex);
  m_finished.wait(lock, [&] { return m_running == 0; });
  JoinFinished();
}

void PackingWorkers::Wait(ui::WindowServices& services) {
  {
    std::lock_guard lock(m_mutex);
    m_dispatching = &services;
  }
  services.DispatchUntil([this] { return Running() == 0; });
  std::lock_guard lock(m_mutex);
  m_dispatching = nullptr;
  JoinFinished();
}

}  // namespace packaging
