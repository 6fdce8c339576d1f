// A thread-safe list of listeners (not owned). Listeners may be added and
// removed from any thread; a notification calls each listener of a snapshot
// without holding the list's lock, and skips a listener that was removed
// after the snapshot was taken. Removing a listener waits until no other
// thread is inside a notification of it, so its owner may go away once
// Remove returned. A listener may add or remove listeners (itself too) from
// inside its notification: the waits skip the calling thread, and a listener
// that removes itself (or clears the list) from inside its notification does
// not wait at all, since other threads inside it may be doing the same.
#pragma once

#include <stddef.h>

#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qtk/lock.h"

namespace maco {

// The untyped list behind ObserverList.
class ObserverListBase {
 public:
  ObserverListBase();
  // Clear, then the containers go.
  ~ObserverListBase();
  ObserverListBase(const ObserverListBase&) = delete;
  ObserverListBase& operator=(const ObserverListBase&) = delete;

  // Appends the listener unless it is listed; true when it was appended.
  // Null: false.
  bool AddEntry(void* listener);
  // Erases the listener, then (unless called from inside a notification of
  // that listener) waits while another thread is inside a notification of
  // it. Null: nothing.
  void RemoveEntry(void* listener);
  // Empties the list, then (unless called from inside a notification of
  // this list) waits while another thread is inside a notification of any
  // listener.
  void Clear();

 protected:
  using Call = void (*)(void* context, void* listener);
  // Calls `call(context, listener)` for each listener of a snapshot that is
  // still listed when its turn comes.
  void NotifyEach(Call call, void* context);

 private:
  // With the lock held.
  bool IsListed(void* listener) const;
  // The calling thread is inside a notification of `listener` (of any
  // listener for null).
  bool IsBusyHere(void* listener) const;
  bool IsBusyElsewhere(void* listener) const;
  bool IsAnyBusyElsewhere() const;
  // Drops the calling thread's busy entry (waking the waiters when there was
  // one).
  void LeaveBusy(std::thread::id self);

  // Recursive; its condition variable wakes the waits of Remove and Clear.
  mutable qtk::Mutex m_mutex;
  std::vector<void*> m_listeners;
  // The listener each thread is notifying right now.
  std::unordered_map<std::thread::id, void*> m_busy;
};

template <class Listener>
class ObserverList : private ObserverListBase {
 public:
  ObserverList() = default;

  bool Add(Listener* listener) { return AddEntry(static_cast<void*>(listener)); }
  void Remove(Listener* listener) { RemoveEntry(static_cast<void*>(listener)); }
  using ObserverListBase::Clear;

  // Calls `fn(listener)` for each listener of a snapshot (see above), on the
  // calling thread.
  template <class Fn>
  void NotifyAll(Fn&& fn) {
    using Callable = std::remove_reference_t<Fn>;
    NotifyEach(
        [](void* context, void* listener) {
          (*static_cast<Callable*>(context))(static_cast<Listener*>(listener));
        },
        const_cast<void*>(static_cast<const void*>(&fn)));
  }
};

}  // namespace maco
