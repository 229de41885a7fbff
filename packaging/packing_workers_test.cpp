#include "packaging/packing_workers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "window/fake_window_services.h"

namespace {

// A flag one thread raises and another waits for.
class Signal {
 public:
  void Raise() {
    std::lock_guard lock(m_mutex);
    m_raised = true;
    m_changed.notify_all();
  }
  void Await() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_raised; });
  }
  bool Raised() {
    std::lock_guard lock(m_mutex);
    return m_raised;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_raised = false;
};

// Raises a signal once the dispatch has asked, and been told to keep waiting: from then on only a
// wake can end it.
class WatchedServices : public ui::FakeWindowServices {
 public:
  void DispatchUntil(const std::function<bool()>& done) override {
    FakeWindowServices::DispatchUntil([&] {
      const bool finished = done();
      if (!finished) waiting.Raise();
      return finished;
    });
  }
  Signal waiting;
};

// Waiting while dispatching polled every 10 ms instead of waking when the last worker finished.
TEST(PackingWorkers, DispatchingWaitWakesWhenTheLastWorkerFinishes) {
  WatchedServices services;
  packaging::PackingWorkers workers;
  Signal release;
  std::string error;
  ASSERT_TRUE(workers.Start([&] { release.Await(); }, [] {}, &error));
  std::thread releaser([&] {
    services.waiting.Await();
    release.Raise();
  });
  workers.Wait(services);
  releaser.join();
  EXPECT_EQ(workers.Running(), 0);
}

// Quitting must stop a running job rather than wait for it to publish, and must not return while
// its worker still runs.
TEST(PackingWorkers, DestructionCancelsAndJoinsRunningWorkers) {
  Signal cancelled;
  bool workEnded = false;
  {
    packaging::PackingWorkers workers;
    std::string error;
    ASSERT_TRUE(workers.Start(
        [&] {
          cancelled.Await();
          workEnded = true;
        },
        [&] { cancelled.Raise(); }, &error));
  }
  EXPECT_TRUE(cancelled.Raised());
  EXPECT_TRUE(workEnded);  // read without a lock: the join orders it
}

// What a job's work and cancel hold goes on the worker, before the wait returns: the owner may
// tear down right after it.
TEST(PackingWorkers, JobStateIsReleasedBeforeTheWaitReturns) {
  packaging::PackingWorkers workers;
  auto job = std::make_shared<int>(0);
  std::weak_ptr<int> watch = job;
  std::string error;
  ASSERT_TRUE(workers.Start([job] {}, [job] {}, &error));
  job.reset();
  workers.Wait();
  EXPECT_TRUE(watch.expired());
  workers.CancelAll();  // nothing left to cancel
}

}  // namespace
