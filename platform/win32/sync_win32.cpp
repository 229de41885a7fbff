/*
 * Builds the mutex and condition variable on Win32's slim lock and condition variable, constructed
 * inside each wrapper's own bytes, so neither needs a separate allocation.
 */
#include <new>

#include "platform/sync.h"
#include "platform/win32/win32.h"

namespace platform {

namespace {

// Valid only once the constructor has placed the lock in storage; launder makes the cast pointer
// refer to that object rather than to the bytes.
SRWLOCK* Native(unsigned char* storage) {
  return std::launder(reinterpret_cast<SRWLOCK*>(storage));
}
CONDITION_VARIABLE* NativeCondition(unsigned char* storage) {
  return std::launder(reinterpret_cast<CONDITION_VARIABLE*>(storage));
}

}  // namespace

Mutex::Mutex() noexcept {
  // Checks the class's alignment, which covers m_native only while it sits at a suitably aligned
  // offset.
  static_assert(sizeof(SRWLOCK) <= sizeof(m_native) && alignof(SRWLOCK) <= alignof(Mutex));
  InitializeSRWLock(new (m_native) SRWLOCK);
}
Mutex::~Mutex() = default;  // a slim lock holds no resources
// Not recursive: a thread that locks again while holding it deadlocks.
void Mutex::lock() noexcept { AcquireSRWLockExclusive(Native(m_native)); }
bool Mutex::try_lock() noexcept { return TryAcquireSRWLockExclusive(Native(m_native)) != 0; }
void Mutex::unlock() noexcept { ReleaseSRWLockExclusive(Native(m_native)); }

ConditionVariable::ConditionVariable() noexcept {
  static_assert(sizeof(CONDITION_VARIABLE) <= sizeof(m_native) &&
                alignof(CONDITION_VARIABLE) <= alignof(ConditionVariable));
  InitializeConditionVariable(new (m_native) CONDITION_VARIABLE);
}
ConditionVariable::~ConditionVariable() = default;

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  // Without a time limit the sleep ends only when woken, or spuriously; the lock is held again.
  SleepConditionVariableSRW(NativeCondition(m_native), Native(lock.mutex()->m_native), INFINITE, 0);
}
void ConditionVariable::notify_one() noexcept { WakeConditionVariable(NativeCondition(m_native)); }
void ConditionVariable::notify_all() noexcept {
  WakeAllConditionVariable(NativeCondition(m_native));
}

}  // namespace platform
