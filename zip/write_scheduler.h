// WriteScheduler: the ZIP writer's ordered queue and memory budget. The caller's thread adds jobs
// in archive order and writes each, in that order, once a worker has run it; worker threads take
// the jobs in order. The budget bounds the bytes that queued jobs hold (Job::cost), so that
// adding blocks while it is spent, writing what is ready meanwhile.
// Enqueue and Finish: the caller's thread only (the one that writes). Stop: any thread.
#ifndef FERROBOX_ZIP_WRITE_SCHEDULER_H_
#define FERROBOX_ZIP_WRITE_SCHEDULER_H_

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "zip/encoding_job.h"
#include "zip/zip_buffer_pool.h"

namespace zip {

class WriteScheduler {
 public:
  using Work = std::function<void(Job& job)>;

  // write is called on the caller's thread with each job in order, once it is done. pool
  // outlives the scheduler; it takes back the buffers of the jobs the scheduler drops.
  WriteScheduler(BufferPool& pool, std::size_t budget, Work write);
  ~WriteScheduler();  // ends the workers and drops the jobs left
  WriteScheduler(const WriteScheduler&) = delete;
  WriteScheduler& operator=(const WriteScheduler&) = delete;

  // Starts threads workers, each running the Work that makeWork gives it, made on its own
  // thread. Throws std::system_error when not even one starts; fewer only slow the job down.
  void Start(unsigned threads, const std::function<Work()>& makeWork);

  // Waits while the budget or the queue is full, writing what is ready meanwhile. Drops the job
  // when the scheduler is stopped.
  void Enqueue(std::unique_ptr<Job> job);

  // Caller's thread: hands task to the first worker free, ahead of the jobs. Tasks do what the
  // writing left to the workers; they are dropped once the scheduler stops.
  void Post(std::function<void()> task);

  // Writes every job as it is done, and waits for every task, until none is left or the
  // scheduler stops; then ends the workers and drops what is left.
  void Finish();

  // Nothing more is read, encoded or written: the workers skip what is left, Enqueue drops,
  // Finish returns without waiting.
  void Stop();
  bool Stopped() const { return m_stopped; }
  // For the workers' encoders, which skip their work once it is set.
  const std::atomic<bool>& StoppedFlag() const { return m_stopped; }

 private:
  void WorkerLoop(const std::function<Work()>& makeWork);
  void WriteReadyJobs(std::unique_lock<platform::Mutex>& lock);
  bool NextJob();
  Job* TakeJob();
  void EndWorkers();
  void DropJobs();

  BufferPool& m_pool;
  const std::size_t m_budget;
  const Work m_write;

  platform::Mutex m_mutex;  // guards the queue below, and the changes of m_stopped
  platform::ConditionVariable m_workerWake;
  platform::ConditionVariable m_writerWake;
  std::deque<std::unique_ptr<Job>> m_jobs;  // in archive order; the head is written next
  std::deque<std::function<void()>> m_tasks;
  std::size_t m_tasksRunning = 0;
  std::size_t m_assigned = 0;  // jobs at the head already taken by a worker
  std::deque<Job*> m_early;    // large jobs not yet taken, to take first
  std::size_t m_inFlight = 0;  // sum of the queued jobs' costs
  bool m_ending = false;       // the workers are to end
  // Read without the lock.
  std::atomic<bool> m_stopped{false};
  std::vector<std::thread> m_workers;
};

}  // namespace zip

#endif  // FERROBOX_ZIP_WRITE_SCHEDULER_H_
