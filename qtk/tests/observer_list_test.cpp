// The observer lists on one thread: order, duplicates, keys, and changes
// made from inside a notification.
#include "qtk/observer_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Named {
  virtual ~Named() = default;
  virtual void Call() = 0;
};

struct Recorder : Named {
  Recorder(std::vector<std::string>* calls, std::string name) : calls(calls), name(std::move(name)) {}
  void Call() override {
    calls->push_back(name);
    if (action) action();
  }
  std::vector<std::string>* calls;
  std::string name;
  std::function<void()> action;
};

void CallIt(Named* n) { n->Call(); }

TEST(QtkObserverListTest, AddsOnceAndNotifiesInRegistrationOrder) {
  std::vector<std::string> calls;
  Recorder a(&calls, "a");
  Recorder b(&calls, "b");
  qtk::ObserverList<Named> list;
  EXPECT_TRUE(list.Add(&b));
  EXPECT_TRUE(list.Add(&a));
  EXPECT_FALSE(list.Add(&b));
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_FALSE(list.Remove(nullptr));
  EXPECT_EQ(list.Size(), 2u);
  EXPECT_TRUE(list.Contains(&a));
  EXPECT_EQ(list.Snapshot(), (std::vector<Named*>{&b, &a}));
  EXPECT_EQ(list.NotifyAll(CallIt), 2u);
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));

  EXPECT_TRUE(list.Remove(&b));
  EXPECT_FALSE(list.Remove(&b));
  EXPECT_FALSE(list.Contains(&b));
  calls.clear();
  list.NotifyAll(CallIt);
  EXPECT_EQ(calls, std::vector<std::string>{"a"});
  list.Clear();
  calls.clear();
  EXPECT_EQ(list.NotifyAll(CallIt), 0u);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(list.Add(&b));  // usable again after Clear
}

TEST(QtkObserverListTest, AddressOrderKeepsAnOrderedSet) {
  std::vector<std::string> calls;
  Recorder r[4] = {{&calls, "0"}, {&calls, "1"}, {&calls, "2"}, {&calls, "3"}};
  qtk::ObserverList<Named> list;
  for (int i : {2, 0, 3, 1}) EXPECT_TRUE(list.AddInAddressOrder(&r[i]));
  EXPECT_FALSE(list.AddInAddressOrder(&r[3]));
  EXPECT_FALSE(list.AddInAddressOrder(nullptr));
  EXPECT_EQ(list.Snapshot(), (std::vector<Named*>{&r[0], &r[1], &r[2], &r[3]}));
}

TEST(QtkObserverListTest, ChangesDuringANotification) {
  std::vector<std::string> calls;
  qtk::ObserverList<Named> list;
  Recorder self(&calls, "self");
  Recorder removed(&calls, "removed");
  Recorder added(&calls, "added");
  Recorder last(&calls, "last");
  // The first observer removes itself (without waiting for its own call)
  // and the one after it, and adds one: the removed one is skipped at once,
  // the added one waits for the next notification (it was not in the
  // snapshot).
  bool selfRemoved = false;
  self.action = [&] {
    selfRemoved = list.Remove(&self);
    list.Remove(&removed);
    list.Add(&added);
  };
  for (Recorder* r : {&self, &removed, &last}) list.Add(r);
  EXPECT_EQ(list.NotifyAll(CallIt), 2u);
  EXPECT_TRUE(selfRemoved);
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "last"}));
  calls.clear();
  list.NotifyAll(CallIt);
  EXPECT_EQ(calls, (std::vector<std::string>{"last", "added"}));

  // Taking itself out without waiting reports that it is being called.
  calls.clear();
  bool idle = true;
  last.action = [&] { idle = list.RemoveWithoutWaiting(&last); };
  list.NotifyAll(CallIt);
  EXPECT_FALSE(idle);
  EXPECT_FALSE(list.Contains(&last));
  EXPECT_TRUE(list.RemoveWithoutWaiting(&last));  // nobody calls it now
  EXPECT_TRUE(list.RemoveWithoutWaiting(nullptr));

  // Clearing from inside a notification does not wait for the own thread;
  // the rest of the snapshot is skipped.
  calls.clear();
  list.Add(&last);
  added.action = [&] { list.Clear(); };
  list.NotifyAll(CallIt);
  EXPECT_EQ(calls, std::vector<std::string>{"added"});
  EXPECT_EQ(list.Size(), 0u);
}

TEST(QtkObserverListTest, ANestedNotificationOfTheSameList) {
  std::vector<std::string> calls;
  qtk::ObserverList<Named> list;
  Recorder outer(&calls, "outer");
  Recorder inner(&calls, "inner");
  list.Add(&outer);
  list.Add(&inner);
  int depth = 0;
  outer.action = [&] {
    if (depth++ == 0) list.NotifyAll(CallIt);
  };
  // The inner notification removes `inner`, so the outer one skips it.
  inner.action = [&] { list.Remove(&inner); };
  list.NotifyAll(CallIt);
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "outer", "inner"}));
}

struct Counted {
  int calls = 0;
};

TEST(KeyedObserverListTest, ListsPerKey) {
  constexpr int32_t kKey = 1;
  constexpr int32_t kOtherKey = 6;
  qtk::KeyedObserverList<Counted> lists;
  Counted first, second, elsewhere;
  EXPECT_TRUE(lists.Add(kKey, &first));
  EXPECT_TRUE(lists.Add(kKey, &second));
  EXPECT_FALSE(lists.Add(kKey, &second));  // already there
  EXPECT_FALSE(lists.Add(kKey, nullptr));
  EXPECT_TRUE(lists.Add(kOtherKey, &elsewhere));
  EXPECT_TRUE(lists.Add(kOtherKey, &first));  // another key, another list
  EXPECT_EQ(lists.Count(kKey), 2u);

  std::vector<Counted*> order;
  auto count = [&](Counted* o) {
    order.push_back(o);
    ++o->calls;
  };
  EXPECT_EQ(lists.Notify(kKey, count), 2u);
  EXPECT_EQ(order, (std::vector<Counted*>{&first, &second}));
  EXPECT_EQ(elsewhere.calls, 0);

  // Removing leaves the other observers, and the same observer under
  // another key.
  EXPECT_TRUE(lists.Remove(kKey, &first));
  EXPECT_FALSE(lists.Remove(kKey, &first));
  EXPECT_FALSE(lists.Remove(kOtherKey, &second));  // not listed there
  order.clear();
  EXPECT_EQ(lists.Notify(kOtherKey, count), 2u);
  EXPECT_EQ(order, (std::vector<Counted*>{&elsewhere, &first}));

  // Every list, by ascending key, with the key of each call.
  std::vector<std::pair<Counted*, int32_t>> every;
  lists.Add(-3, &second);
  EXPECT_EQ(lists.NotifyEvery([&](Counted* o, int32_t key) { every.emplace_back(o, key); }), 4u);
  EXPECT_EQ(every, (std::vector<std::pair<Counted*, int32_t>>{
                       {&second, -3}, {&second, kKey}, {&elsewhere, kOtherKey}, {&first, kOtherKey}}));

  EXPECT_TRUE(lists.Remove(kKey, &second));
  EXPECT_EQ(lists.Count(kKey), 0u);
  EXPECT_EQ(lists.Notify(kKey, count), 0u);
  EXPECT_EQ(lists.Notify(99, count), 0u);
}

TEST(KeyedObserverListTest, AppendedDuplicatesAreCalledPerOccurrenceAndRemovedTogether) {
  qtk::KeyedObserverList<Counted> lists;
  Counted twice, once;
  lists.Append(2, &twice);
  lists.Append(2, &once);
  lists.Append(2, &twice);
  lists.Append(2, nullptr);
  EXPECT_EQ(lists.Count(2), 3u);
  auto count = [](Counted* o) { ++o->calls; };
  EXPECT_EQ(lists.Notify(2, count), 3u);
  EXPECT_EQ(twice.calls, 2);
  EXPECT_EQ(once.calls, 1);
  EXPECT_TRUE(lists.Remove(2, &twice));
  EXPECT_EQ(lists.Count(2), 1u);
  // A removal from inside the call of the first occurrence skips the
  // second one.
  lists.Append(2, &twice);
  lists.Append(2, &twice);
  twice.calls = 0;
  lists.Notify(2, [&](Counted* o) {
    ++o->calls;
    if (o == &twice) lists.Remove(2, &twice);
  });
  EXPECT_EQ(twice.calls, 1);
}

TEST(SafeObserverListTest, RegistersOnceAndListsWhatTheFanOutSees) {
  std::vector<std::string> calls;
  Recorder a(&calls, "a");
  Recorder b(&calls, "b");
  qtk::SafeObserverList<Named> list;
  EXPECT_TRUE(list.addObserver(&a));
  EXPECT_FALSE(list.addObserver(&a));
  EXPECT_TRUE(list.addObserver(&b));
  std::vector<Named*> seen{nullptr};
  list.getObservers(&seen);  // appends
  EXPECT_EQ(seen, (std::vector<Named*>{nullptr, &a, &b}));
  a.action = [&] { list.removeObserver(&b); };
  list.notify(CallIt);
  EXPECT_EQ(calls, std::vector<std::string>{"a"});
  list.removeObserver(&a);
  list.removeObserver(nullptr);
  seen.clear();
  list.getObservers(&seen);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
