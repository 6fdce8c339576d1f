/*
 * Keeps observers in lists by key and calls them without holding the lock, so an observer may
 * itself insert, erase or notify. Notify and NotifyEvery copy the entries under the lock, and Run
 * checks each one again just before its call. Run also registers which observer it is calling, and
 * Erase and Clear use that record to wait until calls on other threads have ended. Threads that
 * would wait for each other in a circle are detected and let go.
 */
#include "qtk/observer_list.h"

#include <algorithm>
#include <functional>

namespace qtk {

ObserverListCore::~ObserverListCore() {
  AutoLock lock(m_mutex);
  // Emptied first, so running notifications find their remaining entries unlisted and end soon.
  // This thread's own are not waited for, since they could not end while it waits here.
  m_lists.clear();
  // Notifications still running on other threads end first: they touch the
  // lock and their records until they return.
  const std::thread::id self = std::this_thread::get_id();
  auto othersNotify = [&] {
    return std::any_of(m_notifications.begin(), m_notifications.end(),
                       [&](const Notification* n) { return n->thread != self; });
  };
  while (othersNotify()) m_mutex.Wait();
}

bool ObserverListCore::Insert(int32_t key, void* observer, Placement placement) {
  if (observer == nullptr) return false;
  AutoLock lock(m_mutex);
  std::vector<void*>& list = m_lists[key];
  // Only kAppend allows duplicates. A refusal needs a match in the list, so it cannot leave behind
  // an empty list made by the lookup above.
  if (placement != Placement::kAppend && std::find(list.begin(), list.end(), observer) != list.end()) return false;
  if (placement == Placement::kAddressOrderOnce) {
    // std::less orders unrelated pointers, which a plain < does not guarantee. In a list of 0x10
    // and 0x30, 0x20 goes before 0x30.
    auto at = std::find_if(list.begin(), list.end(), [&](void* o) { return std::less<void*>()(observer, o); });
    list.insert(at, observer);
  } else {
    list.push_back(observer);
  }
  return true;
}

bool ObserverListCore::Erase(int32_t key, void* observer) {
  if (observer == nullptr) return false;
  AutoLock lock(m_mutex);
  const bool listed = EraseListed(key, observer) != 0;
  // Waits even if nothing was listed, because another thread may have erased the observer while a
  // call to it still runs. Calls on this thread, and calls whose thread is waiting for this one in
  // turn, may still be in progress on return.
  WaitFor(Waiter{std::this_thread::get_id(), key, observer});
  return listed;
}

bool ObserverListCore::EraseWithoutWaiting(int32_t key, void* observer) {
  if (observer == nullptr) return true;
  AutoLock lock(m_mutex);
  EraseListed(key, observer);
  const Waiter anyThread{std::thread::id(), key, observer};
  // Does not skip this thread's notifications as Erase does, so from inside a matching call the
  // result is false.
  return std::none_of(m_notifications.begin(), m_notifications.end(),
                      [&](const Notification* n) { return Matches(anyThread, *n); });
}

void ObserverListCore::Clear(int32_t key) {
  AutoLock lock(m_mutex);
  m_lists.erase(key);
  WaitFor(Waiter{std::this_thread::get_id(), key, nullptr});
}

bool ObserverListCore::Contains(int32_t key, void* observer) const {
  AutoLock lock(m_mutex);
  return IsListed(key, observer);
}

size_t ObserverListCore::Count(int32_t key) const {
  AutoLock lock(m_mutex);
  auto found = m_lists.find(key);
  return found == m_lists.end() ? 0 : found->second.size();
}

std::vector<void*> ObserverListCore::Snapshot(int32_t key) const {
  AutoLock lock(m_mutex);
  auto found = m_lists.find(key);
  return found == m_lists.end() ? std::vector<void*>() : found->second;
}

size_t ObserverListCore::Notify(int32_t key, Call call, void* context) {
  std::vector<Entry> snapshot;
  {
    AutoLock lock(m_mutex);
    auto found = m_lists.find(key);
    if (found == m_lists.end()) return 0;
    snapshot.reserve(found->second.size());
    for (void* observer : found->second) snapshot.push_back(Entry{key, observer});
  }
  return Run(snapshot, call, context);
}

size_t ObserverListCore::NotifyEvery(Call call, void* context) {
  std::vector<Entry> snapshot;
  {
    AutoLock lock(m_mutex);
    for (const auto& list : m_lists) {
      for (void* observer : list.second) snapshot.push_back(Entry{list.first, observer});
    }
  }
  return Run(snapshot, call, context);
}

size_t ObserverListCore::Run(const std::vector<Entry>& snapshot, Call call, void* context) {
  if (snapshot.empty()) return 0;
  Notification self{std::this_thread::get_id(), snapshot.front().key, nullptr};
  {
    AutoLock lock(m_mutex);
    // The record lives on this stack, so it has to leave the list before Run returns.
    m_notifications.push_back(&self);
  }
  size_t calls = 0;
  for (const Entry& entry : snapshot) {
    {
      AutoLock lock(m_mutex);
      // Ends the previous call's record and wakes erasers waiting for it; the last call's record
      // ends with the removal after the loop.
      if (self.current != nullptr) {
        self.current = nullptr;
        m_mutex.Broadcast();
      }
      // The check and the record share one lock section. An Erase therefore either comes first and
      // the call is skipped, or comes later and sees the call it must wait for.
      if (!IsListed(entry.key, entry.observer)) continue;
      self.key = entry.key;
      self.current = entry.observer;
    }
    call(context, entry.key, entry.observer);
    ++calls;
  }
  AutoLock lock(m_mutex);
  m_notifications.erase(std::find(m_notifications.begin(), m_notifications.end(), &self));
  m_mutex.Broadcast();
  return calls;
}

bool ObserverListCore::IsListed(int32_t key, void* observer) const {
  auto found = m_lists.find(key);
  return found != m_lists.end() &&
         std::find(found->second.begin(), found->second.end(), observer) != found->second.end();
}

// Expects the lock held. Removes all duplicates, and drops the key with its last observer so that
// no empty list stays.
size_t ObserverListCore::EraseListed(int32_t key, void* observer) {
  auto found = m_lists.find(key);
  if (found == m_lists.end()) return 0;
  std::vector<void*>& list = found->second;
  const size_t before = list.size();
  list.erase(std::remove(list.begin(), list.end(), observer), list.end());
  const size_t erased = before - list.size();
  if (list.empty()) m_lists.erase(found);
  return erased;
}

void ObserverListCore::WaitFor(const Waiter& waiter) {
  // Registered before the first check, so that other threads' cycle searches can see this wait.
  m_waiters.push_back(&waiter);
  // A waiter that another waiting thread may now form a cycle with has to
  // look again.
  m_mutex.Broadcast();
  while (MustWait(waiter)) m_mutex.Wait();
  m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), &waiter));
}

bool ObserverListCore::MustWait(const Waiter& waiter) const {
  for (const Notification* n : m_notifications) {
    if (n->thread == waiter.thread || !Matches(waiter, *n)) continue;
    // That thread is inside a call we wait for. Unless it waits for us in
    // turn (then neither would ever return), we wait.
    if (!WaitsFor(n->thread, waiter.thread)) return true;
  }
  return false;
}

// Follows waits from thread to thread, so longer circles are found too: if 2 waits for 3 and 3 for
// 1, then 2 waits for 1. `seen` makes the search end when the waits loop without reaching the
// target.
bool ObserverListCore::WaitsFor(std::thread::id from, std::thread::id target) const {
  std::vector<std::thread::id> pending{from};
  std::vector<std::thread::id> seen{from};
  while (!pending.empty()) {
    const std::thread::id thread = pending.back();
    pending.pop_back();
    for (const Waiter* w : m_waiters) {
      if (w->thread != thread) continue;
      for (const Notification* n : m_notifications) {
        if (n->thread == thread || !Matches(*w, *n)) continue;
        if (n->thread == target) return true;
        if (std::find(seen.begin(), seen.end(), n->thread) == seen.end()) {
          seen.push_back(n->thread);
          pending.push_back(n->thread);
        }
      }
    }
  }
  return false;
}

}  // namespace qtk
