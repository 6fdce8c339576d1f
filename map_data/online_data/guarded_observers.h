// Observers (not owned) registered per slot (a map data type), several per
// slot, notified on the service's threads. Each observer is added and
// removed on its own; removing one leaves the others of its slot. Removing
// an observer waits until no other thread is inside a notification of that
// observer in that slot, so the observer may go away once its removal
// returned; a notification may remove its own observer (the wait skips the
// calling thread). No lock is held while an observer runs.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace veld {
namespace mapdata {

template <typename Observer>
class GuardedObservers {
 public:
  // Appends to the slot's observers unless already there; false for null or
  // an observer already registered in the slot.
  bool add(int32_t slot, Observer* observer) {
    if (observer == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Observer*>& list = observers_[slot];
    if (std::find(list.begin(), list.end(), observer) != list.end()) return false;
    list.push_back(observer);
    return true;
  }

  // Takes the observer out of the slot, then waits until no other thread is
  // inside a notification of it in that slot. False when it was not
  // registered there (the wait happens all the same).
  bool remove(int32_t slot, Observer* observer) {
    if (observer == nullptr) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    bool removed = false;
    auto it = observers_.find(slot);
    if (it != observers_.end()) {
      std::vector<Observer*>& list = it->second;
      auto at = std::find(list.begin(), list.end(), observer);
      if (at != list.end()) {
        list.erase(at);
        removed = true;
      }
      if (list.empty()) observers_.erase(it);
    }
    const std::thread::id self = std::this_thread::get_id();
    idle_.wait(lock, [&] {
      return std::none_of(active_.begin(), active_.end(), [&](const Active& a) {
        return std::get<0>(a) == slot && std::get<1>(a) == observer && std::get<2>(a) != self;
      });
    });
    return removed;
  }

  size_t count(int32_t slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = observers_.find(slot);
    return it == observers_.end() ? 0 : it->second.size();
  }

  // Calls fn(observer) for every observer of the slot, in the order they
  // were added; an observer removed meanwhile is skipped. Returns how many
  // were called.
  template <typename Fn>
  size_t notify(int32_t slot, Fn&& fn) {
    std::vector<Observer*> snapshot;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = observers_.find(slot);
      if (it == observers_.end()) return 0;
      snapshot = it->second;
    }
    const std::thread::id self = std::this_thread::get_id();
    size_t called = 0;
    for (Observer* observer : snapshot) {
      const Active me(slot, observer, self);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!registered(slot, observer)) continue;
        active_.push_back(me);
      }
      fn(observer);
      ++called;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        active_.erase(std::find(active_.begin(), active_.end(), me));
      }
      idle_.notify_all();
    }
    return called;
  }

 private:
  using Active = std::tuple<int32_t, Observer*, std::thread::id>;

  // Under mutex_.
  bool registered(int32_t slot, Observer* observer) const {
    auto it = observers_.find(slot);
    return it != observers_.end() && std::find(it->second.begin(), it->second.end(), observer) != it->second.end();
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::map<int32_t, std::vector<Observer*>> observers_;
  std::vector<Active> active_;
};

}  // namespace mapdata
}  // namespace veld
