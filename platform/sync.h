// Mutex and ConditionVariable: the lock and the wait of the threads that share work on every
// packed file. The C++ library's on Linux; on Windows the system's slim lock and condition
// variable, because MinGW's std::mutex makes a kernel call (under Wine, a round trip to its
// server) for every wait and wake. Both take std::lock_guard and std::unique_lock, may be used
// from any thread, and are not copyable.
#ifndef FERROBOX_PLATFORM_SYNC_H_
#define FERROBOX_PLATFORM_SYNC_H_

#include <cstddef>
#include <mutex>

namespace platform {

class Mutex {
 public:
  Mutex() noexcept;
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() noexcept;
  bool try_lock() noexcept;
  void unlock() noexcept;

 private:
  friend class ConditionVariable;
  // The system's lock, built in place: room enough for std::mutex or a Windows slim lock. A fixed
  // alignment: std::max_align_t's is not one constant in a 32-bit MinGW build (8 or 16, by the
  // headers included before), and a class's layout must not differ between files.
  alignas(8) unsigned char m_native[64];
};

class ConditionVariable {
 public:
  ConditionVariable() noexcept;
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Releases the held lock, sleeps until woken (or spuriously), and holds the lock again.
  void wait(std::unique_lock<Mutex>& lock);
  template <typename Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  void notify_one() noexcept;
  void notify_all() noexcept;

 private:
  alignas(8) unsigned char m_native[64];  // as Mutex's
};

}  // namespace platform

#endif  // FERROBOX_PLATFORM_SYNC_H_
