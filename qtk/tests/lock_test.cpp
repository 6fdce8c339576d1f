/*
 * Checks the locking primitives one kind at a time: the deadline arithmetic, timed waits on a
 * mutex, events, the read-write lock and the atomic word operations. Everything runs on the test
 * thread, so a wait that wrongly blocked would hang the test, and contention is probed with calls
 * that return at once. Elapsed times come from a monotonic clock and are compared with some slack,
 * since a thread may wake late.
 */
#include "qtk/lock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace {

int64_t LockTestNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The nanosecond part must stay below one second, so the sum has to carry. For 999999 us plus 999
// ms it is 999999000 + 999000000 = 1998999000 ns, which gives one more second and 998999000 ns.
// The largest uint32_t, 4294967295 ms, splits into 4294967 s and 295 ms.
TEST(TimedWaitDeadlineTest, CarriesMicrosecondsIntoSeconds) {
  struct Case {
    long sec, usec;
    uint32_t ms;
    long want_sec, want_nsec;
  } cases[] = {
      {100, 0, 0, 100, 0},          {100, 999999, 999, 101, 998999000},  // 999 ms from x.999999 s
      {100, 500000, 1500, 102, 0},                                       // exactly one second of carry
      {100, 1, 2001, 102, 1001000}, {100, 0, 0xFFFFFFFFu, 100 + 4294967, 295000000},
  };
  for (const Case& c : cases) {
    struct timespec ts = qtk::TimedWaitDeadline(c.sec, c.usec, c.ms);
    EXPECT_EQ(ts.tv_sec, c.want_sec) << c.usec << " + " << c.ms;
    EXPECT_EQ(ts.tv_nsec, c.want_nsec) << c.usec << " + " << c.ms;
    EXPECT_LT(ts.tv_nsec, 1000000000L);
  }
}

TEST(MutexTest, TimedWaitZeroTimesOutAtOnce) {
  qtk::Mutex m;
  ASSERT_EQ(m.Lock(), 0);
  const int64_t start = LockTestNowMs();
  // The mutex is held on entry, and the successful Unlock below shows that it is held again after
  // the time-out.
  EXPECT_EQ(m.TimedWait(0), qtk::kWaitTimedOut);
  EXPECT_LT(LockTestNowMs() - start, 500);
  EXPECT_EQ(m.Unlock(), 0);
}

TEST(MutexTest, TimedWaitTimesOutAfterTheDelay) {
  for (qtk::ISynchronizable* lock :
       {static_cast<qtk::ISynchronizable*>(new qtk::Mutex), static_cast<qtk::ISynchronizable*>(new qtk::LockLinux)}) {
    lock->Lock();
    const int64_t start = LockTestNowMs();
    int rc;
    // Spurious wake-ups return 0; keep waiting until the time-out.
    do {
      // A retry waits a full 60 ms again, so the total can run well past 60 ms; hence there is
      // just a lower bound below.
      rc = lock->TimedWait(60);
    } while (rc == qtk::kWaitSignaled && LockTestNowMs() - start < 60);
    EXPECT_EQ(rc, qtk::kWaitTimedOut);
    EXPECT_GE(LockTestNowMs() - start, 50);
    lock->Unlock();
    delete lock;  // through the virtual destructor
  }
}

TEST(MutexTest, RecursiveLockInOneThread) {
  qtk::Mutex m;
  EXPECT_EQ(m.Lock(), 0);
  EXPECT_EQ(m.Lock(), 0);
  { qtk::AutoLock again(m); }
  // The guard took the depth from 2 to 3 and back, so two unlocks remain.
  EXPECT_EQ(m.Unlock(), 0);
  EXPECT_EQ(m.Unlock(), 0);
  // Fully released: a third unlock is an error for a recursive mutex.
  EXPECT_NE(m.Unlock(), 0);
}

TEST(EventTest, ManualResetStaysSignalled) {
  qtk::Event ev;
  // The first flag selects auto-reset, the second the initial state.
  ASSERT_TRUE(qtk::Event::Init(&ev, false, false));
  EXPECT_FALSE(qtk::Event::TryWait(&ev));
  qtk::Event::Set(&ev);
  qtk::Event::Wait(&ev);
  qtk::Event::Wait(&ev);  // returns at once: still signalled
  EXPECT_TRUE(qtk::Event::TryWait(&ev));
  EXPECT_TRUE(qtk::Event::TimedWait(&ev, 1000));
  qtk::Event::Reset(&ev);
  EXPECT_FALSE(qtk::Event::TryWait(&ev));
  qtk::Event::Destroy(&ev);
}

TEST(EventTest, AutoResetLetsOneWaitThroughPerSet) {
  qtk::Event ev;
  ASSERT_TRUE(qtk::Event::Init(&ev, true, true));  // starts signalled
  EXPECT_TRUE(qtk::Event::TryWait(&ev));
  EXPECT_FALSE(qtk::Event::TryWait(&ev));
  qtk::Event::Set(&ev);
  qtk::Event::Set(&ev);  // not counted: still one pass
  qtk::Event::Wait(&ev);
  EXPECT_FALSE(qtk::Event::TryWait(&ev));
  qtk::Event::Destroy(&ev);
}

TEST(EventTest, TimedWaitOnUnsignalledEventTimesOut) {
  qtk::Event ev;
  ASSERT_TRUE(qtk::Event::Init(&ev, true, false));
  const int64_t start = LockTestNowMs();
  EXPECT_FALSE(qtk::Event::TryWait(&ev));
  EXPECT_LT(LockTestNowMs() - start, 500);
  EXPECT_FALSE(qtk::Event::TimedWait(&ev, 40));
  EXPECT_GE(LockTestNowMs() - start, 30);
  qtk::Event::Destroy(&ev);
}

TEST(RWLockTest, ReadersShareWritersExclude) {
  qtk::RWLock lock;
  ASSERT_EQ(qtk::RWLockInit(&lock), 0);
  EXPECT_EQ(qtk::RWLockReadLock(&lock), 0);
  EXPECT_EQ(qtk::RWLockReadLock(&lock), 0);
  // The try forms answer EBUSY where the blocking calls would wait for this thread's own locks.
  EXPECT_EQ(pthread_rwlock_trywrlock(&lock), EBUSY);
  EXPECT_EQ(qtk::RWLockUnlock(&lock), 0);
  EXPECT_EQ(qtk::RWLockUnlock(&lock), 0);
  EXPECT_EQ(qtk::RWLockWriteLock(&lock), 0);
  EXPECT_EQ(pthread_rwlock_tryrdlock(&lock), EBUSY);
  EXPECT_EQ(qtk::RWLockUnlock(&lock), 0);
  EXPECT_EQ(qtk::RWLockDestroy(&lock), 0);
}

TEST(AtomicsTest, CompareAndSwapReportsTheValueFound) {
  volatile int32_t word = 5;
  // The value found comes back either way, so a swap took place exactly when the result equals the
  // expected argument.
  EXPECT_EQ(qtk::CompareAndSwap(&word, 4, 9), 5);  // no swap
  EXPECT_EQ(word, 5);
  EXPECT_EQ(qtk::CompareAndSwap(&word, 5, 9), 5);  // swapped
  EXPECT_EQ(word, 9);
  EXPECT_FALSE(qtk::TrySwap(&word, 5, 1));
  EXPECT_TRUE(qtk::TrySwap(&word, 9, 1));
  EXPECT_EQ(word, 1);

  // The low 32 bits of this value are all zero, so an operation on half the word would return the
  // wrong result.
  volatile int64_t wide = int64_t{1} << 40;
  EXPECT_EQ(qtk::CompareAndSwap(&wide, int64_t{1} << 40, 3), int64_t{1} << 40);
  EXPECT_EQ(wide, 3);
  EXPECT_FALSE(qtk::TrySwap(&wide, int64_t{4}, int64_t{5}));
}

TEST(AtomicsTest, SpinLockWord) {
  volatile int32_t word = 0;
  qtk::SpinLock(&word);
  EXPECT_EQ(word, 1);
  EXPECT_FALSE(qtk::TrySwap(&word, 0, 1));  // held
  qtk::SpinUnlock(&word);
  EXPECT_EQ(word, 0);
  {
    qtk::SpinLockGuard guard(&word);
    EXPECT_EQ(word, 1);
  }
  EXPECT_EQ(word, 0);
}

}  // namespace
