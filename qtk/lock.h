// Synchronisation primitives of the base library: a recursive lock with one
// condition variable behind a virtual interface, a manual- or auto-reset
// event, read-write lock functions, and a spin lock with compare-and-swap
// helpers for very short critical sections.
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <time.h>

namespace qtk {

// Time-out value of TimedWait that means "wait without limit" (qtk::Mutex).
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Results of Wait / TimedWait.
constexpr int kWaitSignaled = 0;
constexpr int kWaitTimedOut = 1;
constexpr int kWaitError = 2;

// A lock with one condition variable. Lock, Unlock, Signal and Broadcast
// return the pthread result (0 on success). Wait returns 0 when woken and 2
// on error; TimedWait (milliseconds) returns 0 when woken, 1 on time-out and
// 2 on any other error. Waits are made with the lock held.
class ISynchronizable {
 public:
  virtual ~ISynchronizable() {}
  virtual int Lock() = 0;
  virtual int Unlock() = 0;
  virtual int Wait() = 0;
  virtual int TimedWait(uint32_t timeout_ms) = 0;
  virtual int Signal() = 0;
  virtual int Broadcast() = 0;
};

// Recursive pthread mutex plus a condition variable with default attributes.
class LockLinux : public ISynchronizable {
 public:
  LockLinux();
  ~LockLinux() override;
  LockLinux(const LockLinux&) = delete;
  LockLinux& operator=(const LockLinux&) = delete;

  int Lock() override;
  int Unlock() override;
  int Wait() override;
  // The deadline is absolute on the real-time clock (see TimedWaitDeadline).
  int TimedWait(uint32_t timeout_ms) override;
  int Signal() override;
  int Broadcast() override;

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t cond_;
};

// The lock other code embeds or allocates: a LockLinux whose
// TimedWait(kWaitForever) waits without limit.
class Mutex : public LockLinux {
 public:
  int TimedWait(uint32_t timeout_ms) override;
};

// Holds a lock for the lifetime of a scope.
class AutoLock {
 public:
  explicit AutoLock(ISynchronizable* lock) : lock_(lock) { lock_->Lock(); }
  explicit AutoLock(ISynchronizable& lock) : lock_(&lock) { lock_->Lock(); }
  ~AutoLock() { lock_->Unlock(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  ISynchronizable* lock_;
};

// Holds a lock, when there is one (null: nothing to hold), for the lifetime
// of a scope. Out of line, so that a stack taken inside the lock names the
// scope that holds it.
class OptionalAutoLock {
 public:
  explicit OptionalAutoLock(ISynchronizable* lock);
  ~OptionalAutoLock();
  OptionalAutoLock(const OptionalAutoLock&) = delete;
  OptionalAutoLock& operator=(const OptionalAutoLock&) = delete;

 private:
  ISynchronizable* lock_;
};

// Absolute real-time deadline `timeout_ms` after the wall-clock reading
// (now_sec, now_usec), as used by every timed wait here.
struct timespec TimedWaitDeadline(long now_sec, long now_usec, uint32_t timeout_ms);

// Manual- or auto-reset event. A plain record: usable between Event::Init
// and Event::Destroy; every operation takes the event first.
struct Event {
  uint8_t auto_reset;  // non-zero: a successful wait clears `signaled`
  uint8_t signaled;
  pthread_mutex_t mutex;
  pthread_cond_t cond;

  // Returns true when the mutex and condition were initialised.
  static bool Init(Event* ev, bool auto_reset, bool initially_signaled);
  static void Destroy(Event* ev);
  static void Set(Event* ev);
  static void Reset(Event* ev);
  // Waits until signalled.
  static void Wait(Event* ev);
  // Waits at most `timeout_ms`; true when signalled.
  static bool TimedWait(Event* ev, uint32_t timeout_ms);
  // A timed wait of 0 ms.
  static bool TryWait(Event* ev);
};

// Read-write lock functions; each returns the pthread result. One unlock
// serves after either kind of lock.
using RWLock = pthread_rwlock_t;
int RWLockInit(RWLock* lock);
int RWLockDestroy(RWLock* lock);
int RWLockReadLock(RWLock* lock);
int RWLockWriteLock(RWLock* lock);
int RWLockUnlock(RWLock* lock);

// Holds a read-write lock for reading, respectively writing, until the end
// of a scope (or an earlier Unlock). A null lock holds nothing.
class RWLockReadGuard {
 public:
  explicit RWLockReadGuard(RWLock* lock) : lock_(lock) {
    if (lock_ != nullptr) RWLockReadLock(lock_);
  }
  ~RWLockReadGuard() { Unlock(); }
  void Unlock() {
    if (lock_ != nullptr) RWLockUnlock(lock_);
    lock_ = nullptr;
  }
  RWLockReadGuard(const RWLockReadGuard&) = delete;
  RWLockReadGuard& operator=(const RWLockReadGuard&) = delete;

 private:
  RWLock* lock_;
};

class RWLockWriteGuard {
 public:
  explicit RWLockWriteGuard(RWLock* lock) : lock_(lock) {
    if (lock_ != nullptr) RWLockWriteLock(lock_);
  }
  ~RWLockWriteGuard() {
    if (lock_ != nullptr) RWLockUnlock(lock_);
  }
  RWLockWriteGuard(const RWLockWriteGuard&) = delete;
  RWLockWriteGuard& operator=(const RWLockWriteGuard&) = delete;

 private:
  RWLock* lock_;
};

// Spin lock over one 32-bit word (0 free, 1 held). SpinLock spins on a swap
// 0 -> 1, yielding the processor after every 128 failed attempts.
void SpinLock(volatile int32_t* word);
// Releases the spin lock: atomic store of 0 with release ordering.
void SpinUnlock(volatile int32_t* word);

// Holds a spin lock for the lifetime of a scope.
class SpinLockGuard {
 public:
  explicit SpinLockGuard(volatile int32_t* word) : word_(word) { SpinLock(word_); }
  ~SpinLockGuard() { SpinUnlock(word_); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  volatile int32_t* word_;
};

// Atomic compare-and-swap (sequentially consistent). CompareAndSwap returns
// the value found: the swap happened when it equals `expected`. TrySwap
// returns whether the swap happened.
int32_t CompareAndSwap(volatile int32_t* word, int32_t expected, int32_t desired);
bool TrySwap(volatile int32_t* word, int32_t expected, int32_t desired);
int64_t CompareAndSwap(volatile int64_t* word, int64_t expected, int64_t desired);
bool TrySwap(volatile int64_t* word, int64_t expected, int64_t desired);

}  // namespace qtk
