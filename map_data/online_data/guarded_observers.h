// One registered observer per slot (a map data type), notified on the
// service's threads. Replacing or clearing an observer waits until no other
// thread is inside a notification of that slot, so an observer may go away
// once its removal returned; a notification may replace its own observer
// (the wait skips the calling thread). No lock is held while an observer
// runs.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace veld {
namespace mapdata {

template <typename Observer>
class GuardedObservers {
 public:
  void set(int32_t slot, Observer* observer) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (observer == nullptr) {
      observers_.erase(slot);
    } else {
      observers_[slot] = observer;
    }
    const std::thread::id self = std::this_thread::get_id();
    idle_.wait(lock, [&] {
      return std::none_of(active_.begin(), active_.end(),
                          [&](const Active& a) { return a.first == slot && a.second != self; });
    });
  }

  Observer* get(int32_t slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = observers_.find(slot);
    return it == observers_.end() ? nullptr : it->second;
  }

  // Calls fn(observer) when the slot has one; false when it has none.
  template <typename Fn>
  bool notify(int32_t slot, Fn&& fn) {
    Observer* observer = nullptr;
    const Active me(slot, std::this_thread::get_id());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = observers_.find(slot);
      if (it == observers_.end()) return false;
      observer = it->second;
      active_.push_back(me);
    }
    fn(observer);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      active_.erase(std::find(active_.begin(), active_.end(), me));
    }
    idle_.notify_all();
    return true;
  }

 private:
  using Active = std::pair<int32_t, std::thread::id>;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::map<int32_t, Observer*> observers_;
  std::vector<Active> active_;
};

}  // namespace mapdata
}  // namespace veld
