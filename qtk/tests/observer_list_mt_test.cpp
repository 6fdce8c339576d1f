// The observer lists across threads: which operations wait for a call
// running on another thread, a removed observer is never called after its
// removal returned (so its owner may delete it at once), and observers that
// remove themselves or each other while other threads notify do not
// deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tests/wait_until.h"
#include "qtk/observer_list.h"

namespace {

struct Listener {
  virtual ~Listener() = default;
  virtual void Call() = 0;
};

void CallIt(Listener* l) { l->Call(); }

// Generous bound of every wait on a condition.
constexpr auto kWaitBound = std::chrono::seconds(60);

// Lets a thread that is about to block in a wait of the list get there.
// It only makes a missing wait visible: the outcomes checked after it hold
// however long the thread takes.
void GiveItTimeToBlock() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// A flag that threads wait for.
class ListGate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cond_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, kWaitBound, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
};

// Blocks inside its call until released.
struct BlockingListener : Listener {
  void Call() override {
    calls.fetch_add(1);
    entered.Open();
    released.Wait();
    finished.fetch_add(1);
  }
  std::atomic<int> calls{0};
  std::atomic<int> finished{0};
  ListGate entered;
  ListGate released;
};

struct CountingListener : Listener {
  void Call() override { calls.fetch_add(1); }
  std::atomic<int> calls{0};
};

constexpr int32_t kKey = 1;
constexpr int32_t kOtherKey = 2;

// One list of each kind. `busy` blocks in a call made by a notification on
// another thread (through kKey of the keyed list); `idle` is listed after
// it; `busy` is also listed under kOtherKey.
struct Fixture {
  Fixture() {
    list->Add(&busy);
    list->Add(&idle);
    keyed->Add(kKey, &busy);
    keyed->Add(kKey, &idle);
    keyed->Add(kOtherKey, &busy);
  }
  std::unique_ptr<qtk::ObserverList<Listener>> list = std::make_unique<qtk::ObserverList<Listener>>();
  std::unique_ptr<qtk::KeyedObserverList<Listener>> keyed = std::make_unique<qtk::KeyedObserverList<Listener>>();
  BlockingListener busy;
  CountingListener idle;
};

TEST(QtkObserverListMtTest, WhatWaitsForACallRunningOnAnotherThread) {
  struct Case {
    const char* name;
    bool keyed;     // the notification runs on the keyed list
    bool waits;     // the operation returns only after busy's call
    int idleCalls;  // the running notification still reaches `idle`
    std::function<void(Fixture&)> op;
  } cases[] = {
      {"Remove of the busy observer", false, true, 1, [](Fixture& f) { EXPECT_TRUE(f.list->Remove(&f.busy)); }},
      {"Clear", false, true, 0, [](Fixture& f) { f.list->Clear(); }},
      {"destroying the list", false, true, 0, [](Fixture& f) { f.list.reset(); }},
      {"Remove of another observer", false, false, 0, [](Fixture& f) { EXPECT_TRUE(f.list->Remove(&f.idle)); }},
      {"RemoveWithoutWaiting", false, false, 0,
       [](Fixture& f) {
         EXPECT_FALSE(f.list->RemoveWithoutWaiting(&f.busy));  // in use, taken out all the same
         EXPECT_FALSE(f.list->Contains(&f.busy));
         EXPECT_TRUE(f.list->RemoveWithoutWaiting(&f.idle));
       }},
      {"keyed Remove under the running key", true, true, 1,
       [](Fixture& f) { EXPECT_TRUE(f.keyed->Remove(kKey, &f.busy)); }},
      {"keyed Remove under another key", true, false, 1,
       [](Fixture& f) { EXPECT_TRUE(f.keyed->Remove(kOtherKey, &f.busy)); }},
      {"destroying the keyed list", true, true, 0, [](Fixture& f) { f.keyed.reset(); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    std::thread notifier([&] {
      if (c.keyed) {
        f.keyed->Notify(kKey, CallIt);
      } else {
        f.list->NotifyAll(CallIt);
      }
    });
    ASSERT_TRUE(f.busy.entered.Wait());
    std::atomic<int> finishedWhenDone{-1};
    std::thread op([&] {
      c.op(f);
      finishedWhenDone.store(f.busy.finished.load());
    });
    if (c.waits) {
      // Whenever the operation returns, the call has ended before.
      GiveItTimeToBlock();
      f.busy.released.Open();
      op.join();
      EXPECT_EQ(finishedWhenDone.load(), 1);
    } else {
      // Returns while the call is still blocked.
      op.join();
      EXPECT_EQ(finishedWhenDone.load(), 0);
      f.busy.released.Open();
    }
    notifier.join();
    EXPECT_EQ(f.busy.calls.load(), 1);
    EXPECT_EQ(f.idle.calls.load(), c.idleCalls);
  }
}

// Counts its calls and fails when it is called after its owner declared it
// removed.
struct LateCallCounter : Listener {
  void Call() override {
    if (removed.load()) lateCalls.fetch_add(1);
    calls.fetch_add(1);
  }
  std::atomic<bool> removed{false};
  std::atomic<int> calls{0};
  std::atomic<int> lateCalls{0};
};

TEST(QtkObserverListMtTest, ARemovedObserverIsNeverCalledAgainAndMayGoAtOnce) {
  constexpr int kNotifiers = 2;
  constexpr int kRounds = 300;
  // The same run over a plain list and over one key of a keyed list.
  struct Lists {
    std::function<void(Listener*)> add;
    std::function<void(Listener*)> remove;
    std::function<void()> notify;
  };
  qtk::ObserverList<Listener> plain;
  qtk::KeyedObserverList<Listener> keyed;
  const Lists kinds[] = {
      {[&](Listener* l) { plain.Add(l); }, [&](Listener* l) { plain.Remove(l); }, [&] { plain.NotifyAll(CallIt); }},
      {[&](Listener* l) { keyed.Add(kKey, l); }, [&](Listener* l) { keyed.Remove(kKey, l); },
       [&] { keyed.Notify(kKey, CallIt); }},
  };
  for (const Lists& lists : kinds) {
    CountingListener keeper;
    lists.add(&keeper);
    std::atomic<bool> stop{false};
    std::vector<std::thread> notifiers;
    for (int i = 0; i < kNotifiers; ++i) {
      notifiers.emplace_back([&] {
        while (!stop.load()) lists.notify();
      });
    }
    int lateCalls = 0;
    for (int round = 0; round < kRounds; ++round) {
      // Heap observers: a call after the removal returned would touch freed
      // memory.
      auto listener = std::make_unique<LateCallCounter>();
      lists.add(listener.get());
      engine_test::WaitUntil([&] { return listener->calls.load() != 0; }, kWaitBound);
      lists.remove(listener.get());
      listener->removed.store(true);
      lateCalls += listener->lateCalls.load();
    }
    stop.store(true);
    for (std::thread& t : notifiers) t.join();
    EXPECT_EQ(lateCalls, 0);
    EXPECT_GT(keeper.calls.load(), 0);
    lists.remove(&keeper);
  }
}

// Removes itself from inside its calls.
struct SelfRemover : Listener {
  explicit SelfRemover(qtk::ObserverList<Listener>* list) : list(list) {}
  void Call() override {
    calls.fetch_add(1);
    list->Remove(this);
  }
  qtk::ObserverList<Listener>* list;
  std::atomic<int> calls{0};
};

TEST(QtkObserverListMtTest, SelfRemovalWhileOtherThreadsNotifyDoesNotDeadlock) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  qtk::ObserverList<Listener> list;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<SelfRemover>> removers;
    for (int i = 0; i < kThreads; ++i) {
      removers.push_back(std::make_unique<SelfRemover>(&list));
      list.Add(removers.back().get());
    }
    ListGate start;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        start.Wait();
        list.NotifyAll(CallIt);
      });
    }
    start.Open();
    for (std::thread& t : threads) t.join();
    // Every remover ran at least once (the first notifier saw them all) and
    // is gone from the list.
    for (const auto& remover : removers) EXPECT_GE(remover->calls.load(), 1);
    ASSERT_EQ(list.Size(), 0u);
  }
}

// Lets two threads meet inside calls of the list.
class Meeting {
 public:
  bool ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    cond_.notify_all();
    return cond_.wait_for(lock, kWaitBound, [this] { return arrived_ >= 2; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  int arrived_ = 0;
};

struct Actor : Listener {
  void Call() override { action(); }
  std::function<void()> action;
};

TEST(QtkObserverListMtTest, RemovalsFromInsideCallsOnTwoThreadsDoNotWaitForEachOther) {
  // Two threads are inside calls of the list at the same time (both of `a`,
  // or one of `a` and one of `b`); then each removes an observer that the
  // other thread is calling. Waiting for the other's call would never end,
  // since that call waits in turn.
  struct Context {
    qtk::ObserverList<Listener> list;
    Actor a;
    Actor b;
    Meeting meeting;
    std::atomic<int> turn{0};
    std::atomic<int> returned{0};
  };
  struct Case {
    const char* name;
    bool bothCallA;
    // Run by each call once both are inside; `turn` is 0 for the first to
    // get there, 1 for the other.
    std::function<void(Context&, Actor* self, int turn)> act;
  } cases[] = {
      {"both remove the observer they are in", true, [](Context& c, Actor* self, int) { c.list.Remove(self); }},
      {"one removes it, the other clears", true,
       [](Context& c, Actor* self, int turn) {
         if (turn == 0) {
           c.list.Remove(self);
         } else {
           c.list.Clear();
         }
       }},
      {"each removes the other's observer", false,
       [](Context& c, Actor* self, int) { c.list.Remove(self == &c.a ? &c.b : &c.a); }},
  };
  for (const Case& kase : cases) {
    SCOPED_TRACE(kase.name);
    Context c;
    for (Actor* actor : {&c.a, &c.b}) {
      actor->action = [&c, &kase, actor] {
        ASSERT_TRUE(c.meeting.ArriveAndWait());
        kase.act(c, actor, c.turn.fetch_add(1));
        c.returned.fetch_add(1);
      };
      c.list.Add(actor);
    }
    Listener* secondCalls = kase.bothCallA ? static_cast<Listener*>(&c.a) : &c.b;
    std::thread one([&] {
      c.list.NotifyAll([&](Listener* l) {
        if (l == &c.a) l->Call();
      });
    });
    std::thread two([&] {
      c.list.NotifyAll([&](Listener* l) {
        if (l == secondCalls) l->Call();
      });
    });
    one.join();
    two.join();
    EXPECT_EQ(c.returned.load(), 2);
  }
}

// A removal from inside the observer's own call still waits for a call of
// that observer on another thread.
TEST(QtkObserverListMtTest, SelfRemovalWaitsForTheSameObserversCallOnAnotherThread) {
  struct Shared : Listener {
    void Call() override {
      if (first.exchange(false)) {
        // The first call blocks inside.
        entered.Open();
        released.Wait();
        finished.store(1);
        return;
      }
      list->Remove(this);
      finishedAtRemoval.store(finished.load());
    }
    qtk::ObserverList<Listener>* list = nullptr;
    std::atomic<bool> first{true};
    std::atomic<int> finished{0};
    std::atomic<int> finishedAtRemoval{-1};
    ListGate entered;
    ListGate released;
  } shared;
  qtk::ObserverList<Listener> list;
  shared.list = &list;
  list.Add(&shared);
  std::thread blocked([&] { list.NotifyAll(CallIt); });
  ASSERT_TRUE(shared.entered.Wait());
  std::thread remover([&] { list.NotifyAll(CallIt); });
  GiveItTimeToBlock();
  shared.released.Open();
  remover.join();
  blocked.join();
  EXPECT_EQ(shared.finishedAtRemoval.load(), 1);
}

// While an observer runs a nested notification of the same list, a removal
// of that outer observer on another thread still waits for its call.
TEST(QtkObserverListMtTest, ANestedNotificationKeepsTheOuterCallCounted) {
  struct Outer : Listener {
    void Call() override {
      if (nested.exchange(true)) return;
      list->NotifyAll(CallIt);  // blocks in `inner`
      finished.store(1);
    }
    qtk::ObserverList<Listener>* list = nullptr;
    std::atomic<bool> nested{false};
    std::atomic<int> finished{0};
  } outer;
  qtk::ObserverList<Listener> list;
  BlockingListener inner;
  outer.list = &list;
  list.Add(&outer);
  list.Add(&inner);
  std::thread notifier([&] { list.NotifyAll(CallIt); });
  ASSERT_TRUE(inner.entered.Wait());
  std::atomic<int> finishedAtRemoval{-1};
  std::thread remover([&] {
    list.Remove(&outer);
    finishedAtRemoval.store(outer.finished.load());
  });
  GiveItTimeToBlock();
  inner.released.Open();
  remover.join();
  notifier.join();
  EXPECT_EQ(finishedAtRemoval.load(), 1);
}

}  // namespace
