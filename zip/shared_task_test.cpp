#include "zip/shared_task.h"

#include <atomic>
#include <thread>

#include "gtest/gtest.h"

namespace zip {
namespace {

// The work runs once, on whichever side comes first; Join returns only when it is done.
TEST(SharedTaskTest, WorkRunsOnceOnWhicheverSideComesFirst) {
  int runs = 0;
  SharedTask untaken([&] { ++runs; });
  untaken.Join();  // no helper came: done here
  untaken.Run();   // a helper coming late finds nothing to do
  EXPECT_EQ(runs, 1);

  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  SharedTask taken([&] {
    started = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread helper([&] { taken.Run(); });
  while (!started) std::this_thread::yield();
  std::thread joiner([&] {
    taken.Join();
    EXPECT_TRUE(finished);
  });
  release = true;
  joiner.join();
  helper.join();
}

}  // namespace
}  // namespace zip
