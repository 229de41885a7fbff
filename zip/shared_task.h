// SharedTask: work that one thread hands to another where one is free, and does itself where
// none took it in time, so that waiting for it can never wait for a thread that never comes.
// Made by the thread that joins it; Run from any one other thread, as often as it is handed out.
#ifndef FERROBOX_ZIP_SHARED_TASK_H_
#define FERROBOX_ZIP_SHARED_TASK_H_

#include <functional>

#include "platform/sync.h"

namespace zip {

class SharedTask {
 public:
  explicit SharedTask(std::function<void()> work) : m_work(std::move(work)) {}
  SharedTask(const SharedTask&) = delete;
  SharedTask& operator=(const SharedTask&) = delete;

  // The helper's side: does the work unless it was taken already.
  void Run();
  // The maker's side: does the work when no helper took it, else waits until the helper is done.
  // After it, the work never runs again, so what it refers to may go.
  void Join();
  // For a maker that does the work its own way instead: true when no helper took it, and then no
  // helper will; the maker calls Finish when done.
  bool Claim();
  void Finish();

 private:
  enum class State { kWaiting, kRunning, kDone };

  std::function<void()> m_work;
  platform::Mutex m_mutex;
  platform::ConditionVariable m_done;
  State m_state = State::kWaiting;
};

}  // namespace zip

#endif  // FERROBOX_ZIP_SHARED_TASK_H_
