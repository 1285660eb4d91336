// Mutex and ConditionVariable on Windows: a slim reader/writer lock and its condition variable.
#include "platform/sync.h"

#include <windows.h>

namespace jumpbot::platform {

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*));
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*) &&
              alignof(CONDITION_VARIABLE) <= alignof(void*));

// The system's objects live in the pointer-sized members; both start as
// zero (SRWLOCK_INIT, CONDITION_VARIABLE_INIT).
SRWLOCK* srw(void** lock) { return reinterpret_cast<SRWLOCK*>(lock); }
CONDITION_VARIABLE* variable(void** v) { return reinterpret_cast<CONDITION_VARIABLE*>(v); }

}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(srw(&lock_)); }

bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(srw(&lock_)) != 0; }

void Mutex::unlock() { ReleaseSRWLockExclusive(srw(&lock_)); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  // Without a timeout the wait fails only on misuse; it then returns as a
  // spurious wake-up does, with the lock held again.
  SleepConditionVariableSRW(variable(&variable_), srw(&lock.mutex()->lock_), INFINITE, 0);
}

void ConditionVariable::notifyOne() { WakeConditionVariable(variable(&variable_)); }

void ConditionVariable::notifyAll() { WakeAllConditionVariable(variable(&variable_)); }

}  // namespace jumpbot::platform
