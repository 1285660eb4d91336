// Mutex and ConditionVariable, the locks between the program's threads.
#pragma once

#include <condition_variable>
#include <mutex>

namespace jumpbot::platform {

class ConditionVariable;

// A mutex for the threads of this process, the system's lightest: on
// Windows a slim reader/writer lock, whose waits stay out of the kernel's
// object manager (the mutexes and condition variables of the C++ library
// there are built on events and semaphores, each wait a call into it, and
// under Wine a round trip to its server). Lockable, so std::lock_guard and
// std::unique_lock take it. Not recursive; unlock() only on the thread that
// locked it.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

 private:
  friend class ConditionVariable;
#if defined(_WIN32)
  void* lock_ = nullptr;  // the SRWLOCK, unlocked when zero
#else
  std::mutex mutex_;
#endif
};

// A condition variable for waits under a Mutex. A wait may end without a
// notification (spuriously), so every wait tests its condition in a loop;
// wait(lock, ready) does.
class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Unlocks lock's mutex (which the caller holds), sleeps until notified
  // and locks it again before returning.
  void wait(std::unique_lock<Mutex>& lock);
  // Waits until ready() (called under the lock) is true.
  template <typename Ready>
  void wait(std::unique_lock<Mutex>& lock, Ready ready) {
    while (!ready()) wait(lock);
  }
  // Wakes one of the waiting threads, if any.
  void notifyOne();
  // Wakes every waiting thread.
  void notifyAll();

 private:
#if defined(_WIN32)
  void* variable_ = nullptr;  // the CONDITION_VARIABLE, with no waiter when zero
#else
  std::condition_variable variable_;
#endif
};

}  // namespace jumpbot::platform
