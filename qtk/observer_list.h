// Thread-safe lists of observer pointers (not owned) that may change while
// they notify.
//
// - Observers may be added and removed from any thread, also from inside a
//   notification of the same list.
// - A notification takes a snapshot of the list and calls each observer of
//   it that is still listed when its turn comes, on the notifying thread and
//   without holding the list's lock. Observers added meanwhile wait for the
//   next notification; observers removed meanwhile are skipped.
// - Removing an observer waits until no other thread is inside a call of
//   it, so its owner may destroy it once the removal returned. A thread
//   never waits for its own calls, and a removal does not wait for a thread
//   that is itself waiting (directly or through others) for the remover:
//   two observers that remove themselves, or each other, from inside their
//   calls on two threads both return.
// - Destroying a list empties it and waits until no other thread is inside
//   one of its notifications.
//
// ObserverList is one such list; KeyedObserverList keeps one list per
// 32-bit key under one lock (a removal waits for calls made through the
// same key only).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "qtk/lock.h"

namespace qtk {

// The untyped lists behind ObserverList and KeyedObserverList.
class ObserverListCore {
 public:
  // Where Insert puts a new observer.
  enum class Placement {
    kAppendOnce,        // at the end, unless it is listed
    kAddressOrderOnce,  // before the first observer of a higher address, unless it is listed
    kAppend,            // at the end, also when it is listed already
  };
  // Called for one observer: (context, key of its list, observer).
  using Call = void (*)(void* context, int32_t key, void* observer);

  ObserverListCore() = default;
  ~ObserverListCore();
  ObserverListCore(const ObserverListCore&) = delete;
  ObserverListCore& operator=(const ObserverListCore&) = delete;

  // True when the observer was put in the list of `key`; false for null and,
  // with the "once" placements, for an observer that is listed there.
  bool Insert(int32_t key, void* observer, Placement placement);
  // Takes every occurrence out of the list of `key`, then waits while
  // another thread is inside a call of the observer made through that key
  // (see the top of the file). True when it was listed; null: false.
  bool Erase(int32_t key, void* observer);
  // Takes every occurrence out of the list of `key` without waiting. False
  // when a notification (on any thread, the calling one included) is
  // calling the observer through that key at this moment; null: true.
  bool EraseWithoutWaiting(int32_t key, void* observer);
  // Empties the list of `key`, then waits while another thread is inside a
  // call of any observer made through that key.
  void Clear(int32_t key);

  bool Contains(int32_t key, void* observer) const;
  size_t Count(int32_t key) const;
  std::vector<void*> Snapshot(int32_t key) const;

  // Calls `call` for each observer of a snapshot of the list of `key`; the
  // number of calls made.
  size_t Notify(int32_t key, Call call, void* context);
  // The same over every list, by ascending key.
  size_t NotifyEvery(Call call, void* context);

 private:
  struct Entry {
    int32_t key;
    void* observer;
  };
  // One notification in progress (it lives on the notifying thread's stack).
  struct Notification {
    std::thread::id thread;
    int32_t key;
    void* current;  // the observer being called; null between calls
  };
  // One removal waiting (on the removing thread's stack).
  struct Waiter {
    std::thread::id thread;
    int32_t key;
    void* observer;  // null: any observer of the key
  };

  size_t Run(const std::vector<Entry>& snapshot, Call call, void* context);
  // The rest with the lock held.
  bool IsListed(int32_t key, void* observer) const;
  size_t EraseListed(int32_t key, void* observer);
  void WaitFor(const Waiter& waiter);
  bool MustWait(const Waiter& waiter) const;
  // Whether `from` waits, directly or through other waiting threads, for
  // `target`.
  bool WaitsFor(std::thread::id from, std::thread::id target) const;
  static bool Matches(const Waiter& waiter, const Notification& call) {
    return call.current != nullptr && call.key == waiter.key &&
           (waiter.observer == nullptr || call.current == waiter.observer);
  }

  // Recursive; its condition wakes the waits of removals and of the
  // destructor whenever a call ends or a removal starts waiting.
  mutable Mutex m_mutex;
  std::map<int32_t, std::vector<void*>> m_lists;
  std::vector<Notification*> m_notifications;
  std::vector<const Waiter*> m_waiters;
};

template <class Observer>
class ObserverList {
 public:
  ObserverList() = default;
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;

  // Appends the observer unless it is listed; true when it was appended.
  // Null: false.
  bool Add(Observer* observer) { return m_core.Insert(0, observer, ObserverListCore::Placement::kAppendOnce); }
  // Inserts the observer in address order unless it is listed (a list kept
  // as an ordered set); true when it was inserted. Null: false.
  bool AddInAddressOrder(Observer* observer) {
    return m_core.Insert(0, observer, ObserverListCore::Placement::kAddressOrderOnce);
  }
  // Takes the observer out, then waits while another thread is inside a
  // call of it. True when it was listed.
  bool Remove(Observer* observer) { return m_core.Erase(0, observer); }
  // Takes the observer out without waiting: false when a notification on
  // any thread is calling it right now (it may still be in use).
  bool RemoveWithoutWaiting(Observer* observer) { return m_core.EraseWithoutWaiting(0, observer); }
  // Empties the list, then waits while another thread is inside a call of
  // any observer.
  void Clear() { m_core.Clear(0); }

  bool Contains(Observer* observer) const { return m_core.Contains(0, observer); }
  size_t Size() const { return m_core.Count(0); }
  // The listed observers, in list order.
  std::vector<Observer*> Snapshot() const { return Typed(m_core.Snapshot(0)); }

  // Calls fn(observer) for each observer of a snapshot, on the calling
  // thread; the number of calls made.
  template <class Fn>
  size_t NotifyAll(Fn&& fn) {
    using Callable = std::remove_reference_t<Fn>;
    Callable* target = &fn;  // a function or any callable object
    return m_core.Notify(
        0,
        [](void* context, int32_t, void* observer) {
          (**static_cast<Callable**>(context))(static_cast<Observer*>(observer));
        },
        &target);
  }

 private:
  static std::vector<Observer*> Typed(const std::vector<void*>& observers) {
    std::vector<Observer*> typed;
    typed.reserve(observers.size());
    for (void* observer : observers) typed.push_back(static_cast<Observer*>(observer));
    return typed;
  }

  ObserverListCore m_core;
};

// One list per key (a data type, a file type), all under one lock.
template <class Observer>
class KeyedObserverList {
 public:
  KeyedObserverList() = default;
  KeyedObserverList(const KeyedObserverList&) = delete;
  KeyedObserverList& operator=(const KeyedObserverList&) = delete;

  // Appends to the list of `key` unless it is listed there; true when it was
  // appended. Null: false.
  bool Add(int32_t key, Observer* observer) {
    return m_core.Insert(key, observer, ObserverListCore::Placement::kAppendOnce);
  }
  // Appends even when it is listed already: it is then called once per
  // occurrence. Null is ignored.
  void Append(int32_t key, Observer* observer) { m_core.Insert(key, observer, ObserverListCore::Placement::kAppend); }
  // Takes every occurrence out of the list of `key`, then waits while
  // another thread is inside a call of it made through `key`. True when it
  // was listed there.
  bool Remove(int32_t key, Observer* observer) { return m_core.Erase(key, observer); }

  size_t Count(int32_t key) const { return m_core.Count(key); }

  // Calls fn(observer) for each observer of a snapshot of the list of `key`;
  // the number of calls made.
  template <class Fn>
  size_t Notify(int32_t key, Fn&& fn) {
    using Callable = std::remove_reference_t<Fn>;
    Callable* target = &fn;
    return m_core.Notify(
        key,
        [](void* context, int32_t, void* observer) {
          (**static_cast<Callable**>(context))(static_cast<Observer*>(observer));
        },
        &target);
  }
  // Calls fn(observer, key) for each observer of a snapshot of every list,
  // by ascending key; the number of calls made.
  template <class Fn>
  size_t NotifyEvery(Fn&& fn) {
    using Callable = std::remove_reference_t<Fn>;
    Callable* target = &fn;
    return m_core.NotifyEvery(
        [](void* context, int32_t key, void* observer) {
          (**static_cast<Callable**>(context))(static_cast<Observer*>(observer), key);
        },
        &target);
  }

 private:
  ObserverListCore m_core;
};

// The observer list of a map view's observer manager and of its
// configuration, under the operation names those use.
template <class Observer>
class SafeObserverList {
 public:
  // Appends unless listed; true when it was added.
  bool addObserver(Observer* observer) { return m_list.Add(observer); }
  // Returns once no other thread is inside a call of the observer.
  void removeObserver(Observer* observer) { m_list.Remove(observer); }
  // Appends the registered observers, in order, to `out`.
  void getObservers(std::vector<Observer*>* out) const {
    const std::vector<Observer*> snapshot = m_list.Snapshot();
    out->insert(out->end(), snapshot.begin(), snapshot.end());
  }
  // Calls fn(observer) for each observer of a snapshot.
  template <class Fn>
  void notify(Fn&& fn) {
    m_list.NotifyAll(std::forward<Fn>(fn));
  }

 private:
  ObserverList<Observer> m_list;
};

}  // namespace qtk
