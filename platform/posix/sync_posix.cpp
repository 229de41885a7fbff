/*
 * Builds standard mutexes and condition variables inside the byte arrays of Mutex and
 * ConditionVariable, and forwards each call to them.
 */
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/sync.h"

namespace platform {

namespace {

std::mutex& Native(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::mutex*>(storage));
}
std::condition_variable& NativeCondition(unsigned char* storage) {
  return *std::launder(reinterpret_cast<std::condition_variable*>(storage));
}

}  // namespace

Mutex::Mutex() noexcept {
  static_assert(sizeof(std::mutex) <= sizeof(m_native) && alignof(std::mutex) <= alignof(Mutex));
  new (m_native) std::mutex;
}
// The byte array has no destructor of its own to run, so the std::mutex must be destroyed by hand.
Mutex::~Mutex() { Native(m_native).~mutex(); }
// std::mutex::lock may throw; under noexcept that ends the process.
void Mutex::lock() noexcept { Native(m_native).lock(); }
bool Mutex::try_lock() noexcept { return Native(m_native).try_lock(); }
void Mutex::unlock() noexcept { Native(m_native).unlock(); }

ConditionVariable::ConditionVariable() noexcept {
  static_assert(sizeof(std::condition_variable) <= sizeof(m_native) &&
                alignof(std::condition_variable) <= alignof(ConditionVariable));
  new (m_native) std::condition_variable;
}
ConditionVariable::~ConditionVariable() { NativeCondition(m_native).~condition_variable(); }

// The caller must already hold lock, and should check its condition again afterwards, since a wait
// can wake without a notification.
void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  // The caller's lock holds the std::mutex inside Mutex: wait on that one, and hand it back held.
  std::unique_lock<std::mutex> inner(Native(lock.mutex()->m_native), std::adopt_lock);
  NativeCondition(m_native).wait(inner);
  // Otherwise inner would unlock on destruction a mutex that the caller's lock still counts as
  // held.
  inner.release();
}
void ConditionVariable::notify_one() noexcept { NativeCondition(m_native).notify_one(); }
void ConditionVariable::notify_all() noexcept { NativeCondition(m_native).notify_all(); }

}  // namespace platform
