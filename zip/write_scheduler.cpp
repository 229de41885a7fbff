#include "zip/write_scheduler.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>

namespace zip {

namespace {

// Look-ahead for the workers while a large entry holds up the writer; the memory budget is the
// real bound, this one only caps the bookkeeping of many tiny files.
constexpr std::size_t kMaxQueuedJobs = 16384;

// Whole files from this size start as soon as they are queued, ahead of the smaller ones before
// them: one file's check or encoding, started last, would hold up the end of the run alone.
constexpr std::size_t kEarlyStart = 1u << 20;

}  // namespace

WriteScheduler::WriteScheduler(BufferPool& pool, std::size_t budget, Work write)
    : m_pool(pool), m_budget(budget), m_write(std::move(write)) {}

WriteScheduler::~WriteScheduler() {
  EndWorkers();
  DropJobs();
}

void WriteScheduler::Start(unsigned threads, const std::function<Work()>& makeWork) {
  for (unsigned i = 0; i < threads; ++i) {
    try {
      m_workers.emplace_back([this, makeWork] { WorkerLoop(makeWork); });
    } catch (const std::system_error&) {
      if (m_workers.empty()) throw;
      break;
    }
  }
}

void WriteScheduler::Enqueue(std::unique_ptr<Job> job) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    WriteReadyJobs(lock);
    if (m_stopped) {
      ReleaseBuffers(*job, m_pool);
      return;
    }
    const bool fits = m_inFlight + job->cost <= m_budget;
    if (m_jobs.empty() || (fits && m_jobs.size() < kMaxQueuedJobs)) break;
    m_writerWake.wait(lock);
  }
  m_inFlight += job->cost;
  if (job->whole && job->length >= kEarlyStart) m_early.push_back(job.get());
  m_jobs.push_back(std::move(job));
  m_workerWake.notify_one();
}

void WriteScheduler::Post(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    m_tasks.push_back(std::move(task));
  }
  m_workerWake.notify_one();
}

void WriteScheduler::Finish() {
  {
    std::unique_lock lock(m_mutex);
    for (;;) {
      WriteReadyJobs(lock);
      if ((m_jobs.empty() && m_tasks.empty() && m_tasksRunning == 0) || m_stopped) break;
      m_writerWake.wait(lock);
    }
  }
  EndWorkers();
  DropJobs();
}

void WriteScheduler::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
  }
  m_writerWake.notify_all();
  m_workerWake.notify_all();
}

// With m_mutex held on entry and exit. Writes finished jobs at the head.
void WriteScheduler::WriteReadyJobs(std::unique_lock<platform::Mutex>& lock) {
  while (!m_stopped && !m_jobs.empty() && m_jobs.front()->done) {
    std::unique_ptr<Job> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    if (m_assigned > 0) --m_assigned;  // else it was taken early, out of turn
    lock.unlock();
    m_write(*job);
    ReleaseBuffers(*job, m_pool);
    const std::size_t cost = job->cost;
    job.reset();  // closes the source after its last piece
    lock.lock();
    m_inFlight -= cost;
  }
}

void WriteScheduler::WorkerLoop(const std::function<Work()>& makeWork) {
  const Work work = makeWork();
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_workerWake.wait(lock, [this] { return m_ending || !m_tasks.empty() || NextJob(); });
    if (m_ending) return;  // abandoned or drained: queued jobs are not needed any more
    if (!m_tasks.empty()) {
      const std::function<void()> task = std::move(m_tasks.front());
      m_tasks.pop_front();
      ++m_tasksRunning;
      lock.unlock();
      if (!m_stopped) task();
      lock.lock();
      if (--m_tasksRunning == 0 && m_tasks.empty()) m_writerWake.notify_one();
      continue;
    }
    Job* job = TakeJob();
    lock.unlock();
    work(*job);
    lock.lock();
    job->done = true;
    // The rest of the budget held for reading and encoding a taken entry may go to the jobs
    // behind it.
    const std::size_t held = job->HeldCost();
    const bool budgetFreed = held < job->cost;
    if (budgetFreed) m_inFlight -= std::exchange(job->cost, held) - held;
    if (budgetFreed || job == m_jobs.front().get()) m_writerWake.notify_one();
  }
}

// With m_mutex held. Whether a job is left to take, passing over those taken early.
bool WriteScheduler::NextJob() {
  while (m_assigned < m_jobs.size() && m_jobs[m_assigned]->taken) ++m_assigned;
  return !m_early.empty() || m_assigned < m_jobs.size();
}

// With m_mutex held, after NextJob said there is one.
Job* WriteScheduler::TakeJob() {
  Job* job = nullptr;
  if (!m_early.empty()) {
    job = m_early.front();
    m_early.pop_front();
  } else {
    job = m_jobs[m_assigned++].get();
    // Once taken, the job may be written and freed: it must not stay listed.
    if (const auto early = std::find(m_early.begin(), m_early.end(), job); early != m_early.end()) {
      m_early.erase(early);
    }
  }
  job->taken = true;
  return job;
}

void WriteScheduler::EndWorkers() {
  {
    std::lock_guard lock(m_mutex);
    m_ending = true;
  }
  m_workerWake.notify_all();
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
}

void WriteScheduler::DropJobs() {
  for (auto& job : m_jobs) ReleaseBuffers(*job, m_pool);
  m_jobs.clear();
  m_early.clear();
  m_tasks.clear();
}

}  // namespace zip
