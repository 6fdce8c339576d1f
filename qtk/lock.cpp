/*
 * Wraps pthread locks and condition variables, and builds spin locks and swaps on compiler
 * atomics. Timed waits turn a relative time-out into one absolute deadline through
 * LockDeadlineFromNow and TimedWaitDeadline, the form pthread_cond_timedwait expects. A LockLinux
 * wait sleeps once and can return 0 without a signal, so its callers loop on their own condition;
 * Event keeps a flag under its own mutex and does that loop itself.
 */
#include "qtk/lock.h"

#include <errno.h>
#include <sched.h>
#include <sys/time.h>

#include "qtk/cpu_relax.h"

namespace qtk {

namespace {

constexpr int kLockSpinLimit = 128;

// Maps a condition-wait result to 0 (woken), 1 (timed out) or 2 (error).
int LockWaitResult(int rc) {
  if (rc == 0) return kWaitSignaled;
  if (rc == ETIMEDOUT) return kWaitTimedOut;
  return kWaitError;
}

struct timespec LockDeadlineFromNow(uint32_t timeout_ms) {
  struct timeval now;
  // Reads the real-time clock, which a condition variable with default attributes measures
  // against; a deadline from another clock would end waits at the wrong moment.
  gettimeofday(&now, nullptr);
  return TimedWaitDeadline(static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec), timeout_ms);
}

}  // namespace

struct timespec TimedWaitDeadline(long now_sec, long now_usec, uint32_t timeout_ms) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(now_sec) + static_cast<time_t>(timeout_ms / 1000);
  // With now_usec below 1000000 the sum stays under two seconds, so one carry is enough to keep
  // tv_nsec in the range pthreads accepts. From 10 s 900000 us plus 1250 ms: 11 s and 1150000000
  // ns, carried to 12 s and 150000000 ns.
  long nsec = (static_cast<long>(timeout_ms % 1000) * 1000 + now_usec) * 1000;
  if (nsec >= 1000000000L) {
    ts.tv_sec += 1;
    nsec -= 1000000000L;
  }
  ts.tv_nsec = nsec;
  return ts;
}

// ---------------------------------------------------------------------------
// OptionalAutoLock

OptionalAutoLock::OptionalAutoLock(ISynchronizable* lock) : lock_(lock) {
  if (lock_ != nullptr) lock_->Lock();
}

OptionalAutoLock::~OptionalAutoLock() {
  if (lock_ != nullptr) lock_->Unlock();
}

// ---------------------------------------------------------------------------
// LockLinux

LockLinux::LockLinux() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A thread may lock again while it holds the lock and must unlock as often. Make condition waits
  // with the lock held once: an outer hold can keep it locked and shut out the signalling thread.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
  pthread_cond_init(&cond_, nullptr);
}

LockLinux::~LockLinux() {
  pthread_mutex_destroy(&mutex_);
  pthread_cond_destroy(&cond_);
}

int LockLinux::Lock() { return pthread_mutex_lock(&mutex_); }

int LockLinux::Unlock() { return pthread_mutex_unlock(&mutex_); }

int LockLinux::Wait() { return pthread_cond_wait(&cond_, &mutex_) == 0 ? kWaitSignaled : kWaitError; }

int LockLinux::TimedWait(uint32_t timeout_ms) {
  struct timespec deadline = LockDeadlineFromNow(timeout_ms);
  return LockWaitResult(pthread_cond_timedwait(&cond_, &mutex_, &deadline));
}

int LockLinux::Signal() { return pthread_cond_signal(&cond_); }

int LockLinux::Broadcast() { return pthread_cond_broadcast(&cond_); }

// ---------------------------------------------------------------------------
// Mutex

int Mutex::TimedWait(uint32_t timeout_ms) {
  // Without this branch the largest value would be a real time-out of about 49.7 days.
  if (timeout_ms == kWaitForever) return LockLinux::Wait();
  return LockLinux::TimedWait(timeout_ms);
}

// ---------------------------------------------------------------------------
// Event

bool Event::Init(Event* ev, bool auto_reset, bool initially_signaled) {
  ev->auto_reset = auto_reset ? 1 : 0;
  ev->signaled = 0;
  if (pthread_mutex_init(&ev->mutex, nullptr) != 0) return false;
  if (pthread_cond_init(&ev->cond, nullptr) != 0) {
    // Undoes the first step, so a false return leaves nothing for Destroy to release.
    pthread_mutex_destroy(&ev->mutex);
    return false;
  }
  if (initially_signaled) Set(ev);
  return true;
}

void Event::Destroy(Event* ev) {
  pthread_cond_destroy(&ev->cond);
  pthread_mutex_destroy(&ev->mutex);
}

// Wakes all waiters, but with auto-reset the first to regain the mutex clears the flag and the
// others sleep again. One Set thus lets at most one wait through, and two Sets with no wait
// between them count as one.
void Event::Set(Event* ev) {
  pthread_mutex_lock(&ev->mutex);
  ev->signaled = 1;
  pthread_cond_broadcast(&ev->cond);
  pthread_mutex_unlock(&ev->mutex);
}

void Event::Reset(Event* ev) {
  pthread_mutex_lock(&ev->mutex);
  ev->signaled = 0;
  pthread_mutex_unlock(&ev->mutex);
}

void Event::Wait(Event* ev) {
  pthread_mutex_lock(&ev->mutex);
  int rc = 0;
  while (!ev->signaled) {
    rc = pthread_cond_wait(&ev->cond, &ev->mutex);
    // A failing condition wait would fail again at once: give up instead of
    // spinning (the mutex is still ours and is released below).
    if (rc != 0) break;
  }
  if (rc == 0 && ev->auto_reset) ev->signaled = 0;
  pthread_mutex_unlock(&ev->mutex);
}

bool Event::TimedWait(Event* ev, uint32_t timeout_ms) {
  // Fixed once, before the loop, so spurious wake-ups do not lengthen the wait and time spent
  // getting the mutex counts too.
  struct timespec deadline = LockDeadlineFromNow(timeout_ms);
  pthread_mutex_lock(&ev->mutex);
  int rc = 0;
  while (!ev->signaled) {
    rc = pthread_cond_timedwait(&ev->cond, &ev->mutex, &deadline);
    if (rc != 0) break;  // time-out or error ends the wait
  }
  // A time-out leaves the flag alone, so a Set arriving at that moment is kept for the next wait.
  if (rc == 0 && ev->auto_reset) ev->signaled = 0;
  pthread_mutex_unlock(&ev->mutex);
  return rc == 0;
}

bool Event::TryWait(Event* ev) { return TimedWait(ev, 0); }

// ---------------------------------------------------------------------------
// Read-write lock

int RWLockInit(RWLock* lock) { return pthread_rwlock_init(lock, nullptr); }

int RWLockDestroy(RWLock* lock) { return pthread_rwlock_destroy(lock); }

int RWLockReadLock(RWLock* lock) { return pthread_rwlock_rdlock(lock); }

int RWLockWriteLock(RWLock* lock) { return pthread_rwlock_wrlock(lock); }

int RWLockUnlock(RWLock* lock) { return pthread_rwlock_unlock(lock); }

// ---------------------------------------------------------------------------
// Spin lock and compare-and-swap

// Tries the swap only when the word reads free, so that waiters spin on a
// shared copy of the line instead of taking it from the holder.
void SpinLock(volatile int32_t* word) {
  for (;;) {
    for (int i = 0; i < kLockSpinLimit; ++i) {
      int32_t expected = 0;
      // Acquire pairs with the release store in SpinUnlock, so a new holder sees what the previous
      // one wrote.
      if (__atomic_load_n(word, __ATOMIC_RELAXED) == 0 &&
          __atomic_compare_exchange_n(word, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        return;
      }
      LockCpuRelax();
    }
    sched_yield();
  }
}

void SpinUnlock(volatile int32_t* word) { __atomic_store_n(word, 0, __ATOMIC_RELEASE); }

int32_t CompareAndSwap(volatile int32_t* word, int32_t expected, int32_t desired) {
  // On failure the builtin writes the value found into `expected`. With the word at 5, expecting 3
  // returns 5 and changes nothing; expecting 5 also returns 5, and the swap is done.
  __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return expected;  // the value found
}

bool TrySwap(volatile int32_t* word, int32_t expected, int32_t desired) {
  return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

int64_t CompareAndSwap(volatile int64_t* word, int64_t expected, int64_t desired) {
  __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return expected;
}

bool TrySwap(volatile int64_t* word, int64_t expected, int64_t desired) {
  return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

}  // namespace qtk
