// The packing jobs' worker threads, as one object the program owns.
//
// A worker may still address windows and read the main dialog's file list for a moment after its
// progress dialog has closed, so whoever owns those must outlive it: the program's entry point
// keeps one PackingWorkers beside the main dialog, hands it to the dialog, and before tearing
// down cancels every job and waits for its worker. Tests keep their own instance.
#ifndef FERROBOX_PACKAGING_PACKING_WORKERS_H_
#define FERROBOX_PACKAGING_PACKING_WORKERS_H_

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "window/window_services.h"

namespace packaging {

class PackingWorkers {
 public:
  PackingWorkers() = default;
  // Cancels every running job and joins its worker.
  ~PackingWorkers();
  PackingWorkers(const PackingWorkers&) = delete;
  PackingWorkers& operator=(const PackingWorkers&) = delete;

  // Runs work on a thread of its own. cancel asks work to stop promptly; CancelAll calls it, under
  // this object's lock, so it must return at once and not call back into this object. Whatever
  // work and cancel hold is released on the worker thread before it counts as finished. False,
  // with the system's reason in *error, when the thread cannot start (nothing runs then).
  // Any thread.
  bool Start(std::function<void()> work, std::function<void()> cancel, std::string* error);

  // Calls cancel of every job whose work has not returned yet. Any thread.
  void CancelAll();

  // How many workers have not finished yet. Any thread.
  int Running();

  // Blocks until every worker has finished and been joined. Not on a UI thread whose windows a
  // worker may still address: use the overload below there.
  void Wait();

  // The same, keeping services dispatching meanwhile; the dispatch wakes when the last worker
  // finishes. UI thread.
  void Wait(ui::WindowServices& services);

 private:
  struct Worker {
    std::thread thread;
    std::function<void()> cancel;
    bool finished = false;
  };

  void Run(Worker* worker, std::function<void()>& work);
  void JoinFinished();  // lock held

  std::mutex m_mutex;
  std::condition_variable m_finished;
  std::list<Worker> m_workers;  // a list, so that a worker's entry stays put while others come
  int m_running = 0;
  ui::WindowServices* m_dispatching = nullptr;  // whose dispatch to wake; set during Wait
};

}  // namespace packaging

#endif  // FERROBOX_PACKAGING_PACKING_WORKERS_H_
