/*
 * Runs the lock and condition variable under real threads, so a lost wake shows up as a test that
 * hangs rather than as a failed expectation. Each test keeps its shared state in locals that the
 * threads capture by reference and touch under one mutex, and joins those threads before it checks
 * the totals.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Items handed from producers to a consumer through one lock and two waits: every item arrives
// once, and nobody sleeps through the wake meant for them.
TEST(SyncTest, ProducersAndAConsumerHandOverEveryItem) {
  constexpr int kProducers = 3;
  constexpr int kItems = 20000;
  constexpr std::size_t kRoom = 8;  // a small queue makes the producers wait too
  Mutex mutex;
  ConditionVariable itemReady;
  ConditionVariable roomFree;
  std::deque<int> queue;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kItems; ++i) {
        std::unique_lock lock(mutex);
        roomFree.wait(lock, [&] { return queue.size() < kRoom; });
        // Values do not overlap between producers: producer 1 at i = 5 pushes 20005, so each item
        // has its own slot in seen.
        queue.push_back(p * kItems + i);
        itemReady.notify_one();
      }
    });
  }
  std::vector<int> seen(kProducers * kItems, 0);
  for (int taken = 0; taken < kProducers * kItems; ++taken) {
    std::unique_lock lock(mutex);
    itemReady.wait(lock, [&] { return !queue.empty(); });
    ++seen[queue.front()];
    queue.pop_front();
    roomFree.notify_all();
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kProducers * kItems);
}

TEST(SyncTest, NotifyAllWakesEveryWaiterAndTryLockFailsWhileHeld) {
  Mutex mutex;
  ConditionVariable wake;
  bool go = false;
  int waiting = 0;
  int woken = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      std::unique_lock lock(mutex);
      ++waiting;
      // The main thread waits on this same variable, so notify_one could pick another waiter,
      // whose go is still false, and leave the main thread asleep.
      wake.notify_all();
      wake.wait(lock, [&] { return go; });
      ++woken;
    });
  }
  {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return waiting == 4; });
    std::thread other([&] { EXPECT_FALSE(mutex.try_lock()); });
    other.join();
    go = true;
    wake.notify_all();
  }
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(woken, 4);
  ASSERT_TRUE(mutex.try_lock());
  mutex.unlock();
}

}  // namespace
}  // namespace platform
