// Mutex and ConditionVariable on POSIX, the C++ library's own (see sync.h).
#include "platform/sync.h"

namespace jumpbot::platform {

// The C++ library's mutex and condition variable are the system's own
// here (a futex under both).

void Mutex::lock() { mutex_.lock(); }

bool Mutex::try_lock() { return mutex_.try_lock(); }

void Mutex::unlock() { mutex_.unlock(); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  // The caller's lock is lent to the library's wait and taken back.
  std::unique_lock<std::mutex> inner(lock.mutex()->mutex_, std::adopt_lock);
  variable_.wait(inner);
  inner.release();
}

void ConditionVariable::notifyOne() { variable_.notify_one(); }

void ConditionVariable::notifyAll() { variable_.notify_all(); }

}  // namespace jumpbot::platform
